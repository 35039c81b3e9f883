#pragma once

#include <cmath>
#include <cstdint>

// The animation clock of a node: the animation to start at the next update,
// the one playing and the one played before.
struct Timer {
    enum Event : int32_t { NONE = 0, LOOP = 1, CHANGE = 2 };

    struct Item {
        double time = 0.0;  // frames into the animation
        int32_t index = 0;  // animation index, from 0
        Event event = NONE;
    };

    Item next, current, previous;

    // Starts animation `index` at `time` on the next update.
    Timer& set(int index, double time) {
        next.time = time;
        next.index = index;
        next.event = CHANGE;
        return *this;
    }

    // Advances the pending step by td frames in an animation `length` frames
    // long, wrapping with LOOP at the end. Nothing happens while a change or
    // a wrap is already pending. A length that is not above 0 (a one-frame
    // animation has none) wraps at once to time 0.
    Timer& addTime(double td, double length) {
        if (next.event != NONE) return *this;
        const double t = current.time + td;
        if (!(length > 0.0)) {
            next.time = 0.0;
            next.event = LOOP;
        } else if (t >= length) {
            next.time = std::fmod(t, length);
            next.event = LOOP;
        } else {
            next.time = t;
        }
        return *this;
    }

    Timer& apply() {
        previous = current;
        current = next;
        next.event = NONE;
        return *this;
    }

    const Item& getNext() const { return next; }
    const Item& getCurrent() const { return current; }
    const Item& getPrevious() const { return previous; }
};
