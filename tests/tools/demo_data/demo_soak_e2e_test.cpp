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

class DemoSoak : public DemoGame {
protected:
    // The level traces where everyone is ("trace=1" in the options), and
    // the hero enters short of full life, so the potion she picks up is
    // drunk even when no enemy reaches her (at full life 'h' keeps it).
    std::string options() const override { return "music=3 effects=3 trace=1 life=70"; }

    // Whole lines of the log as last read that start with `start`.
    int count(const std::string& start) const { return countLines(text, start); }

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
    // The menu on the space bar: a click above its window resumes (it is
    // no click on "Back to title"), and so does the right button.
    for (int opened = 1; opened <= 2; ++opened) {
        EXPECT_TRUE(until([&] { return count("demo: menu opened") >= opened; }, 60,
                          [&](const Trace&) { hold("space"); }))
            << tail();
        EXPECT_TRUE(until([&] { return count("demo: menu: resume") >= opened; }, 60,
                          [&](const Trace&) { opened == 1 ? click(560, 120) : press(3); }))
            << tail();
    }
    EXPECT_EQ(count("demo: menu: back to title"), 0) << tail();

    // Round either side of x = 24, clear of the elder, a blow or a
    // whirlwind at every turn (the first imps wake once she passes x = 24;
    // the golem that would end the run wakes only when she passes x = 40),
    // the potion drunk once she has lost some life, until the heap has been
    // logged at 120 s. Should she fall all the same, the level starts again
    // and the heap counts from there.
    const Point round[] = {{18, -6}, {30, -1}, {29, -7}, {19, -2}};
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

    // On to the gate at (104, 3), into it from the front, until the level
    // is cleared or lost; a blow (every third a whirlwind) whenever she has
    // not got on for a second.
    const Point gate{104, 2.4};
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
