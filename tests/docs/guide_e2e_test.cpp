// The guide docs/scripting.md: its first scene, taken from the guide
// itself, runs in the real game on a folder made the way the guide says
// (scripts/copy-game.sh) and shows something; its index names every module
// file.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "docs.hpp"
#include "tools/demo_data/demo_game.hpp"

namespace {

using namespace std::chrono_literals;
using testsupport::readFile;

// The pixels of the picture that differ from its top-left one.
size_t marked(const testsupport::RgbImage& image) {
    size_t n = 0;
    for (size_t i = 3; i + 2 < image.rgb.size(); i += 3)
        if (image.rgb[i] != image.rgb[0] || image.rgb[i + 1] != image.rgb[1] || image.rgb[i + 2] != image.rgb[2]) ++n;
    return n;
}

class FirstScene : public docstest::GameFolder {};

TEST_F(FirstScene, RunsOnACopiedGameAndShowsItsText) {
    ASSERT_FALSE(x.display.empty()) << readFile(x.dir.file("xvfb.txt"));
    const std::string scene = docstest::luaBlockAfter(docstest::readDoc("scripting.md"), "## A first scene");
    ASSERT_FALSE(scene.empty()) << "docs/scripting.md has no ```lua block under \"## A first scene\"";

    ASSERT_FALSE(testsupport::binDir().empty()) << "ZARVIK_BIN_DIR names no programs folder";
    const testsupport::ProcessResult made = testsupport::runProgram(
        {"/bin/bash", docstest::sourceFile("scripts/copy-game.sh"), "--from", testsupport::binDir(), game});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    testsupport::writeFile(game + "/scene.lua", scene);

    testsupport::Running running({game + "/zarvik"}, game);
    // Keys sent before the window is there are lost, and a lost pause key
    // would leave every later one out of step.
    for (int i = 0; i < 600 && running.alive() && !demotest::xdotool({"search", "--name", "^zarvik$"}); ++i)
        std::this_thread::sleep_for(100ms);
    // The scene zooms in over its first frames: look again until it is whole.
    const size_t enough = 640 * 480 / 100;
    testsupport::RgbImage image;
    for (int i = 0; i < 40 && running.alive() && marked(image) < enough; ++i) {
        std::this_thread::sleep_for(500ms);
        image = screenshot();
    }
    ASSERT_GT(image.width, 0) << "no screenshot; stderr: " << readFile(game + "/stderr.txt");
    EXPECT_GE(marked(image), enough) << "the window shows (almost) one colour";

    demotest::key("Escape");
    EXPECT_EQ(running.wait(60000), 0);
    EXPECT_EQ(readFile(game + "/stderr.txt"), "");
}

TEST(Guide, ListsEveryModuleFile) {
    const std::string guide = docstest::readDoc("scripting.md");
    ASSERT_FALSE(guide.empty()) << "docs/scripting.md is missing";
    for (const std::string& module : docstest::MODULES)
        EXPECT_NE(guide.find("(" + module + ".md)"), std::string::npos)
            << "docs/scripting.md does not link " << module << ".md";
}

}  // namespace
