// Playing the demo game from a test: the real programs on copies of the
// generated data folder, on an X server of the test's own (so no other
// test's window takes the pointer), driven by xdotool as a player would.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "script_text/codec.hpp"
#include "support/loopback.hpp"
#include "support/png_writer.hpp"
#include "support/process.hpp"
#include "support/tempdir.hpp"
#include "vx/system/pause_overlay.hpp"

namespace demotest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::Running;
using testsupport::TempDir;
using Clock = std::chrono::steady_clock;

// The programs and data files beside the game, minus what earlier runs
// left; the relay server only when asked for.
inline void copyDataFolder(const std::string& to, bool withServer = false) {
    const fs::path from = testsupport::binDir();
    for (const auto& entry : fs::directory_iterator(from)) {
        const std::string name = entry.path().filename().string();
        const bool otherProgram = name.rfind("zarvik-", 0) == 0 && !(withServer && name == "zarvik-server");
        if (otherProgram || name[0] == '.' || name == "stdout.txt" || name == "stderr.txt" ||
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
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    }

    TempDir dir;
    std::string log;
    std::unique_ptr<Running> server;
    std::string display;
};

// xdotool with these arguments; true when it succeeded.
inline bool xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/xdotool");
    return testsupport::runProgram(args, "", 10000).status == 0;
}

// The button held a few frames where the pointer is.
inline void press(int button) {
    xdotool({"mousedown", std::to_string(button)});
    std::this_thread::sleep_for(300ms);
    xdotool({"mouseup", std::to_string(button)});
}

// The key held a few frames.
inline void hold(const std::string& name) {
    xdotool({"keydown", name});
    std::this_thread::sleep_for(300ms);
    xdotool({"keyup", name});
}

// A click the game's polling sees: the pointer still for a few frames,
// then the button held over a few frames.
inline void click(int x, int y, int button = 1) {
    xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    std::this_thread::sleep_for(300ms);
    press(button);
}

inline void key(const std::string& name) {
    xdotool({"key", name});
    std::this_thread::sleep_for(200ms);
}

// On along the path with the whirlwind (right button) and a blow (left
// button) in turn.
inline void swing() {
    click(560, 285, 3);
    click(560, 285, 1);
}

// The title menu's column on the 640 x 480 window (left of the centre,
// where the menu puts the pointer).
inline constexpr int MENU_X = 150;

// One game's folder and what it logs.
struct Game {
    explicit Game(bool withServer = false) { copyDataFolder(dir.path(), withServer); }

    std::string log() const { return fileExists(dir.file("stdout.txt")) ? readFile(dir.file("stdout.txt")) : ""; }
    std::string errors() const { return fileExists(dir.file("stderr.txt")) ? readFile(dir.file("stderr.txt")) : ""; }

    // Waits, boundedly and while `running` runs, until the log holds
    // `count` lines that start with `start`, doing `step` between looks;
    // the last of them ("" for none).
    std::string waitFor(Running& running, const std::string& start, int seconds,
                        const std::function<void()>& step = {}, int count = 1) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end && running.alive()) {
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

    // How many whole lines of the log are `line`.
    int countOf(const std::string& line) {
        text = log();
        int n = 0;
        for (size_t at = text.find(line + "\n"); at != std::string::npos; at = text.find(line + "\n", at + 1))
            if (at == 0 || text[at - 1] == '\n') ++n;
        return n;
    }

    // The pointer on a row of the title menu until the menu has focused it;
    // whether it did.
    bool focus(Running& running, int y, int row) {
        const std::string focus = "demo: title focus " + std::to_string(row);
        const int focused = countOf(focus);
        xdotool({"mousemove", std::to_string(MENU_X), std::to_string(y)});
        for (int i = 0; i < 300 && countOf(focus) == focused && running.alive(); ++i) {
            std::this_thread::sleep_for(100ms);
            if (i % 20 == 19) xdotool({"mousemove_relative", "--", "0", "1"});  // the menu reads the motion again
        }
        return countOf(focus) > focused;
    }

    // Chooses a row of the title menu as a player does: the pointer on it
    // until the menu has focused it, then the left button held until the
    // menu has taken it.
    bool choose(Running& running, int y, int row, const std::string& item) {
        const std::string chosen = "demo: title menu: " + item;
        const int taken = countOf(chosen);
        focus(running, y, row);
        xdotool({"mousedown", "1"});
        for (int i = 0; i < 300 && countOf(chosen) == taken && running.alive(); ++i)
            std::this_thread::sleep_for(100ms);
        xdotool({"mouseup", "1"});
        return countOf(chosen) > taken;
    }

    // Pauses, saves the frame ("000.png", "001.png", ... beside the game),
    // does `whilePaused` and goes on; the picture, once the whole file has
    // been written (an empty one when it never is).
    testsupport::RgbImage screenshot(const std::function<void()>& whilePaused = {}) {
        char name[16];
        std::snprintf(name, sizeof name, "%03d.png", shots++);
        key("p");
        key("s");
        testsupport::RgbImage image;
        for (int i = 0; i < 100 && image.width == 0; ++i) {
            if (fileExists(dir.file(name))) {
                try {
                    image = testsupport::readPngRgb(readFile(dir.file(name)));
                } catch (const std::exception&) {
                    // still being written
                }
            }
            if (image.width == 0) std::this_thread::sleep_for(50ms);
        }
        if (whilePaused) whilePaused();
        key("p");
        return image;
    }

    TempDir dir;
    std::string text;  // the log as last read
    int shots = 0;     // screenshots taken
};

