// The mouse aims through the engine's camera and window (under Xvfb).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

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

}  // namespace
