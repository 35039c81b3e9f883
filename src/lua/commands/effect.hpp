// The bases of effect nodes: a node with only a position, and one with a
// position and a facing.
#pragma once

#include <cmath>

#include "vx/math/angle.hpp"
#include "vx/math/vector.hpp"
#include "zarv/animator.hpp"

namespace libcommands {

class EffectPosition : public NodeAnimator {
public:
    Vector3d getPosition() const override { return position; }
    void setPosition(const Vector3d& p) override { position = p; }

    Vector3d position;
};

// Faces `angle` about the vertical axis: local +Y points along the facing.
class EffectAngle : public EffectPosition {
public:
    Animator& setAngle(const Angle& a) override {
        angle = a;
        return *this;
    }
    Angle getAngle() const override { return angle; }
    Vector3d toWorldDirection(const Vector3d& v) const override {
        const double b = angle() - 1.5707963267948966;
        const double c = std::cos(b), s = std::sin(b);
        return Vector3d(v.x * c - v.y * s, v.x * s + v.y * c, v.z);
    }

    Angle angle;
};

}  // namespace libcommands
