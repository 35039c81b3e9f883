// The demo's level played for two minutes and more under the sanitizers,
// steered closed-loop from the positions the level traces: the elder's
// talk, the potion taken and drunk, the menu opened and resumed, then
// running about the first cell with blows and whirlwinds while the Lua
// heap, logged every 30 s after a full collection, stays flat; then on to
// the gate until the level is cleared or the hero falls, back to the
// title and out with Esc, with nothing from the sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "demo_game.hpp"

namespace {

using namespace demotest;
using Clock = std::chrono::steady_clock;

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
size_t lastTrace(const std::string& log, Trace& t) {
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
// the camera looks down 30 degrees towards +y from 10 away at the centre
// of the players on the field (the hero, and the partner while she is
// there) with a 45-degree field of view, and the pointer's ray is cut by
// the plane z = 0.7.
void pixelOf(const Trace& t, double x, double y, int& px, int& py) {
    const double dy = std::sqrt(3.0) / 2.0, dz = -0.5;  // the view direction (0, dy, dz)
    const double* m = t.withMira ? t.mira : t.hero;
    const double cx = (t.hero[0] + m[0]) / 2.0, cy = (t.hero[1] + m[1]) / 2.0, cz = (t.hero[2] + m[2]) / 2.0;
    const double vx = x - cx, vy = y - (cy - 10.0 * dy), vz = 0.7 - (cz - 10.0 * dz);
    const double depth = vy * dy + vz * dz, up = -vy * dz + vz * dy;
    const double tanFov = 45.0 * M_PI / 360.0, aspect = 640.0 / 480.0;
    px = std::clamp(int(std::lround(320.0 + 320.0 * vx / (tanFov * aspect * depth))), 4, 635);
    py = std::clamp(int(std::lround(240.0 - 240.0 * up / (tanFov * depth))), 4, 475);
}

std::string joined(const std::vector<double>& values) {
    std::string s;
    for (double v : values) s += (s.empty() ? "" : " ") + std::to_string(int(v));
    return s;
}

double distance(const double* p, Point q) { return std::hypot(q.x - p[0], q.y - p[1]); }

class DemoSoak : public DemoGame {
protected:
    // The level traces where everyone is ("trace=1" in the options).
    void SetUp() override {
        testsupport::writeFile(game.dir.file("options.txt"), scripttext::encode("music=3 effects=3 trace=1"));
        DemoGame::SetUp();
    }

    // Whole lines of the log as last read that start with `start`.
    int count(const std::string& start) const {
        int n = 0;
        for (size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1))
            if ((at == 0 || text[at - 1] == '\n') && text.find('\n', at) != std::string::npos) ++n;
        return n;
    }

    // The button held a few frames where the pointer is.
    static void press(int button) {
        xdotool({"mousedown", std::to_string(button)});
        std::this_thread::sleep_for(300ms);
        xdotool({"mouseup", std::to_string(button)});
    }

    static void hold(const std::string& name) {
        xdotool({"keydown", name});
        std::this_thread::sleep_for(300ms);
        xdotool({"keyup", name});
    }

    // Until done() holds, `seconds` pass or the game ends, reading the log
    // every 0.1 s: any new line of the elder's is read on with the left
    // button, and `step` gets each new trace. Whether done() held.
    bool until(const std::function<bool()>& done, int seconds, const std::function<void(const Trace&)>& step) {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        size_t last = std::string::npos;
        while (Clock::now() < end && running->alive()) {
            game.text = game.log();
            if (done()) return true;
            const int lines = count("demo: dialogue shown: ");
            if (lines > dialogues) {
                dialogues = lines;
                press(1);
                continue;
            }
            Trace t;
            const size_t at = lastTrace(text, t);
            if (at != std::string::npos && at != last) {
                last = at;
                step(t);
            }
            std::this_thread::sleep_for(100ms);
        }
        game.text = game.log();
        return done();
    }

    // The pointer where the hero runs towards `goal`, aiming at most 4
    // ahead of her (on the goal itself when nearer).
    static void steer(const Trace& t, Point goal) {
        const double dx = goal.x - t.hero[0], dy = goal.y - t.hero[1], d = std::hypot(dx, dy);
        const double k = d > 4.0 ? 4.0 / d : 1.0;
        int px = 0, py = 0;
        pixelOf(t, t.hero[0] + dx * k, t.hero[1] + dy * k, px, py);
        xdotool({"mousemove", std::to_string(px), std::to_string(py)});
    }

    // The heap values ("lua heap N KB") of the last level run.
    std::vector<double> heapOfLastRun() const {
        std::vector<double> kb;
        const size_t run = text.rfind("demo: level entered\n");
        if (run == std::string::npos) return kb;
        const std::string start = "\ndemo: lua heap ";
        for (size_t at = text.find(start, run); at != std::string::npos; at = text.find(start, at + 1)) {
            double value = 0, seconds = 0;
            if (text.find('\n', at + 1) != std::string::npos &&
                std::sscanf(text.c_str() + at + 1, "demo: lua heap %lf KB at %lf s", &value, &seconds) == 2)
                kb.push_back(value);
        }
        return kb;
    }

    // From the title into the level.
    bool play() {
        const int levels = count("demo: level entered");
        return choose(PLAY_ALONE_Y, 0, "Play alone") && !waitFor("demo: level entered", 60, {}, levels + 1).empty();
    }

    // What went wrong, for a failure: the end of the log and the errors.
    std::string tail() const { return text.substr(text.size() > 3000 ? text.size() - 3000 : 0) + errors(); }

    int dialogues = 0;
};

TEST_F(DemoSoak, TwoMinutesOfPlayKeepTheHeapFlatThenTheLevelEndsAndEscExitsCleanly) {
    ASSERT_FALSE(waitFor("demo: title entered", 60).empty()) << errors();
    ASSERT_TRUE(play()) << tail();

    // The elder: the hero goes to him until he has said both his lines.
    EXPECT_TRUE(until([&] { return count("demo: dialogue shown: ") >= 2; }, 90,
                      [&](const Trace& t) { steer(t, {t.elder[0], t.elder[1]}); }))
        << tail();
    // The potion on the path: the aim on it takes it.
    const Point potion{13, -3};
    EXPECT_TRUE(until([&] { return count("demo: item taken: potion") >= 1; }, 90,
                      [&](const Trace& t) { steer(t, potion); }))
        << tail();
    // The menu on the space bar; the right button resumes.
    EXPECT_TRUE(until([&] { return count("demo: menu opened") >= 1; }, 60, [&](const Trace&) { hold("space"); }))
        << tail();
    EXPECT_TRUE(until([&] { return count("demo: menu: resume") >= 1; }, 60, [&](const Trace&) { press(3); }))
        << tail();

    // Round the first cell, clear of the elder, a blow or a whirlwind at
    // every turn (the first imps come there; the golem that would end the
    // run wakes only when the hero steps into the second cell), the potion
    // drunk once she has lost some life, until the heap has been logged at
    // 120 s. Should she fall all the same, the level starts again and the
    // heap counts from there.
    const Point round[] = {{3, -6}, {13, -1}, {12, -7}, {4, -2}};
    int leg = 0, losses = count("demo: game over");
    auto legStart = Clock::now();
    const bool busy = until([&] { return heapOfLastRun().size() >= 4; }, 480, [&](const Trace& t) {
        if (count("demo: game over") > losses) {
            losses = count("demo: game over");
            ASSERT_FALSE(waitFor("demo: title entered", 60, {}, count("demo: title entered") + 1).empty()) << tail();
            ASSERT_TRUE(play()) << tail();
            return;
        }
        const Point goal = round[leg % 4];
        if (distance(t.hero, goal) < 1.5 || Clock::now() - legStart > 8s) {
            ++leg;
            legStart = Clock::now();
            press(leg % 3 == 0 ? 3 : 1);
            if (count("demo: item taken") > count("demo: hero drinks") && (t.heroLife < 100 || leg > 8)) hold("h");
        }
        steer(t, round[leg % 4]);
    });
    ASSERT_TRUE(busy) << tail();

    // After a full collection the level's heap holds what the level keeps
    // (its tables, closures and node handles), which settles once the
    // nearby enemies have woken: later values may grow by half of the first
    // and 256 KB for the enemies woken since, but not by what a leak of a
    // few hundred bytes a frame adds over 90 s.
    const std::vector<double> heap = heapOfLastRun();
    for (size_t i = 1; i < heap.size(); ++i)
        EXPECT_LE(heap[i], heap[0] * 1.5 + 256) << "heap at " << 30 * (i + 1) << " s; " << tail();
    if (losses == 0) {
        EXPECT_GE(count("demo: hero drinks a potion"), 1) << tail();
    }
    EXPECT_GE(count("demo: hero attacks"), 1) << tail();
    EXPECT_GE(count("demo: hero special move"), 1) << tail();

    // On to the gate at x 104 until the level is cleared or lost; a blow
    // (every third a whirlwind) whenever she has not got on for a second.
    const Point gate{104, 0};
    double lastX = -1e9;
    auto checked = Clock::now();
    int swings = 0;
    const int titles = count("demo: title entered");
    EXPECT_TRUE(until([&] { return count("demo: level cleared") + count("demo: game over") > losses; }, 300,
                      [&](const Trace& t) {
                          steer(t, gate);
                          if (Clock::now() - checked < 1s) return;
                          checked = Clock::now();
                          if (t.hero[0] < lastX + 1.0) press(++swings % 3 == 0 ? 3 : 1);
                          lastX = t.hero[0];
                      }))
        << tail();
    ASSERT_FALSE(waitFor("demo: title entered", 60, {}, titles + 1).empty()) << tail();
    // A clear is kept as the best time.
    const bool cleared = count("demo: level cleared") > 0;
    if (cleared) {
        const scripttext::Decoded best = scripttext::decode(readFile(game.dir.file("best.txt")));
        EXPECT_TRUE(best.valid);
        EXPECT_GT(std::atof(best.text.c_str()), 0.0) << best.text;
    }
    std::printf("heap %s KB; the level %s\n", joined(heap).c_str(), cleared ? "cleared" : "lost");

    key("Escape");
    EXPECT_EQ(running->wait(60000), 0) << errors();
    const std::string errs = errors();
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error"})
        EXPECT_EQ(errs.find(report), std::string::npos) << errs;
}

}  // namespace
