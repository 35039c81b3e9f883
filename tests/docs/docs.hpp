// Reading the documents of docs/ from a test: the files, their headings and
// their code blocks; and a game folder to try them in.
#pragma once

#include <string>
#include <vector>

#include "support/png_writer.hpp"
#include "tools/demo_data/demo_game.hpp"

namespace docstest {

// The modules in the order the main chunk of scene.lua receives them; each
// has its file docs/<module>.md.
extern const std::vector<std::string> MODULES;

// A file of the source tree by its path there.
std::string sourceFile(const std::string& path);

// The text of docs/<name> in the source tree; empty when it cannot be read.
std::string readDoc(const std::string& name);

// The lines of a text, without their line ends.
std::vector<std::string> linesOf(const std::string& text);

// The function names of a module file: the text between "### `" and the
// first "(" of each heading line. A heading without "(" gives its whole
// rest, so the test names it.
std::vector<std::string> documentedFunctions(const std::string& text);

// The first ```<language> block of the section that starts with the line
// `heading`; empty when there is none.
std::string codeBlockAfter(const std::string& text, const std::string& heading, const std::string& language);
inline std::string luaBlockAfter(const std::string& text, const std::string& heading) {
    return codeBlockAfter(text, heading, "lua");
}

// A game in a folder of the test's own, on an X server of its own: its
// log, its errors and screenshots of what it draws.
class GameFolder : public ::testing::Test {
protected:
    std::string log() const;
    std::string errors() const;
    // Pauses the game, saves the frame beside it and goes on; the picture,
    // an empty one when none was written.
    testsupport::RgbImage screenshot();

    demotest::XServer x;
    testsupport::TempDir dir;
    std::string game = dir.file("game");
    int shots = 0;
};

}  // namespace docstest
