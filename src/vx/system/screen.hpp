#pragma once

#include <cstdint>
#include <memory>

#include "vx/math/vector.hpp"
#include "vx/system/camera.hpp"
#include "vx/video/color.hpp"

// The one window with its OpenGL context: a handle onto a shared state.
// The first handle opens it (and SDL), the last one shuts both down.
class VxScreen {
public:
    struct Settings {
        uint16_t width = 640;
        uint16_t height = 480;
        bool fullscreen = false;
        bool operator==(const Settings& o) const {
            return width == o.width && height == o.height && fullscreen == o.fullscreen;
        }
        bool operator!=(const Settings& o) const { return !(*this == o); }
    };
    // Read only when a window is opened. 0 x 0 asks for the desktop size.
    static Settings settings;

    class Impl;

    // Opens the window or attaches to the open one. std::out_of_range with
    // SDL's error text when SDL or every video mode fails.
    VxScreen();

    void clear();
    void swap();
    void setViewport(uint16_t x, uint16_t y, uint16_t width, uint16_t height);
    double getAspect() const;
    uint16_t getWidth() const;
    uint16_t getHeight() const;

    std::shared_ptr<Impl> impl;
};

// The OpenGL state a render layer applies before drawing.
class VxGraphicContext {
public:
    enum Layer { MIDDLE = 0, FRONT = 1, BACK = 2 };
    enum Mode { WRITES_DEPTH = 1, CULLS_FACE = 2, BLENDS = 4 };

    VxGraphicContext(Layer l, uint32_t m) : layer(l), modes(m) {}
    void apply() const;
    // The start state, once per game-loop state.
    static void initialize();
    static const VxGraphicContext& current();

    Layer layer;
    uint32_t modes;
};

// The one light, GL_LIGHT0, directional, fixed in world space.
class VxLight {
public:
    VxLight(const Vector3d& direction, const VxColor& color, float energy, float ambient)
        : direction(direction), color(color), energy(energy), ambient(ambient) {}
    void activate() const;
    // (x, y, z, 0); (1, 0, 0, 0) before any activation.
    static const float* getDirection();

    Vector3d direction;
    VxColor color;
    float energy;
    float ambient;
};
