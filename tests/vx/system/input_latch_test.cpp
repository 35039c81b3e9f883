// The input latch: changes between two frames handed out one a frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vx/system/input_latch.hpp"

namespace {

const VxInputLatch::Button LEFT{VxInputLatch::MOUSE, 0, 1};
const VxInputLatch::Button RIGHT{VxInputLatch::MOUSE, 0, 3};
const VxInputLatch::Button SPACE{VxInputLatch::KEY, 0, 32};
const VxInputLatch::Button PAD{VxInputLatch::JOYSTICK, 1, 0};

struct Event {
    VxInputLatch::Button button;
    bool down;
};

// One frame: the events drained in it and what the buttons then read
// (their real state after the events, and the expected reads).
struct Frame {
    // The events are pushed in order before one advance.
    std::vector<Event> events;
    // The real* values are passed to isDown as the device's actual state, and left, right and
    // space are the expected reads.
    bool realLeft, realRight, realSpace;
    bool left, right, space;
};

struct Case {
    const char* name;
    std::vector<Frame> frames;
};

TEST(InputLatch, HandsOutOneChangeAFrame) {
    // Example, "a double click in one frame": reads go press, release, press, release, release
    // over five frames, even though the real state after the first frame is always up.
    const Case cases[] = {
        {"a press held over frames reads at once",
         {{{{LEFT, true}}, true, false, false, true, false, false}, {{}, true, false, false, true, false, false}}},
        {"a press and release in one frame read as a press, then a release",
         {{{{LEFT, true}, {LEFT, false}}, false, false, false, true, false, false},
          {{}, false, false, false, false, false, false}}},
        {"a release and press in one frame read as a release, then a press",
         {{{{LEFT, true}}, true, false, false, true, false, false},
          {{{LEFT, false}, {LEFT, true}}, true, false, false, false, false, false},
          {{}, true, false, false, true, false, false},
          {{}, true, false, false, true, false, false}}},
        {"a double click in one frame gives two presses",
         {{{{LEFT, true}, {LEFT, false}, {LEFT, true}, {LEFT, false}}, false, false, false, true, false, false},
          {{}, false, false, false, false, false, false},
          {{}, false, false, false, true, false, false},
          {{}, false, false, false, false, false, false},
          {{}, false, false, false, false, false, false}}},
        {"a press of another button after a release waits a frame",
         {{{{RIGHT, true}}, false, true, false, false, true, false},
          {{{RIGHT, false}, {SPACE, true}}, false, false, true, false, false, false},
          {{}, false, false, true, false, false, true}}},
        {"presses of two buttons in one frame read together",
         {{{{LEFT, true}, {SPACE, true}}, true, false, true, true, false, true}}},
        {"a repeated press changes nothing",
         {{{{LEFT, true}, {LEFT, true}}, true, false, false, true, false, false},
          {{}, true, false, false, true, false, false}}},
        {"a release never latched reads as released",
         {{{{LEFT, false}}, false, false, false, false, false, false}}},
    };
    for (const Case& c : cases) {
        VxInputLatch latch;
        int n = 0;
        for (const Frame& f : c.frames) {
            for (const Event& e : f.events) latch.push(e.button, e.down);
            // One advance per frame; each read comes after it.
            latch.advance();
            const std::string where = std::string(c.name) + ", frame " + std::to_string(n++);
            EXPECT_EQ(latch.isDown(LEFT, f.realLeft), f.left) << where;
            EXPECT_EQ(latch.isDown(RIGHT, f.realRight), f.right) << where;
            EXPECT_EQ(latch.isDown(SPACE, f.realSpace), f.space) << where;
        }
    }
}

// A press and a release in one frame read as down after one advance, even though the real state is
// up. A different joystick index and a mouse button with the same code read as up.
TEST(InputLatch, JoysticksAreApartAndClearReadsTheRealState) {
    VxInputLatch latch;
    latch.push(PAD, true);
    latch.push(PAD, false);
    latch.advance();
    EXPECT_TRUE(latch.isDown(PAD, false));
    EXPECT_FALSE(latch.isDown({VxInputLatch::JOYSTICK, 0, 0}, false)) << "another joystick's button";
    EXPECT_FALSE(latch.isDown({VxInputLatch::MOUSE, 0, 0}, false));
    // After clear, nothing is latched any more, so the reads follow the real state that is passed
    // in.
    latch.clear();
    EXPECT_FALSE(latch.isDown(PAD, false));
    EXPECT_TRUE(latch.isDown(PAD, true));
}

TEST(InputLatch, AFloodOfChangesIsBounded) {
    VxInputLatch latch;
    // The pushes alternate press and release; the last, at i = 4*CAPACITY - 1, is odd and so a
    // release.
    for (size_t i = 0; i < VxInputLatch::CAPACITY * 4; ++i) latch.push(LEFT, i % 2 == 0);
    latch.advance();
    // Whatever was kept, the latch hands it out within its capacity.
    int frames = 0;
    // After CAPACITY + 2 more frames, the reads must follow the real state passed in, which shows
    // nothing is left queued.
    while (frames < int(VxInputLatch::CAPACITY) + 2) {
        latch.advance();
        ++frames;
    }
    EXPECT_FALSE(latch.isDown(LEFT, false));
    EXPECT_TRUE(latch.isDown(LEFT, true));
}

}  // namespace
