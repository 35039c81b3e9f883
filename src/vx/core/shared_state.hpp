// One engine state shared by every handle onto it: the first handle that
// acquires it creates it, the last one that lets go destroys it.
#pragma once

#include <memory>
#include <utility>

// T is the shared state (a handle class's Impl). The one slot per T lives
// here, so every handle class spells the idea the same way.
template <class T>
class VxSharedState {
public:
    // The live state, or a new one made from `args` when none lives.
    // Creation errors propagate and leave no state behind.
    template <class... Args>
    static std::shared_ptr<T> acquire(Args&&... args) {
        std::shared_ptr<T> state = slot().lock();
        if (!state) {
            state = std::make_shared<T>(std::forward<Args>(args)...);
            slot() = state;
        }
        return state;
    }

    // The live state, or null when no handle holds one. Never creates it.
    static std::shared_ptr<T> current() { return slot().lock(); }

private:
    static std::weak_ptr<T>& slot() {
        static std::weak_ptr<T> state;
        return state;
    }
};
