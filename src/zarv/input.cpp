/*
 * Reads the mouse with the keyboard, or a joystick, through the installed InputDriver into
 * InputBase's two axes and five buttons on each update call. getAxis and getButton read that
 * snapshot. The mouse casts the pointer onto the aim plane, while the joystick places the aim
 * around its owner. InputList keeps one process-wide mouse and opens each joystick on first
 * request.
 */
#include "zarv/input.hpp"

#include "vx/core/shared_state.hpp"

#include <cmath>
#include <cstring>

Input::~Input() = default;
void Input::update(const Vector3d&, double) {}
Input* Input::assignButtons(const JoystickButtons*, size_t) { return this; }

InputDriver::~InputDriver() = default;
InputDriver::Joystick::~Joystick() = default;

Vector3d InputBase::getAxis(Axes a) const {
    if (a != AXES_ACTION && a != AXES_GUI) return Vector3d();
    return axes[a];
}

bool InputBase::getButton(Buttons b) const {
    if (state == STATES_ACTION) return b >= BUTTONS_ATTACK && b <= BUTTONS_MENU && buttons[b];
    // Outside the action state only OK and cancel answer. OK follows attack; cancel is any other
    // held button while attack is up, so attack held with avoid reads as OK alone.
    if (b == BUTTONS_GUI_OK) return buttons[BUTTONS_ATTACK];
    if (b == BUTTONS_GUI_CANCEL)
        return !buttons[BUTTONS_ATTACK] && (buttons[BUTTONS_SPECIAL] || buttons[BUTTONS_AVOID] ||
                                            buttons[BUTTONS_POTION] || buttons[BUTTONS_MENU]);
    return false;
}

namespace {

const int KEY_SPACE = 32;
const int KEY_C = 99;
const int KEY_H = 104;
const double AIM_Z = 0.7;

// The keyboard with the mouse.
class Mouse : public InputBase {
public:
    void update(const Vector3d&, double) override {
        InputDriver& d = InputDriver_get();
        int W = 0, H = 0;
        d.getScreenSize(&W, &H);
        if (d.isKeyHeld(KEY_C)) d.warpMouse(W / 2, H / 2);
        int xi = 0, yi = 0;
        uint8_t mask = d.getMouseState(&xi, &yi);
        double w = W * 0.5, h = H * 0.5;
        if (h <= 0.0 || w <= 0.0) {
            // No screen to measure against: keep the axes.
        } else if (state == STATES_GUI) {
            // Both axes are divided by half the height. On an 800×600 screen a pointer at (700,
            // 300) reads (1, 0).
            axes[AXES_GUI] = Vector3d((xi - w) / h, (h - yi) / h, 0.99);
        } else {
            double x = clamp((xi - w) / w), y = clamp((h - yi) / h);
            Vector3d a, b;
            d.getRay(x, y, &a, &b);
            double dz = b.z - a.z;
            // A ray nearly parallel to the aim plane, or a NaN difference, aims at (0, 0, AIM_Z).
            if (!(std::fabs(dz) >= 1.0 / 1024.0)) {
                axes[AXES_ACTION] = Vector3d(0.0, 0.0, AIM_Z);
            } else {
                // This t makes t·a.z + (1 − t)·b.z equal AIM_Z, so p lies where the picking ray
                // meets that plane. A non-finite p keeps the previous aim.
                double t = (b.z - AIM_Z) / dz;
                Vector3d p(t * a.x + (1.0 - t) * b.x, t * a.y + (1.0 - t) * b.y, AIM_Z);
                if (std::isfinite(p.x) && std::isfinite(p.y)) axes[AXES_ACTION] = p;
            }
        }
        buttons[BUTTONS_ATTACK] = (mask & 0x01) != 0;
        buttons[BUTTONS_SPECIAL] = (mask & 0x04) != 0;
        // Any mouse bit other than those for attack and special, or any wheel movement this frame,
        // counts as avoid.
        buttons[BUTTONS_AVOID] = (mask & 0xFA) != 0 || d.getWheel() != 0;
        buttons[BUTTONS_POTION] = d.isKeyHeld(KEY_H);
        buttons[BUTTONS_MENU] = d.isKeyHeld(KEY_SPACE);
    }

    void resetPosition() override {
        InputDriver& d = InputDriver_get();
        int W = 0, H = 0;
        d.getScreenSize(&W, &H);
        d.warpMouse(W / 2, H / 2);
    }

    uint32_t getRealButtonState() const override {
        int x, y;
        return InputDriver_get().getMouseState(&x, &y);
    }

private:
    static double clamp(double v) { return v < -1.0 ? -1.0 : v > 1.0 ? 1.0 : v; }
};

class Joystick : public InputBase {
public:
    explicit Joystick(std::shared_ptr<InputDriver::Joystick> j) : joystick(std::move(j)) {
        int n = joystick ? joystick->numButtons() : 0;
        config.resize(size_t(n > 0 ? n : 0));
        // Button b defaults to function b mod JB_TOTAL, so on a twelve-button pad button 11 is
        // also special. A null device gets no buttons.
        for (size_t b = 0; b < config.size(); ++b) config[b] = JoystickButtons(b % JB_TOTAL);
    }

