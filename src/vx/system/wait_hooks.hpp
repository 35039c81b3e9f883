// Work that must go on while the frame loop runs no frames (a pause, a
// scene being made): the layers above register it here, and the loop runs
// it while it waits, without knowing what it is.
#pragma once

#include <cstdint>
#include <functional>

class VxWaitHook {
public:
    // Registers the work for as long as the hook lives. It must not throw.
    explicit VxWaitHook(std::function<void()> work);
    ~VxWaitHook();
    VxWaitHook(const VxWaitHook&) = delete;
    VxWaitHook& operator=(const VxWaitHook&) = delete;

    // Runs the work of every live hook once, oldest first. A hook released
    // meanwhile is skipped; a call from inside such work does nothing.
    static void runAll();
    // Number of live hooks.
    static size_t count();

private:
    uint64_t id;
};
