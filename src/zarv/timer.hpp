#pragma once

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
