// The shared window of drawing tests and its read-back.
#include "support/gl_test.hpp"

#include <gtest/gtest.h>

#include <exception>

#include "vx/core/resource.hpp"
#include "vx/system/gameloop.hpp"

// Last: Xlib's macros clash with names above.
#include <SDL/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testsupport {

namespace {

// theOptions holds the options of the last sharedLoop call and is read at teardown; theDisplay is
// the extra X connection held for holdDisplay.
std::unique_ptr<VxGameLoop> theLoop;
LoopOptions theOptions;
Display* theDisplay = nullptr;

class SharedLoopEnvironment : public ::testing::Environment {
public:
    // The cache is emptied while the loop still lives, then the loop is closed, and the held
    // display is closed last, so the server keeps a client until the window is gone.
    void TearDown() override {
        if (theOptions.clearCacheAtEnd) VxCache_clear();
        theLoop.reset();
        if (theDisplay) XCloseDisplay(theDisplay);
        theDisplay = nullptr;
    }
};
// Registered during static initialisation, so GoogleTest runs this teardown after all tests; the
// pointer itself is not used.
const auto* env = ::testing::AddGlobalTestEnvironment(new SharedLoopEnvironment);

}  // namespace

std::unique_ptr<VxGameLoop> openLoop() {
    // Each failed construction shuts SDL down before retryDisplay waits; after 20 failed tries it
    // throws with the loop's message.
    for (int tries = 0;; ++tries) {
        try {
            return std::unique_ptr<VxGameLoop>(new VxGameLoop);
        } catch (const std::exception& e) {
            SDL_Quit();
            retryDisplay(tries, std::string("VxGameLoop: ") + e.what());
        }
    }
}

VxGameLoop* currentLoop() { return theLoop.get(); }

namespace {

// The position of a mask's lowest set bit.
int shiftOf(unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

// Scales a masked field to 0..255. With mask 0xF800 the field maximum is 31, so 31 gives 255 and
// 16 gives 16*255/31 = 131.
uint8_t channel(unsigned long pixel, unsigned long mask) {
    if (!mask) return 0;
    const unsigned long max = mask >> shiftOf(mask);
    return uint8_t(((pixel & mask) >> shiftOf(mask)) * 255 / max);
}

bool windowInfo(SDL_SysWMinfo& info) {
    SDL_VERSION(&info.version);
    return SDL_GetWMInfo(&info) == 1;
}

}  // namespace

// The X calls run under SDL's display lock, and XSync waits until the server holds the new
// attribute before drawing starts.
void keepWindowPixels() {
    SDL_SysWMinfo info;
    if (!windowInfo(info)) return;
    info.info.x11.lock_func();
    XSetWindowAttributes a;
    a.backing_store = Always;
    XChangeWindowAttributes(info.info.x11.display, info.info.x11.window, CWBackingStore, &a);
    XSync(info.info.x11.display, False);
    info.info.x11.unlock_func();
}

std::vector<uint8_t> readShownWindow() {
    glFinish();
    SDL_Surface* surface = SDL_GetVideoSurface();
    SDL_SysWMinfo info;
    if (!surface || !windowInfo(info)) return {};
    const int w = surface->w, h = surface->h;
    info.info.x11.lock_func();
    Display* d = info.info.x11.display;
    XSync(d, False);
    // XSync first makes the server process earlier requests; the lock covers only the server
    // calls, and the image is converted after unlocking.
    XImage* im = XGetImage(d, info.info.x11.window, 0, 0, unsigned(w), unsigned(h), AllPlanes,
                           ZPixmap);
    info.info.x11.unlock_func();
    if (!im) return {};
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Reading row h-1-y makes row 0 of the result the window's bottom row, as glReadPixels
            // would give.
            const unsigned long p = XGetPixel(im, x, h - 1 - y);
            uint8_t* out = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
            out[0] = channel(p, im->red_mask);
            out[1] = channel(p, im->green_mask);
            out[2] = channel(p, im->blue_mask);
        }
    }
    XDestroyImage(im);
    return rgb;
}

// The options are replaced on every call, so the last caller's clearCacheAtEnd decides at
// teardown. A display opened for holdDisplay stays open even when later calls leave it out. The
// loop is replaced only when none exists or, under restartAfterQuit, when it has ended.
VxGameLoop& sharedLoop(const LoopOptions& options) {
    theOptions = options;
    if (options.holdDisplay && !theDisplay) theDisplay = XOpenDisplay(nullptr);
    if (!theLoop || (options.restartAfterQuit && theLoop->ends())) {
        theLoop.reset();  // shuts SDL down before the next window opens
        theLoop = openLoop();
    }
    return *theLoop;
}

}  // namespace testsupport
