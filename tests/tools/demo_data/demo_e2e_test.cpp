// The demo game played end to end: the real program on a copy of the
// generated data folder, on an X server of its own (so no other test's
// window takes the pointer), driven by xdotool as a player would: the
// title menu by mouse, a run across a cell border, blows until an enemy
// falls, a screenshot, and Esc at the title.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "script_text/codec.hpp"
#include "support/png_writer.hpp"
#include "support/process.hpp"
#include "support/tempdir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::Running;
using testsupport::TempDir;

// The programs and data files beside the game, minus the other programs
// and what earlier runs left.
void copyDataFolder(const std::string& to) {
    const fs::path from = testsupport::binDir();
    for (const auto& entry : fs::directory_iterator(from)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("zarvik-", 0) == 0 || name[0] == '.' || name == "stdout.txt" || name == "stderr.txt" ||
            name.find(".png") != std::string::npos)
            continue;
        fs::copy(entry.path(), fs::path(to) / name, fs::copy_options::recursive);
    }
}

// An X server of the test's own; its display becomes this process's.
class XServer {
public:
    XServer() : log(dir.file("display")) {
        server = std::make_unique<Running>(
            std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten",
                                     "tcp", "-noreset"},
            dir.path(), log, dir.file("xvfb.txt"));
        for (int i = 0; i < 1000 && display.empty(); ++i) {
            std::this_thread::sleep_for(10ms);
            if (fileExists(log)) {
                const std::string text = readFile(log);
                if (!text.empty() && text.back() == '\n') display = ":" + text.substr(0, text.size() - 1);
            }
        }
        if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
    }

    TempDir dir;
    std::string log;
    std::unique_ptr<Running> server;
    std::string display;
};

// xdotool with these arguments; true when it succeeded.
bool xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/xdotool");
    return testsupport::runProgram(args, "", 10000).status == 0;
}

// The game started through env: Mesa's software driver is loaded before
// the program and so stays loaded to the end, where what it keeps is
// attributed to it (and suppressed) rather than to an unloaded module.
std::vector<std::string> gameCommand(const std::string& exe) {
    std::vector<std::string> argv = {"/usr/bin/env"};
    const char* driver = "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so";
    if (fileExists(driver)) {
        const char* asan = std::getenv("ASAN_OPTIONS");
        argv.push_back(std::string("LD_PRELOAD=") + driver);
        argv.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0");
    }
    argv.push_back(exe);
    return argv;
}

class DemoGame : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(x.display.empty()) << readFile(x.dir.file("xvfb.txt"));
        copyDataFolder(dir.path());
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        game = std::make_unique<Running>(gameCommand(dir.file("zarvik")), dir.path());
    }

    std::string log() const { return fileExists(dir.file("stdout.txt")) ? readFile(dir.file("stdout.txt")) : ""; }
    std::string errors() const { return fileExists(dir.file("stderr.txt")) ? readFile(dir.file("stderr.txt")) : ""; }

    // Waits, boundedly, until the log holds `count` lines that start with
    // `start`, doing `step` between looks; the last of them ("" for none).
    std::string waitFor(const std::string& start, int seconds, const std::function<void()>& step = {},
                        int count = 1) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end && game->alive()) {
            text = log();
            int seen = 0;
            for (size_t at = 0; at < text.size();) {
                const size_t eol = text.find('\n', at);
                if (eol == std::string::npos) break;  // a line still being written
                if (text.compare(at, start.size(), start) == 0 && ++seen == count) return text.substr(at, eol - at);
                at = eol + 1;
            }
            if (step) step();
            std::this_thread::sleep_for(100ms);
        }
        return "";
    }

    // A click the game's polling sees: the pointer still for a few frames
    // (a menu moves its focus a frame after the pointer), then the button
    // held over a few frames.
    void click(int x, int y, int button = 1) {
        xdotool({"mousemove", std::to_string(x), std::to_string(y)});
        std::this_thread::sleep_for(300ms);
        xdotool({"mousedown", std::to_string(button)});
        std::this_thread::sleep_for(300ms);
        xdotool({"mouseup", std::to_string(button)});
    }

    void key(const std::string& name) {
        xdotool({"key", name});
        std::this_thread::sleep_for(200ms);
    }

    // Pauses, saves the frame ("NNN.png" beside the game) and goes on; the
    // picture.
    testsupport::RgbImage screenshot(const std::string& name) {
        key("p");
        key("s");
        for (int i = 0; i < 100 && !fileExists(dir.file(name)); ++i) std::this_thread::sleep_for(50ms);
        key("p");
        return fileExists(dir.file(name)) ? testsupport::readPngRgb(readFile(dir.file(name)))
                                          : testsupport::RgbImage();
    }

    XServer x;
    TempDir dir;
    std::unique_ptr<Running> game;
    std::string text;  // the log as last read
};

