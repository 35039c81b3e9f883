/*
 * Supplies the SDL input driver that the rest of the program reaches through InputDriver_get,
 * which creates it on first use; InputDriver_set puts another driver in its place. Key,
 * mouse-button and joystick-button reads pass through latched, so a press or release that came and
 * went between frames still counts. Joystick calls first check that SDL's joystick subsystem was
 * initialised and report none otherwise.
 */
#include <SDL/SDL.h>

#include "vx/system/camera.hpp"
#include "vx/system/gameloop.hpp"
#include "vx/system/screen.hpp"
#include "zarv/input.hpp"

namespace {

// The state a device reads this frame: a press or release the event queue
// held since the last frame counts even when the button is back as it was.
bool latched(VxInputLatch::Device device, int which, int button, bool real) {
    // With no current game loop, the live SDL state is returned as it is.
    const std::optional<VxGameLoop> loop = VxGameLoop::current();
    return loop ? loop->getInputLatch().isDown({device, which, button}, real) : real;
}

class SdlJoystick : public InputDriver::Joystick {
public:
    explicit SdlJoystick(SDL_Joystick* j) : joystick(j) {}
    // The wrapper owns the handle: the last shared_ptr from openJoystick closes the device.
    ~SdlJoystick() override { SDL_JoystickClose(joystick); }
    int numAxes() const override { return SDL_JoystickNumAxes(joystick); }
    int16_t getAxis(int i) const override { return SDL_JoystickGetAxis(joystick, i); }
    int numButtons() const override { return SDL_JoystickNumButtons(joystick); }
    bool getButton(int i) const override {
        // The latch is keyed by the joystick's SDL index, so each device is latched on its own.
        return latched(VxInputLatch::JOYSTICK, SDL_JoystickIndex(joystick), i,
                       SDL_JoystickGetButton(joystick, i) != 0);
    }

private:
    SDL_Joystick* joystick;
};

class SdlDriver : public InputDriver {
public:
    bool isKeyHeld(int key) const override {
        int n = 0;
        Uint8* keys = SDL_GetKeyState(&n);
        // A null key array, or a key outside its n entries, reads as not held before the latch is
        // asked.
        return latched(VxInputLatch::KEY, 0, key, keys && key >= 0 && key < n && keys[key] != 0);
    }
    uint8_t getMouseState(int* x, int* y) const override {
        const uint8_t real = SDL_GetMouseState(x, y);
        uint8_t mask = 0;
        // Buttons 1 to 8 map to bits 0 to 7 (button 3 is bit 0x04); the mask is rebuilt from the
        // latched states, not copied from SDL's.
        for (int b = 1; b <= 8; ++b) {
            const uint8_t bit = uint8_t(1u << (b - 1));
            if (latched(VxInputLatch::MOUSE, 0, b, (real & bit) != 0)) mask |= bit;
        }
        return mask;
    }
    void warpMouse(int x, int y) override {
        // The pointer is warped only while a video surface exists.
        if (SDL_GetVideoSurface()) SDL_WarpMouse(Uint16(x), Uint16(y));
    }
    void getScreenSize(int* w, int* h) const override {
        VxScreen screen;
        *w = screen.getWidth();
        *h = screen.getHeight();
    }
    void getRay(double x, double y, Vector3d* a, Vector3d* b) const override {
        VxCamera::Ray ray = VxCamera().getRay(x, y);
        *a = ray.n;
        *b = ray.f;
    }
    int getWheel() const override { return VxGameLoop().getWheel(); }
    int countJoysticks() const override {
        return SDL_WasInit(SDL_INIT_JOYSTICK) ? SDL_NumJoysticks() : 0;
    }
    void enableJoystickEvents() override {
        if (SDL_WasInit(SDL_INIT_JOYSTICK)) SDL_JoystickEventState(SDL_ENABLE);
    }
    std::shared_ptr<Joystick> openJoystick(int i) override {
        if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return nullptr;
        SDL_Joystick* j = SDL_JoystickOpen(i);
        // An index that SDL cannot open gives null, as an uninitialised subsystem does.
        if (!j) return nullptr;
        return std::make_shared<SdlJoystick>(j);
    }
};

std::shared_ptr<InputDriver>& driverSlot() {
    static std::shared_ptr<InputDriver> driver;
    return driver;
}

}  // namespace

InputDriver& InputDriver_get() {
    auto& d = driverSlot();
    // Also after InputDriver_set(nullptr), the next call builds a fresh SDL driver.
    if (!d) d = std::make_shared<SdlDriver>();
    return *d;
}

void InputDriver_set(std::shared_ptr<InputDriver> driver) { driverSlot() = std::move(driver); }