class DemoGame : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(x.display.empty()) << readFile(x.dir.file("xvfb.txt"));
        if (!options().empty())
            testsupport::writeFile(game.dir.file("options.txt"), scripttext::encode(options()));
        running = std::make_unique<Running>(std::vector<std::string>{game.dir.file("zarvik")}, game.dir.path());
    }

    // The game's options ("options.txt", as the scripts write it); none by
    // default.
    virtual std::string options() const { return ""; }

    std::string waitFor(const std::string& start, int seconds, const std::function<void()>& step = {},
                        int count = 1) {
        return game.waitFor(*running, start, seconds, step, count);
    }

    int countOf(const std::string& line) { return game.countOf(line); }
    bool focus(int y, int row) { return game.focus(*running, y, row); }
    bool choose(int y, int row, const std::string& item) { return game.choose(*running, y, row, item); }

    // Presses the left button at (x, y) as a player does: the pointer there
    // first, then the button held until the log has one more `line` (at
    // most 30 s). Whether it came.
    bool pressUntil(int x, int y, const std::string& line) {
        const int before = countOf(line);
        xdotool({"mousemove", std::to_string(x), std::to_string(y)});
        std::this_thread::sleep_for(300ms);
        xdotool({"mousedown", "1"});
        for (int i = 0; i < 300 && countOf(line) == before && running->alive(); ++i)
            std::this_thread::sleep_for(100ms);
        xdotool({"mouseup", "1"});
        return countOf(line) > before;
    }

    // Waits (at most 30 s, moving the pointer by a pixel now and then for
    // the menu to read it again) until the title menu's last focus line
    // names `row`. Whether it did.
    bool focusBecomes(int row) {
        const std::string line = "demo: title focus " + std::to_string(row);
        for (int i = 0; i < 300 && running->alive(); ++i) {
            const std::string log = game.log();
            const size_t at = log.rfind("demo: title focus ");
            if (at != std::string::npos && log.compare(at, line.size() + 1, line + "\n") == 0) return true;
            if (i % 20 == 19) xdotool({"mousemove_relative", "--", "0", "1"});
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    std::string errors() const { return game.errors(); }

    // Pauses, saves the frame ("000.png", "001.png", ... beside the game)
    // and goes on; the picture (see Game::screenshot).
    testsupport::RgbImage screenshot() { return game.screenshot(); }

    // Screenshots half a second apart until one passes `shows` (a busy
    // machine may still be zooming the scene in), at most `tries`; the last.
    testsupport::RgbImage screenshotShowing(const std::function<bool(const testsupport::RgbImage&)>& shows,
                                            int tries = 10) {
        testsupport::RgbImage image = screenshot();
        for (int i = 1; i < tries && image.width > 0 && !shows(image) && running->alive(); ++i) {
            std::this_thread::sleep_for(500ms);
            image = screenshot();
        }
        return image;
    }

    XServer x;
    Game game;
    std::unique_ptr<Running> running;
    const std::string& text = game.text;
};

// The rows of the title menu on the 640 x 480 window, at the menu's fixed
// anchors.
inline constexpr int PLAY_ALONE_Y = 229, KEYS_Y = 268, MUSIC_Y = 308, EFFECTS_Y = 347;

inline size_t distinctColours(const testsupport::RgbImage& image) {
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 2 < image.rgb.size(); i += 3)
        colours.insert(uint32_t(image.rgb[i]) << 16 | uint32_t(image.rgb[i + 1]) << 8 | image.rgb[i + 2]);
    return colours.size();
}

struct Rgb {
    int r, g, b;
};

// The pixel at (x, y), y counted from the top.
inline Rgb pixelAt(const testsupport::RgbImage& image, int x, int y) {
    const size_t at = (size_t(y) * size_t(image.width) + size_t(x)) * 3;
    return {image.rgb[at], image.rgb[at + 1], image.rgb[at + 2]};
}

inline bool near(Rgb a, Rgb b, int tolerance = 24) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// How many pixels of the rectangle [x0, x1) x [y0, y1) pass `test`.
inline int countPixels(const testsupport::RgbImage& image, int x0, int y0, int x1, int y1,
                       const std::function<bool(Rgb)>& test) {
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, image.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, image.width); ++x) n += test(pixelAt(image, x, y)) ? 1 : 0;
    return n;
}

