// Particle curves and a quad for benchmarks and tests that draw many
// particles: sizes that grow, spins and fades that differ per particle.
#pragma once

#include <cstdint>
#include <memory>

#include "vx/model/displaylist.hpp"
#include "zarv/particle.hpp"

namespace testsupport {

// base + 0.02 t on every axis.
struct GrowingSize : ParticleVector3d {
    explicit GrowingSize(double b) : base(b) {}
    Vector3d get(int, double t) const override { return Vector3d(base + 0.02 * t); }
    double base;
};

struct Spin : ParticleAngle {
    double get(int i, double t) const override { return 0.1 * i + 3.0 * t; }
};

// Coloured by index, fading out (colour and alpha) over the run.
struct Fade : ParticleColor {
    VxColor get(int i, double t) const override {
        return VxColor(uint8_t(i), 128, uint8_t(255 * (1 - t)), uint8_t(255 * (1 - t)));
    }
};

// A 2 x 2 quad strip in the z = 0 plane, centred on the origin.
inline VxDisplayList quadList() {
    static const Vector3 quad[4] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
    return std::make_shared<VxDisplayListInstance>(VxMaterial(), VxPrimitive(quad, 4));
}

}  // namespace testsupport
