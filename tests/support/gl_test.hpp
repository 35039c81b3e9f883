// Shared set-up of tests that draw in a real window (Xvfb, Mesa's software
// renderer). SDL 1.2 has one window per process, so a test program opens
// one game loop (or one plain window) and keeps it for all its tests.
#pragma once

#include <GL/gl.h>
#include <SDL/SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "vx/system/frame_clock.hpp"

class VxGameLoop;

namespace testsupport {

// How the shared game loop is kept.
struct LoopOptions {
    // A loop that a test ended (quit) is replaced by a new one.
    bool restartAfterQuit = false;
    // Holds an X connection of our own from before the first window until
    // the end, so closing a window never leaves the server without clients
    // (which makes it reset and refuse the next connection for a moment).
    bool holdDisplay = false;
    // Empties the resource cache before the loop closes at the end.
    bool clearCacheAtEnd = false;
};

// The test program's game loop: opened on first use and closed by a
// GoogleTest environment when the tests end.
VxGameLoop& sharedLoop(const LoopOptions& options = LoopOptions());
// The shared loop as it is (ended or not); nullptr before it opens.
VxGameLoop* currentLoop();

// A clock that stands still at `ticks` (set it with
// VxGameLoop::setTickSource); waiting takes no time.
struct FixedTicks : VxTickSource {
    uint32_t getTicks() override { return ticks; }
    void delay(uint32_t) override {}
    uint32_t ticks = 0;
};

// A new game loop of its own, for tests that open one per test. Retries
// (bounded) while the display refuses a connection.
std::unique_ptr<VxGameLoop> openLoop();

// Waits a moment before the next try while the display refuses a
// connection; throws what `error` says once the tries are used up.
inline void retryDisplay(int tries, const std::string& error) {
    if (tries >= 20) throw std::runtime_error(error);
    SDL_Delay(250);
}

// A plain SDL window with an OpenGL context, for tests that avoid the game
// loop. Stays open until SDL_Quit.
inline void openPlainWindow(int width, int height) {
    for (int tries = 0; SDL_Init(SDL_INIT_VIDEO) != 0; ++tries) {
        retryDisplay(tries, std::string("SDL_Init: ") + SDL_GetError());
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (!SDL_SetVideoMode(width, height, 0, SDL_OPENGL)) {
        std::string e = SDL_GetError();
        SDL_Quit();
        throw std::runtime_error("SDL_SetVideoMode: " + e);
    }
}

// A flat drawing state: identity projection and model-view (the viewport
// spans -1..1), no depth test, culling, lighting, blending or texturing;
// the colour buffer cleared to black.
inline void resetFlatGL() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glBlendFunc(GL_ONE, GL_ZERO);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

// The RGBA pixel at window pixel (x, y), once drawing has finished.
inline std::array<uint8_t, 4> readPixel(int x, int y) {
    glFinish();
    std::array<uint8_t, 4> p{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
}

// Asks the X server to keep the window's pixels where other windows (tests
// running beside this one) cover it. Call it before drawing what
// readShownWindow is to see.
void keepWindowPixels();
// What the window shows now (after a swap): its pixels as the X server holds
// them, RGB, bottom row first as OpenGL reads back. Front-buffer reads of the
// software renderer do not see swaps, so this asks the server.
std::vector<uint8_t> readShownWindow();

// The RGBA pixel under the point (x, y) in -1..1 of the viewport.
inline std::array<uint8_t, 4> pixelAt(double x, double y) {
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    return readPixel(vp[0] + int((x + 1) * 0.5 * vp[2]), vp[1] + int((y + 1) * 0.5 * vp[3]));
}

}  // namespace testsupport