// The rows of the title menu on the 640 x 480 window, at the menu's fixed
// anchors.
constexpr int MENU_X = 320, PLAY_ALONE_Y = 235, MUSIC_Y = 326, EFFECTS_Y = 372;

size_t distinctColours(const testsupport::RgbImage& image) {
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 2 < image.rgb.size(); i += 3)
        colours.insert(uint32_t(image.rgb[i]) << 16 | uint32_t(image.rgb[i + 1]) << 8 | image.rgb[i + 2]);
    return colours.size();
}

TEST_F(DemoGame, TitleByMouseThenAFightThenEscExits) {
    ASSERT_FALSE(waitFor("demo: title entered", 60).empty()) << errors();
    std::this_thread::sleep_for(1s);  // the title zooms in
    const testsupport::RgbImage title = screenshot("000.png");
    ASSERT_GT(title.width, 0);

    click(MENU_X, PLAY_ALONE_Y);
    ASSERT_FALSE(waitFor("demo: level entered", 60).empty()) << text << errors();

    // Run right, across the border of the first 16-unit cell.
    xdotool({"mousemove", "620", "285"});
    ASSERT_FALSE(waitFor("demo: hero enters cell 1", 60).empty()) << text << errors();

    // On along the path, with the whirlwind (right button) and a blow (left
    // button) in turn, until an imp has been hit and has fallen.
    auto swing = [&] {
        click(560, 285, 3);
        click(560, 285, 1);
    };
    const std::string hit = waitFor("demo: enemy hit imp ", 90, swing);
    int damage = 0, life = 0;
    ASSERT_EQ(std::sscanf(hit.c_str(), "demo: enemy hit imp damage %d life %d", &damage, &life), 2) << text << errors();
    EXPECT_GT(damage, 0);
    EXPECT_EQ(damage + life, 30) << "the damage is the drop of a fresh imp's life";
    ASSERT_FALSE(waitFor("demo: enemy down imp", 90, swing).empty()) << text << errors();

    const testsupport::RgbImage level = screenshot("001.png");
    ASSERT_EQ(level.width, title.width);
    EXPECT_GT(distinctColours(level), 50u) << "not a blank frame";
    EXPECT_NE(level.rgb, title.rgb) << "not the title";

    key("Escape");
    EXPECT_EQ(game->wait(30000), 0) << errors();
}

TEST_F(DemoGame, VolumesChosenOnTheTitleAreKeptAndEscThereExits) {
    ASSERT_FALSE(waitFor("demo: title entered", 60).empty()) << errors();
    // Each volume steps up a quarter from 3/4 and the title comes again.
    click(MENU_X, MUSIC_Y);
    ASSERT_FALSE(waitFor("demo: music volume 4/4", 60).empty()) << text << errors();
    ASSERT_FALSE(waitFor("demo: title entered", 60, {}, 2).empty()) << text << errors();
    std::this_thread::sleep_for(1s);  // the new title zooms in
    click(MENU_X, EFFECTS_Y);
    ASSERT_FALSE(waitFor("demo: effect volume 4/4", 60).empty()) << text << errors();
    ASSERT_FALSE(waitFor("demo: title entered", 60, {}, 3).empty()) << text << errors();
    key("Escape");
    ASSERT_EQ(game->wait(30000), 0) << errors();
    EXPECT_EQ(text.find("demo: level entered"), std::string::npos) << "the title stayed";

    // The music volume is the game's own setting; the effect volume the
    // scripts keep in their text file.
    const std::string conf = readFile(dir.file(".zarvik/conf.dat"));
    ASSERT_EQ(conf.size(), 4108u);
    EXPECT_EQ(uint8_t(conf[11]), 255) << "music at 4/4";
    const scripttext::Decoded options = scripttext::decode(readFile(dir.file("options.txt")));
    ASSERT_TRUE(options.valid);
    EXPECT_EQ(options.text, "music=4 effects=4");
}

}  // namespace
