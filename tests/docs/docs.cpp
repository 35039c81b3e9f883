// Reading the documents of docs/ from a test.
#include "docs.hpp"

#include <chrono>
#include <cstdio>
#include <thread>

#include "support/tempdir.hpp"

namespace docstest {

const std::vector<std::string> MODULES = {"libaction",  "libai",       "libcommands", "libcommands2", "libenemy",
                                          "libmachine", "libparticle", "libterrain",  "libwidget"};

std::string sourceFile(const std::string& path) { return std::string(ZARVIK_SOURCE_DIR) + "/" + path; }

std::string readDoc(const std::string& name) {
    const std::string path = sourceFile("docs/" + name);
    return testsupport::fileExists(path) ? testsupport::readFile(path) : "";
}

// A final newline adds no empty line, and empty text gives no lines. "a\n\nb" gives "a", "", "b".
// A "\r" before a newline stays in its line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// From "### `spawn(x, y)`" it takes "spawn". A line must start with the mark exactly, with no
// leading space.
std::vector<std::string> documentedFunctions(const std::string& text) {
    static const std::string mark = "### `";
    std::vector<std::string> names;
    for (const std::string& line : linesOf(text)) {
        if (line.compare(0, mark.size(), mark) != 0) continue;
        const size_t open = line.find('(', mark.size());
        names.push_back(line.substr(mark.size(), open == std::string::npos ? std::string::npos : open - mark.size()));
    }
    return names;
}

// The search for the opening fence stops at the next "## " line, so "### " subsections count as
// part of the section. A heading that is not found, a block that does not open within the section,
// or one that never closes all give "".
std::string codeBlockAfter(const std::string& text, const std::string& heading, const std::string& language) {
    const std::vector<std::string> lines = linesOf(text);
    size_t i = 0;
    while (i < lines.size() && lines[i] != heading) ++i;
    // Within the heading's own section.
    for (++i; i < lines.size() && lines[i] != "```" + language; ++i)
        if (lines[i].compare(0, 3, "## ") == 0) return "";
    std::string block;
    // Each line is copied with a newline up to the closing fence, which is left out.
    for (++i; i < lines.size(); ++i) {
        if (lines[i] == "```") return block;
        block += lines[i] + "\n";
    }
    return "";
}

// A missing log reads as empty, so a test can check it before the game has written anything.
std::string GameFolder::log() const {
    return testsupport::fileExists(game + "/stdout.txt") ? testsupport::readFile(game + "/stdout.txt") : "";
}

std::string GameFolder::errors() const {
    return testsupport::fileExists(game + "/stderr.txt") ? testsupport::readFile(game + "/stderr.txt") : "";
}

testsupport::RgbImage GameFolder::screenshot() {
    char name[16];
    // Shots are numbered upward from 000.png, one per call.
    std::snprintf(name, sizeof name, "%03d.png", shots++);
    const std::string path = game + "/" + name;
    // The first p pauses the game and s saves the frame. The p after the loop resumes it.
    demotest::key("p");
    demotest::key("s");
    testsupport::RgbImage image;
    // Polls up to 100 times, 50 ms apart, about 5 seconds in all. A file still being written fails
    // to parse and is tried again.
    for (int i = 0; i < 100 && image.width == 0; ++i) {
        if (testsupport::fileExists(path)) {
            try {
                image = testsupport::readPngRgb(testsupport::readFile(path));
            } catch (const std::exception&) {
                // still being written
            }
        }
        if (image.width == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    demotest::key("p");
    return image;
}

}  // namespace docstest
