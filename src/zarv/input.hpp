#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "vx/math/vector.hpp"

// The controller interface read by characters, menus and the cursor.
class Input {
public:
    enum Buttons {
        BUTTONS_ATTACK = 0,
        BUTTONS_SPECIAL = 1,
        BUTTONS_AVOID = 2,
        BUTTONS_POTION = 3,
        BUTTONS_MENU = 4,
        BUTTONS_GUI_OK = 5,
        BUTTONS_GUI_CANCEL = 6,
    };
    enum Axes { AXES_ACTION = 0, AXES_GUI = 1, AXES_TOTAL = 2 };
    enum States { STATES_ACTION = 0, STATES_SEMIGUI = 1, STATES_GUI = 2 };
    // What a physical joystick button does (the values the settings file stores).
    enum JoystickButtons {
        JB_ATTACK = 0,
        JB_SPECIAL = 1,
        JB_AVOID = 2,
        JB_POTION = 3,
        JB_MENU = 4,
        JB_SNIPE = 5,
        JB_UP = 6,
        JB_DOWN = 7,
        JB_LEFT = 8,
        JB_RIGHT = 9,
        JB_TOTAL = 10,
    };

    Input() = default;
    virtual ~Input();

    virtual void setAxis(Axes, Vector3d) {}
    virtual void setButton(Buttons, bool) {}
    virtual void update(const Vector3d& ownerPosition, double td);
    virtual Vector3d getAxis(Axes) const { return Vector3d(); }
    virtual bool getButton(Buttons) const { return false; }
    virtual bool isJoystick() const { return false; }
    virtual Input* assignButtons(const JoystickButtons* a, size_t n);
    virtual void resetPosition() {}
    virtual uint32_t getRealButtonState() const { return 0; }

    Input* setState(States s) {
        state = s;
        return this;
    }
    States getState() const { return state; }

    States state = STATES_ACTION;
};

// Axes and five stored buttons; the GUI buttons are derived from them.
class InputBase : public Input {
public:
    Vector3d getAxis(Axes a) const override;
    bool getButton(Buttons b) const override;

    Vector3d axes[AXES_TOTAL];
    bool buttons[5] = {false, false, false, false, false};
};

// The state the built-in devices sample. The SDL driver is the default; tests
// install one of their own to drive the devices without hardware.
class InputDriver {
public:
    // One opened joystick; closed when released.
    class Joystick {
    public:
        virtual ~Joystick();
        virtual int numAxes() const = 0;
        virtual int16_t getAxis(int i) const = 0;
        virtual int numButtons() const = 0;
        virtual bool getButton(int i) const = 0;
    };

    virtual ~InputDriver();
    virtual bool isKeyHeld(int sdlKey) const = 0;
    // The pointer position and SDL's button mask.
    virtual uint8_t getMouseState(int* x, int* y) const = 0;
    virtual void warpMouse(int x, int y) = 0;
    virtual void getScreenSize(int* w, int* h) const = 0;
    // The camera's picking ray through the screen point (x, y in -1..1, y up).
    virtual void getRay(double x, double y, Vector3d* a, Vector3d* b) const = 0;
    // The game loop's wheel value of this frame.
    virtual int getWheel() const = 0;
    virtual int countJoysticks() const = 0;
    virtual void enableJoystickEvents() = 0;
    // Null when the joystick cannot be opened.
    virtual std::shared_ptr<Joystick> openJoystick(int i) = 0;
};

InputDriver& InputDriver_get();
// Replaces the driver (null restores SDL's). Devices made afterwards use it.
void InputDriver_set(std::shared_ptr<InputDriver> driver);

std::shared_ptr<InputBase> createMouse();
int countJoysticks();
std::shared_ptr<InputBase> createJoystick(int i);

// The process-wide list of the built-in devices.
class InputList {
public:
    // The mouse and one slot per joystick the driver counts (opened on
    // first use).
    struct Impl {
        Impl();
        std::shared_ptr<InputBase> mouse;
        std::vector<std::shared_ptr<InputBase>> joysticks;
    };

    InputList();
    std::shared_ptr<InputBase> getMouse() const;
    // i must be below countJoysticks().
    std::shared_ptr<InputBase> getJoystickOf(int i) const;
    int countJoysticks() const;

private:
    std::shared_ptr<Impl> impl;
};
