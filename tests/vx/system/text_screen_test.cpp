// Line breaking of the start-up's text screen, measured in a real font.
#include "vx/system/text_screen.hpp"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "vx/font/font.hpp"

namespace {

const char* const SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

int widthOf(VxFont& font, const std::string& text) { return VxFont::Bitmap(font, text.c_str()).width; }

std::string repeated(const std::string& piece, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += piece;
    return all;
}

std::string joined(const std::vector<std::string>& lines, const char* between) {
    std::string all;
    for (const std::string& line : lines) all += (all.empty() ? "" : between) + line;
    return all;
}

TEST(TextScreen, LinesBreakAtBlanksLineEndsAndInsideWordsTooLong) {
    VxFont font(SANS, FT_LOAD_DEFAULT);
    font.setPixelSizes(VxTextScreen_pixelSize(480));
    const std::string host(70, 'a');
    const int max = widthOf(font, "couldn't connect to");
    struct Case {
        std::string text;
        std::vector<std::string> lines;  // empty: checked by the rules below
    } cases[] = {
        {"Connecting", {"Connecting"}},
        {"couldn't connect to 127.0.0.1", {"couldn't connect to", "127.0.0.1"}},
        {"couldn't:\nConnection refused", {"couldn't:", "Connection", "refused"}},
        {"  two   blanks  ", {"two blanks"}},
        {"a\n\nb", {"a", "b"}},
        {"", {}},
        {"couldn't connect to " + host + ".invalid port 9", {}},
        {"\xe6\x8e\xa5\xe7\xb6\x9a" + repeated("\xc3\xa9", 40) + "\xe5\x85\x88", {}},  // a long word of UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<std::string> lines = VxTextScreen_lines(font, c.text, max);
        for (const std::string& line : lines) EXPECT_LE(widthOf(font, line), max) << line;
        if (!c.lines.empty() || c.text.empty()) {
            EXPECT_EQ(lines, c.lines);
            continue;
        }
        // A word too long is cut between characters, nothing lost: the
        // pieces make it again, and each cut leaves a whole UTF-8 sequence.
        EXPECT_GT(lines.size(), 2u);
        auto noBlanks = [](std::string t) {
            for (size_t at; (at = t.find(' ')) != std::string::npos;) t.erase(at, 1);
            return t;
        };
        EXPECT_EQ(noBlanks(joined(lines, "")), noBlanks(c.text));
        for (const std::string& line : lines) {
            EXPECT_NE(static_cast<unsigned char>(line.front()) & 0xC0, 0x80) << line;
        }
    }
}

}  // namespace
