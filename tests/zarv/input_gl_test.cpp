// The mouse aims through the engine's camera and window (under Xvfb).
#include <gtest/gtest.h>

#include <SDL/SDL.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "support/gl_test.hpp"
#include "vx/system/camera.hpp"
#include "vx/system/gameloop.hpp"
#include "vx/system/screen.hpp"
#include "zarv/input.hpp"

namespace {

// The engine's window size, camera and wheel; the pointer where the test
// puts it.
struct EngineDriver : InputDriver {
    int x = 0, y = 0;
    bool isKeyHeld(int) const override { return false; }
    uint8_t getMouseState(int* px, int* py) const override {
        *px = x;
        *py = y;
        return 0;
    }
    void warpMouse(int, int) override {}
    void getScreenSize(int* w, int* h) const override {
        VxScreen s;
        *w = s.getWidth();
        *h = s.getHeight();
    }
    void getRay(double rx, double ry, Vector3d* a, Vector3d* b) const override {
        VxCamera::Ray r = VxCamera().getRay(rx, ry);
        *a = r.n;
        *b = r.f;
    }
    int getWheel() const override { return VxGameLoop().getWheel(); }
    int countJoysticks() const override { return 0; }
    void enableJoystickEvents() override {}
    std::shared_ptr<Joystick> openJoystick(int) override { return nullptr; }
};

TEST(MouseGl, ScreenCentreAimsWhereTheCameraLooks) {
    testsupport::sharedLoop();
    auto driver = std::make_shared<EngineDriver>();
    InputDriver_set(driver);
    {
        InputList list;
        auto mouse = list.getMouse();
        VxCamera camera;
        const Vector3d target(1.0, 2.0, 0.7);
        camera.lookat(Vector3d(0.0, 0.6, -0.8), 12.0, target);
        camera.updateViewMatrix();

        driver->x = VxScreen().getWidth() / 2;
        driver->y = VxScreen().getHeight() / 2;
        mouse->update(Vector3d(), 1.0);
        Vector3d aim = mouse->getAxis(Input::AXES_ACTION);
        EXPECT_NEAR(aim.x, target.x, 1e-6);
        EXPECT_NEAR(aim.y, target.y, 1e-6);
        EXPECT_EQ(aim.z, 0.7);

        // Further right and up on the screen: right of and beyond the target.
        driver->x = VxScreen().getWidth() - 1;
        driver->y = 0;
        mouse->update(Vector3d(), 1.0);
        aim = mouse->getAxis(Input::AXES_ACTION);
        EXPECT_GT(aim.x, target.x + 1.0);
        EXPECT_GT(aim.y, target.y + 1.0);
        EXPECT_EQ(aim.z, 0.7);
    }
    InputDriver_set(nullptr);
}

// Events as the X server's would come: pushed into SDL's queue between
// two frames. SDL's own button state never sees them, so whatever the
// devices read beyond a frame's latched changes is "released".
void pushButton(int button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.type = e.type;
    e.button.button = Uint8(button);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&e), 0);
}

void pushKey(SDLKey key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.type = e.type;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    ASSERT_EQ(SDL_PushEvent(&e), 0);
}

// Quick clicks and key taps through SDL's own driver: a change between two
// frames reaches the mouse device in the next frame even when the button
// is back up by then, and a release reaches it before a later press.
TEST(MouseGl, ChangesBetweenFramesReachTheMouseOneAFrame) {
    VxGameLoop& loop = testsupport::sharedLoop();
    InputDriver_set(nullptr);
    InputList list;
    std::shared_ptr<InputBase> mouse = list.getMouse();
    mouse->setState(Input::STATES_GUI);
    // The frame's reads after the events: OK, CANCEL.
    auto frame = [&](std::string* seen) {
        loop.enter();
        mouse->update(Vector3d(), 1.0);
        *seen += mouse->getButton(Input::BUTTONS_GUI_OK) ? 'O' : '-';
        *seen += mouse->getButton(Input::BUTTONS_GUI_CANCEL) ? 'C' : '-';
        *seen += ' ';
    };
    loop.enter();  // nothing left from before

    std::string seen;
    pushButton(1, true);
    pushButton(1, false);
    frame(&seen);
    frame(&seen);
    EXPECT_EQ(seen, "O- -- ") << "a click within one frame";

    seen.clear();
    pushButton(1, true);
    frame(&seen);
    pushButton(1, false);
    pushButton(1, true);
    pushButton(1, false);
    frame(&seen);
    frame(&seen);
    frame(&seen);
    EXPECT_EQ(seen, "O- -- O- -- ") << "a second click right after the first";

    seen.clear();
    pushButton(3, true);
    frame(&seen);
    pushButton(3, false);
    pushKey(SDLK_SPACE, true);
    pushKey(SDLK_SPACE, false);
    frame(&seen);
    frame(&seen);
    frame(&seen);
    EXPECT_EQ(seen, "-C -- -C -- ") << "the space bar tapped as the right button comes up";
    InputDriver_set(nullptr);
}

}  // namespace