    void update(const Vector3d& ownerPosition, double td) override {
        bool flags[JB_TOTAL] = {};
        if (joystick) {
            for (size_t b = 0; b < config.size(); ++b)
                flags[config[b]] = flags[config[b]] || joystick->getButton(int(b));
        }
        double x = 0.0, y = 0.0;
        if (joystick && joystick->numAxes() >= 2) {
            // With this scale full deflection comes near 1: 32767 gives about 0.99997.
            x = joystick->getAxis(0) * 3.0517578125e-5;
            y = -(joystick->getAxis(1) * 3.0517578125e-5);
            double r2 = x * x + y * y;
            if (r2 > 1.0) {
                double r = std::sqrt(r2);
                x /= r;
                y /= r;
            } else if (r2 > 0.25) {
                // A radius below 0.5 is a dead zone. Between 0.5 and 1 the vector is scaled by 2(r
                // − 0.5), so r = 0.75 becomes 0.375 and r = 1 stays 1.
                double s = 2.0 * (std::sqrt(r2) - 0.5);
                x *= s;
                y *= s;
            } else {
                x = y = 0.0;
            }
        }
        if (flags[JB_LEFT]) x -= 1.0;
        if (flags[JB_RIGHT]) x += 1.0;
        if (flags[JB_DOWN]) y -= 1.0;
        if (flags[JB_UP]) y += 1.0;
        double r2 = x * x + y * y;
        // Digital directions add to the stick, and the sum is brought back inside the unit circle:
        // up with right gives (0.707, 0.707).
        if (r2 > 1.0) {
            double r = std::sqrt(r2);
            x /= r;
            y /= r;
        }
        axes[AXES_GUI] = Vector3d(x, y, 0.0);
        if (state != STATES_GUI) {
            Vector3d& aim = axes[AXES_ACTION];
            // In the GUI state the aim stays put. With snipe held the aim moves td/2 per unit of
            // deflection from where it was. Otherwise it sits up to 2.5 from the owner, and on the
            // owner when the stick is at rest.
            if (flags[JB_SNIPE]) {
                aim.x += x * (td * 0.5);
                aim.y += y * (td * 0.5);
            } else {
                aim.x = ownerPosition.x + x * 2.5;
                aim.y = ownerPosition.y + y * 2.5;
            }
            aim.z = AIM_Z;
        }
        buttons[BUTTONS_ATTACK] = flags[JB_ATTACK];
        buttons[BUTTONS_SPECIAL] = flags[JB_SPECIAL];
        buttons[BUTTONS_AVOID] = flags[JB_AVOID];
        buttons[BUTTONS_POTION] = flags[JB_POTION];
        buttons[BUTTONS_MENU] = flags[JB_MENU];
    }

    bool isJoystick() const override { return true; }

    Input* assignButtons(const JoystickButtons* a, size_t n) override {
        // Only the first min(n, button count) entries are read. The rest, or all of them when a is
        // null, return to their defaults.
        size_t m = n < config.size() ? n : config.size();
        for (size_t i = 0; i < config.size(); ++i) {
            // Read as a plain integer: the table may hold any value.
            int v = -1;
            if (i < m && a) std::memcpy(&v, &a[i], sizeof v);
            // A value that names no function keeps the button's default.
            config[i] = v >= 0 && v < JB_TOTAL ? JoystickButtons(v) : JoystickButtons(i % JB_TOTAL);
        }
        return this;
    }

    uint32_t getRealButtonState() const override {
        uint32_t mask = 0;
        if (!joystick) return 0;
        int n = joystick->numButtons();
        for (int b = 0; b < n; ++b)
            if (joystick->getButton(b)) mask |= uint32_t(1) << (b % 32);
        return mask;
    }

private:
    std::shared_ptr<InputDriver::Joystick> joystick;
    std::vector<JoystickButtons> config;
};

}  // namespace

std::shared_ptr<InputBase> createMouse() { return std::make_shared<Mouse>(); }

int countJoysticks() { return InputDriver_get().countJoysticks(); }

std::shared_ptr<InputBase> createJoystick(int i) {
    // A joystick that cannot be opened reads as one at rest with no buttons.
    return std::make_shared<Joystick>(InputDriver_get().openJoystick(i));
}

InputList::Impl::Impl() : mouse(createMouse()) {
    int n = ::countJoysticks();
    // The slot count is fixed when the shared state is made, and countJoysticks reports that
    // count.
    joysticks.resize(size_t(n > 0 ? n : 0));
    InputDriver_get().enableJoystickEvents();
}

InputList::InputList() : impl(VxSharedState<Impl>::acquire()) {}

std::shared_ptr<InputBase> InputList::getMouse() const { return impl->mouse; }

std::shared_ptr<InputBase> InputList::getJoystickOf(int i) const {
    if (i < 0 || size_t(i) >= impl->joysticks.size()) return nullptr;
    auto& slot = impl->joysticks[size_t(i)];
    // A joystick is opened on first request and then returned as the same object.
    if (!slot) slot = createJoystick(i);
    return slot;
}

int InputList::countJoysticks() const { return int(impl->joysticks.size()); }
