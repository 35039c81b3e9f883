// The guide's worked example, docs/examples/arena: its scripts over a copied
// game run in the real program and are played through as a player would,
// from the title into the arena, through a wave, and back to the title by
// the space menu, which shows and keeps the best score.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "docs.hpp"
#include "script_text/codec.hpp"
#include "tools/demo_data/demo_game.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::fileExists;
using testsupport::readFile;

// Rows of the example's menus on the 640 x 480 window (one centred window
// of two rows each).
constexpr int MENU_X = 320, FIGHT_Y = 221, BACK_Y = 256;
// The window's centre: the camera looks at the hero there, so the pointer
// there keeps her standing.
constexpr int HERO_X = 320, HERO_Y = 240;

// The number after the last " " of a log line; -1 for none.
int numberAtEnd(const std::string& line) {
    const size_t space = line.rfind(' ');
    if (space == std::string::npos || space + 1 >= line.size()) return -1;
    try {
        return std::stoi(line.substr(space + 1));
    } catch (const std::exception&) {
        return -1;
    }
}

TEST(WorkedExample, PlaysFromTheTitleThroughAWaveAndBackKeepingTheBestScore) {
    demotest::XServer x;
    ASSERT_FALSE(x.display.empty()) << readFile(x.dir.file("xvfb.txt"));
    testsupport::TempDir dir;
    const std::string game = dir.file("game");
    ASSERT_FALSE(testsupport::binDir().empty()) << "ZARVIK_BIN_DIR names no programs folder";
    const testsupport::ProcessResult made = testsupport::runProgram(
        {"/bin/bash", docstest::sourceFile("scripts/copy-game.sh"), "--from", testsupport::binDir(), game});
    ASSERT_EQ(made.status, 0) << made.out << made.err;

    // The example's scripts in place of the demo's, as the guide says.
    const fs::path example = docstest::sourceFile("docs/examples/arena");
    ASSERT_TRUE(fs::exists(example / "scene.lua")) << "docs/examples/arena/scene.lua is missing";
    fs::remove_all(fs::path(game) / "script");
    fs::copy(example, game, fs::copy_options::recursive | fs::copy_options::overwrite_existing);

    testsupport::Running running({game + "/zarvik"}, game);
    const auto lines = [&game] {
        return fileExists(game + "/stdout.txt") ? readFile(game + "/stdout.txt") : std::string();
    };
    // Waits, boundedly, for a log line starting with `start` (the count-th),
    // doing `step` between looks.
    const auto waitFor = [&](const std::string& start, int seconds, const std::function<void()>& step = {},
                             int count = 1) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end && running.alive()) {
            const std::string text = lines();
            int seen = 0;
            for (size_t at = 0; at < text.size();) {
                const size_t eol = text.find('\n', at);
                if (eol == std::string::npos) break;
                if (text.compare(at, start.size(), start) == 0 && ++seen == count) return text.substr(at, eol - at);
                at = eol + 1;
            }
            if (step) step();
            std::this_thread::sleep_for(100ms);
        }
        return std::string();
    };
    const auto errors = [&game] { return fileExists(game + "/stderr.txt") ? readFile(game + "/stderr.txt") : ""; };

    ASSERT_EQ(waitFor("arena: title best ", 60), "arena: title best 0") << errors();
    int tick = 0;
    // "Fight", tried again now and then until the menu takes it.
    ASSERT_NE(waitFor("arena: wave 1", 60,
                      [&] {
                          if (tick++ % 20 == 0) demotest::click(MENU_X, FIGHT_Y);
                      }),
              "")
        << lines() << errors();

    // The whirlwind (right button) with the hero standing: the imps that come
    // for her fall, and the score counts them.
    demotest::xdotool({"mousemove", std::to_string(HERO_X), std::to_string(HERO_Y)});
    const std::string down = waitFor("arena: down imp score ", 90, [&] {
        if (tick++ % 10 == 0) demotest::press(3);
    });
    ASSERT_NE(down, "") << lines() << errors();
    EXPECT_EQ(numberAtEnd(down), 10);
    ASSERT_NE(waitFor("arena: wave 2", 90, [&] {
        if (tick++ % 10 == 0) demotest::press(3);
    }),
              "")
        << lines() << errors();

    // The space bar opens the menu; "Back to title" ends the run.
    const std::string back = waitFor("arena: back score ", 60, [&] {
        if (tick++ % 30 == 0) {
            demotest::hold("space");
            std::this_thread::sleep_for(500ms);
            demotest::click(MENU_X, BACK_Y);
        }
    });
    ASSERT_NE(back, "") << lines() << errors();
    const int score = numberAtEnd(back);
    EXPECT_GE(score, 80) << "three imps and a wave's bonus at least";

    // The title shows the run's score as the best, and the file keeps it.
    EXPECT_EQ(waitFor("arena: title best ", 30, {}, 2), "arena: title best " + std::to_string(score)) << errors();
    ASSERT_TRUE(fileExists(game + "/best.txt"));
    const scripttext::Decoded best = scripttext::decode(readFile(game + "/best.txt"));
    EXPECT_TRUE(best.valid);
    EXPECT_EQ(best.text, std::to_string(score));

    demotest::key("Escape");
    EXPECT_EQ(running.wait(60000), 0);
    EXPECT_EQ(errors(), "");
}

}  // namespace
