// Button and key changes that arrive between two frames, handed out one
// change a frame so that a press and release within one frame still read
// as a press.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>

// Devices read button state once a frame. The latch keeps the presses and
// releases the event queue held since the last frame and replays them in
// order: a button changes at most once a frame, and a press never comes in
// the same frame as an earlier release (of any button), so buttons that
// are read together (two buttons meaning "back") still see the release
// before the press. A button with nothing latched reads its real state.
class VxInputLatch {
public:
    enum Device : uint8_t { MOUSE = 0, KEY = 1, JOYSTICK = 2 };
    struct Button {
        Device device;
        int which;   // the joystick's index; 0 for the mouse and the keyboard
        int button;  // the mouse button (1..), the key symbol or the joystick button
    };

    // A change seen in the event queue; one that repeats the last latched
    // state of its button is dropped.
    void push(Button b, bool down);
    // Starts a frame: hands out the next changes.
    void advance();
    // The state to read this frame: the latched one, or `real`.
    bool isDown(Button b, bool real) const;
    // Forgets everything: every button reads its real state.
    void clear();

    // At most this many changes wait; more clear the latch.
    static const size_t CAPACITY = 64;

private:
    struct Change {
        uint64_t key;
        bool down;
    };
    struct Entry {
        bool shown = false;   // the state read this frame
        bool queued = false;  // the last state latched
        int pending = 0;      // changes still waiting
        bool changed = false; // changed in this frame
    };
    static uint64_t keyOf(Button b);

    std::deque<Change> queue;
    std::unordered_map<uint64_t, Entry> entries;
};
