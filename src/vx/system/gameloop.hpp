#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "vx/math/vector.hpp"
#include "vx/system/frame_clock.hpp"
#include "vx/system/input_latch.hpp"
#include "vx/system/render_list.hpp"

// The frame driver: a handle onto the one loop state. The first handle
// opens the window and sets up OpenGL; the last one shuts them down.
//
// One frame: enter(); update with getFrameSinceLastFrame();
// clearRendererList(); push() per visible drawable; leave().
class VxGameLoop {
public:
    using Renderer = VxRenderer;
    class Impl;

    // Attaches to the live state or creates it; creation errors propagate
    // (std::out_of_range from the window or "your OpenGL driver is too old!").
    VxGameLoop();
    // A handle onto the running loop, or none when no loop lives. Never
    // creates one: for calls that only act on a running loop.
    static std::optional<VxGameLoop> current();

    // Event pump: quit, Esc, 'p' pause ('s' screenshot while paused), wheel,
    // and the button and key changes since the last frame (getInputLatch).
    // The pause draws the frame once and keeps it: the window shows it with
    // "Paused" over it (again whenever it is uncovered), and screenshots
    // save the frame alone; the waiting work (VxWaitHook) runs meanwhile.
    void enter();
    // Queues the renderer for this frame in the layer; a layer outside 0..4
    // is ignored.
    void push(const Vector3d& position, VxGLLayer type, const std::shared_ptr<Renderer>& renderer);
    void clearRendererList();
    // Clears, draws the five layers, reports the first OpenGL error, paces,
    // swaps and steps the logic clock.
    void leave();
    void quit();
    bool ends() const;
    // Outside the frames (a screen the start-up shows): looks at the
    // window's events for up to ms and answers whether the player pressed
    // a key or a mouse button meanwhile. The window's close, Esc and a
    // termination request end the loop (ends()) and answer true at once;
    // an uncovered window is drawn again by redraw (when given).
    bool waitForPress(uint32_t ms, const std::function<void()>& redraw);
    double getFrameSinceLastFrame() const;
    uint32_t getTicks() const;
    int getWheel() const;
    // Button and key state for this frame's reads: a press and release
    // between two frames reads as pressed in one frame, released in the next.
    const VxInputLatch& getInputLatch() const;
    void delay(uint32_t ms);

    // Tests replace the clock; null restores SDL's. Takes effect at once.
    static void setTickSource(VxTickSource* source);

private:
    explicit VxGameLoop(std::shared_ptr<Impl> live);

    std::shared_ptr<Impl> impl;
};
