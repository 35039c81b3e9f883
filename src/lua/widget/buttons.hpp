// Menu buttons that act only in the update in which they go down.
#pragma once

#include <algorithm>

// The last seen state of N buttons.
template <int N>
struct PushedButtons {
    // Every button counts as held: one already down must be released and
    // pressed again before it acts.
    void initialize() { std::fill(items, items + N, true); }
    // Whether `now` is down and was up at the last look; remembers it.
    bool isPushed(int name, bool now) {
        const bool pushed = now && !items[name];
        items[name] = now;
        return pushed;
    }
    bool items[N];
};
