// Opening the window with the saved settings (run under Xvfb, 1024 x 768).
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>

#include "vx/system/camera.hpp"
#include "vx/system/screen.hpp"

// Each request must end in a 640 x 480 window that can draw: full screen larger than the 1024 x
// 768 display, a window far too wide, and the largest 16-bit size.
TEST(ScreenModeGL, ModesThatCannotOpenFallBackTo640x480Windowed) {
    struct Case {
        VxScreen::Settings s;
        const char* message;
    } cases[] = {
        {{4000, 3000, true}, "VxScreen: couldn't open 4000x3000 full screen ("},
        {{40000, 100, false}, "VxScreen: couldn't open 40000x100 ("},
        // Fails after X made a window that size: the retry must not inherit it.
        {{65535, 65535, false}, "VxScreen: couldn't open 65535x65535 ("},
    };
    for (const Case& c : cases) {
        // The request goes in through the static settings, which VxScreen reads when it is
        // constructed.
        VxScreen::settings = c.s;
        ::testing::internal::CaptureStderr();
        {
            // The block destroys the screen before the captured text is read, so each case opens
            // and closes its own window.
            VxScreen screen;
            EXPECT_EQ(screen.getWidth(), 640);
            EXPECT_EQ(screen.getHeight(), 480);
            EXPECT_DOUBLE_EQ(screen.getAspect(), 4.0 / 3.0);
            // The fallback window really draws.
            screen.clear();
            screen.swap();
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
        std::string err = ::testing::internal::GetCapturedStderr();
        // Position 0 means the message must begin the captured output. The open parenthesis comes
        // before the reason, which ends with "); using 640x480 windowed".
        EXPECT_EQ(err.find(c.message), 0u) << err;
        EXPECT_NE(err.find("); using 640x480 windowed\n"), std::string::npos) << err;
        // After a fallback, the saved settings become the default, the mode that opened.
        EXPECT_TRUE(VxScreen::settings == VxScreen::Settings()) << "the working mode is kept";
    }
}

TEST(ScreenModeGL, ZeroSizeOpensTheDesktopSize) {
    VxScreen::settings = VxScreen::Settings();
    // A size of 0 by 0 asks for the desktop size, which is 1024 x 768 under Xvfb. The camera's
    // aspect must follow the screen's.
    VxScreen::settings.width = 0;
    VxScreen::settings.height = 0;
    VxScreen screen;
    EXPECT_EQ(screen.getWidth(), 1024);
    EXPECT_EQ(screen.getHeight(), 768);
    EXPECT_DOUBLE_EQ(screen.getAspect(), 1024.0 / 768.0);
    EXPECT_DOUBLE_EQ(VxCamera().getAspect(), 1024.0 / 768.0);
    EXPECT_EQ(VxScreen::settings.width, 0) << "a working request is left as it is";
}
