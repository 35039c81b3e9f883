// The files the program loads by itself: a missing one ends the game with
// the very message that README.md and the guide quote for it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "docs.hpp"

namespace {

using testsupport::readFile;

// The text with every run of spaces and line ends made one space, so a
// quote that a paragraph wraps still reads as one line.
std::string flowed(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool space = c == ' ' || c == '\n';
        if (space && (out.empty() || out.back() == ' ')) continue;
        out += space ? ' ' : c;
    }
    return out;
}

class StartUpFiles : public docstest::GameFolder {};

TEST_F(StartUpFiles, AMissingOneEndsTheGameWithTheWordsTheDocsQuote) {
    ASSERT_FALSE(x.display.empty()) << readFile(x.dir.file("xvfb.txt"));
    ASSERT_FALSE(testsupport::binDir().empty()) << "ZARVIK_BIN_DIR names no programs folder";
    const testsupport::ProcessResult made = testsupport::runProgram(
        {"/bin/bash", docstest::sourceFile("scripts/copy-game.sh"), "--from", testsupport::binDir(), game});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    ASSERT_EQ(::unlink((game + "/bgm/title.ogg").c_str()), 0);

    const testsupport::ProcessResult r = testsupport::runProgram({game + "/zarvik"}, game, 60000);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 255);
    const std::string message = "$LIB/bgm/title.ogg: couldn't read! No such file or directory";
    EXPECT_EQ(errors(), message + "\n");

    const std::string quoted = "`" + message + "`";
    EXPECT_NE(flowed(readFile(docstest::sourceFile("README.md"))).find(quoted), std::string::npos)
        << "README.md does not quote " << quoted;
    EXPECT_NE(flowed(docstest::readDoc("scripting.md")).find(quoted), std::string::npos)
        << "docs/scripting.md does not quote " << quoted;
}

}  // namespace
