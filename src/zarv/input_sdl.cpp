#include <SDL/SDL.h>

#include "vx/system/camera.hpp"
#include "vx/system/gameloop.hpp"
#include "vx/system/screen.hpp"
#include "zarv/input.hpp"

namespace {

class SdlJoystick : public InputDriver::Joystick {
public:
    explicit SdlJoystick(SDL_Joystick* j) : joystick(j) {}
    ~SdlJoystick() override { SDL_JoystickClose(joystick); }
    int numAxes() const override { return SDL_JoystickNumAxes(joystick); }
    int16_t getAxis(int i) const override { return SDL_JoystickGetAxis(joystick, i); }
    int numButtons() const override { return SDL_JoystickNumButtons(joystick); }
    bool getButton(int i) const override { return SDL_JoystickGetButton(joystick, i) != 0; }

private:
    SDL_Joystick* joystick;
};

class SdlDriver : public InputDriver {
public:
    bool isKeyHeld(int key) const override {
        int n = 0;
        Uint8* keys = SDL_GetKeyState(&n);
        return keys && key >= 0 && key < n && keys[key] != 0;
    }
    uint8_t getMouseState(int* x, int* y) const override { return SDL_GetMouseState(x, y); }
    void warpMouse(int x, int y) override {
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
    if (!d) d = std::make_shared<SdlDriver>();
    return *d;
}

void InputDriver_set(std::shared_ptr<InputDriver> driver) { driverSlot() = std::move(driver); }
