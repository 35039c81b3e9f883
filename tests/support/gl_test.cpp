#include "support/gl_test.hpp"

#include <gtest/gtest.h>

#include <exception>

#include "support/gl_driver.hpp"
#include "vx/core/resource.hpp"
#include "vx/system/gameloop.hpp"

// Last: Xlib's macros clash with names above.
#include <X11/Xlib.h>

namespace testsupport {

namespace {

std::unique_ptr<VxGameLoop> theLoop;
LoopOptions theOptions;
Display* theDisplay = nullptr;

class SharedLoopEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        if (theOptions.clearCacheAtEnd) VxCache_clear();
        theLoop.reset();
        if (theDisplay) XCloseDisplay(theDisplay);
        theDisplay = nullptr;
    }
};
const auto* env = ::testing::AddGlobalTestEnvironment(new SharedLoopEnvironment);

}  // namespace

std::unique_ptr<VxGameLoop> openLoop() {
    keepGLDriverLoaded();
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
