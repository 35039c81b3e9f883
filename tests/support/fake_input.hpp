// Input devices driven by the tests: keyboard, mouse and joysticks without
// hardware.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "zarv/input.hpp"

namespace testsupport {

// Tests set the axis count, axis values and pressed buttons directly; reading past the four stored
// axes or the button list gives 0 or false.
struct FakeJoystick : InputDriver::Joystick {
    int axes = 2;
    int16_t axis[4] = {0, 0, 0, 0};
    std::vector<bool> pressed;
    int numAxes() const override { return axes; }
    int16_t getAxis(int i) const override { return i >= 0 && i < 4 ? axis[i] : 0; }
    int numButtons() const override { return int(pressed.size()); }
    bool getButton(int i) const override { return i >= 0 && size_t(i) < pressed.size() && pressed[size_t(i)]; }
};

// Each query reports the fields as the test last set them. warpMouse moves the reported cursor and
// counts its calls in warps.
struct FakeDriver : InputDriver {
    std::map<int, bool> keys;
    int mx = 0, my = 0;
    uint8_t mask = 0;
    int W = 640, H = 480;
    Vector3d rayA, rayB;
    // Stay at -9 until getRay is first asked about a point.
    double lastRayX = -9, lastRayY = -9;
    int wheel = 0;
    int warps = 0;
    std::vector<std::shared_ptr<FakeJoystick>> joysticks;
    bool eventsOn = false;

    bool isKeyHeld(int k) const override {
        auto it = keys.find(k);
        return it != keys.end() && it->second;
    }
    // Both pointers are written unconditionally, so they must not be null.
    uint8_t getMouseState(int* x, int* y) const override {
        *x = mx;
        *y = my;
        return mask;
    }
    void warpMouse(int x, int y) override {
        mx = x;
        my = y;
        ++warps;
    }
    void getScreenSize(int* w, int* h) const override {
        *w = W;
        *h = H;
    }
    void getRay(double x, double y, Vector3d* a, Vector3d* b) const override {
        // getRay is const in the interface, so the cast is what lets the last point asked about be
        // recorded.
        const_cast<FakeDriver*>(this)->lastRayX = x;
        const_cast<FakeDriver*>(this)->lastRayY = y;
        *a = rayA;
        *b = rayB;
    }
    int getWheel() const override { return wheel; }
    int countJoysticks() const override { return int(joysticks.size()); }
    void enableJoystickEvents() override { eventsOn = true; }
    // Returns the same shared object the test holds, so changes the test makes later show through;
    // an index outside the list gives nullptr.
    std::shared_ptr<Joystick> openJoystick(int i) override {
        if (i < 0 || size_t(i) >= joysticks.size()) return nullptr;
        return joysticks[size_t(i)];
    }

    // A new joystick with that many buttons, all up.
    std::shared_ptr<FakeJoystick> addJoystick(int buttons) {
        auto j = std::make_shared<FakeJoystick>();
        j->pressed.assign(size_t(buttons), false);
        joysticks.push_back(j);
        return j;
    }
};

}  // namespace testsupport
