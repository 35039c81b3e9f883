/*
 * Holds button changes between frames: push drops repeats and queues the rest, advance (once a
 * frame) moves queued changes into each entry's shown state and forgets entries with none left,
 * and isDown reads that state or the real one.
 */
#include "vx/system/input_latch.hpp"

uint64_t VxInputLatch::keyOf(Button b) {
    return uint64_t(b.device) << 56 | uint64_t(uint32_t(b.which) & 0xFFFFFFu) << 32 | uint32_t(b.button);
}

void VxInputLatch::push(Button b, bool down) {
    const uint64_t key = keyOf(b);
    auto it = entries.find(key);
    if (it == entries.end()) {
        Entry e;
        // A new entry starts opposite to the change, so its first change is never a repeat.
        e.shown = e.queued = !down;
        it = entries.emplace(key, e).first;
    }
    Entry& e = it->second;
    if (e.queued == down) return;
    if (queue.size() >= CAPACITY) {
        clear();
        return;
    }
    queue.push_back({key, down});
    e.queued = down;
    ++e.pending;
}

void VxInputLatch::advance() {
    for (auto it = entries.begin(); it != entries.end();) {
        it->second.changed = false;
        if (it->second.pending == 0)
            it = entries.erase(it);
        else
            ++it;
    }
    bool released = false;
    while (!queue.empty()) {
        const Change c = queue.front();
        Entry& e = entries[c.key];
        // Stops at a button's second change this frame or at a press following a release.
        if (e.changed || (c.down && released)) break;
        queue.pop_front();
        --e.pending;
        e.shown = c.down;
        e.changed = true;
        released = released || !c.down;
    }
}

bool VxInputLatch::isDown(Button b, bool real) const {
    auto it = entries.find(keyOf(b));
    return it == entries.end() ? real : it->second.shown;
}

void VxInputLatch::clear() {
    queue.clear();
    entries.clear();
}