// Whether a new scene has zoomed in: it grows from the window's middle
// over its first frames, black around it until it reaches the edges.
inline bool zoomedIn(const testsupport::RgbImage& image) {
    const auto lit = [&](int x, int y) {
        const Rgb p = pixelAt(image, x, y);
        return p.r + p.g + p.b > 24;
    };
    return lit(2, 2) && lit(image.width - 3, 2) && lit(2, image.height / 2) && lit(image.width - 3, image.height / 2);
}

// The frame of the windows that menus, talk and notices are shown in.
inline constexpr Rgb WINDOW_FRAME{160, 192, 224};

// How many pixels of window frame the rows [y0, y1) hold.
inline int framed(const testsupport::RgbImage& image, int y0, int y1) {
    return countPixels(image, 0, y0, image.width, y1, [](Rgb p) { return near(p, WINDOW_FRAME, 8); });
}

// How many pixels of window frame lie where a pause lays its band: the
// game's windows stand clear of it, so none is hidden while paused.
inline int framedUnderTheBand(const testsupport::RgbImage& image) {
    const VxPauseLayout band = VxPauseOverlay_layout(image.width, image.height);
    return framed(image, image.height - band.bandY - band.bandHeight, image.height - band.bandY);
}

// Where the level's trace says the characters are.
struct Trace {
    double hero[3] = {}, mira[3] = {}, elder[3] = {};
    int heroLife = 0, miraLife = 0, elderLife = 0;
    bool withMira = false;  // the partner on the field
};

struct Point {
    double x, y;
};

// The last whole trace line of the log and where it starts (npos: none).
inline size_t lastTrace(const std::string& log, Trace& t) {
    const std::string start = "demo: trace hero ";
    for (size_t at = log.rfind(start); at != std::string::npos; at = at ? log.rfind(start, at - 1) : std::string::npos) {
        const size_t eol = log.find('\n', at);
        if (eol == std::string::npos || (at > 0 && log[at - 1] != '\n')) continue;
        const std::string line = log.substr(at, eol - at);
        const int n = std::sscanf(
            line.c_str(), "demo: trace hero %lf %lf %lf life %d elder %lf %lf %lf life %d mira %lf %lf %lf life %d",
            &t.hero[0], &t.hero[1], &t.hero[2], &t.heroLife, &t.elder[0], &t.elder[1], &t.elder[2], &t.elderLife,
            &t.mira[0], &t.mira[1], &t.mira[2], &t.miraLife);
        t.withMira = n == 12;
        if (n == 8 || n == 12) return at;
    }
    return std::string::npos;
}

// The pixel of the 640 x 480 window whose aim is the ground point (x, y):
// the camera looks down 30 degrees towards +y from 10 away at the hero
// (the partner is left out of its frame) with a 45-degree field of view,
// and the pointer's ray is cut by the plane z = 0.7.
inline void pixelOf(const Trace& t, double x, double y, int& px, int& py) {
    const double dy = std::sqrt(3.0) / 2.0, dz = -0.5;  // the view direction (0, dy, dz)
    const double cx = t.hero[0], cy = t.hero[1], cz = t.hero[2];
    const double vx = x - cx, vy = y - (cy - 10.0 * dy), vz = 0.7 - (cz - 10.0 * dz);
    const double depth = vy * dy + vz * dz, up = -vy * dz + vz * dy;
    const double tanFov = 45.0 * M_PI / 360.0, aspect = 640.0 / 480.0;
    px = std::clamp(int(std::lround(320.0 + 320.0 * vx / (tanFov * aspect * depth))), 4, 635);
    py = std::clamp(int(std::lround(240.0 - 240.0 * up / (tanFov * depth))), 4, 475);
}

inline std::string joined(const std::vector<double>& values) {
    std::string s;
    for (double v : values) s += (s.empty() ? "" : " ") + std::to_string(int(v));
    return s;
}

inline double distance(const double* p, Point q) { return std::hypot(q.x - p[0], q.y - p[1]); }

// Whole lines of `text` that start with `start`.
inline int countLines(const std::string& text, const std::string& start) {
    int n = 0;
    for (size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1))
        if ((at == 0 || text[at - 1] == '\n') && text.find('\n', at) != std::string::npos) ++n;
    return n;
}

// The pointer where the hero runs towards `goal`, aiming at most 4
// ahead of her (on the goal itself when nearer).
inline void steer(const Trace& t, Point goal) {
    const double dx = goal.x - t.hero[0], dy = goal.y - t.hero[1], d = std::hypot(dx, dy);
    const double k = d > 4.0 ? 4.0 / d : 1.0;
    int px = 0, py = 0;
    pixelOf(t, t.hero[0] + dx * k, t.hero[1] + dy * k, px, py);
    xdotool({"mousemove", std::to_string(px), std::to_string(py)});
}

}  // namespace demotest
