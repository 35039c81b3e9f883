// The one light of the scene.
#pragma once

#include "vx/math/vector.hpp"
#include "vx/video/color.hpp"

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
