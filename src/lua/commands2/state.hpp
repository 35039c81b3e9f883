// Simple state commands of "libcommands2": a square position, a facing, a
// capsule's size, a life and the life that lets the same targets be hit
// again at an interval. The attack volumes and the beam renderer derive
// from them.
#pragma once

#include "lua/commands/life.hpp"
#include "vx/math/angle.hpp"
#include "vx/math/vector.hpp"
#include "zarv/animator.hpp"

namespace libcommands2 {

// The node's position and its size: width and height are both `width`.
class SimplePosition : public Command {
public:
    explicit SimplePosition(double w) : width(w) {}

    double getWidth() const override { return width; }
    double getHeight() const override { return width; }
    Vector3d getPosition() const override { return position; }
    void setPosition(const Vector3d& p) override { position = p; }
    const Command* find(Type type) const override { return type == POSITION ? this : nullptr; }

    Vector3d position;
    double width;
};

// Adds a facing about the vertical axis: local +Y points along `angle`,
// which is measured from the world X axis.
class SimpleTransform : public SimplePosition {
public:
    explicit SimpleTransform(double w) : SimplePosition(w) {}

    Animator& setAngle(const Angle& a) override {
        angle = a;
        return *this;
    }
    Angle getAngle() const override { return angle; }
    Vector3d toWorldDirection(const Vector3d& v) const override;
    const Command* find(Type type) const override {
        return type == POSITION || type == ANGLE ? this : nullptr;
    }

    Angle angle;
};

// A transform whose height is its own (the width stays as given).
class CapsuleTransform : public SimpleTransform {
public:
    CapsuleTransform(double w, double h) : SimpleTransform(w), height(h) {}

    double getHeight() const override { return height; }

    double height;
};

// Ends its node once `life` frames have passed since ENTER; the life is
// also the length of every animation of the node.
class SimpleLife : public libcommands::LifeCommand {
public:
    explicit SimpleLife(double l) : LifeCommand(l) {}

    double getAnimationTimeOf(int) const override { return life; }
    const Command* find(Type type) const override { return type == ANIMATION ? this : nullptr; }
};

// A life that also empties the node's hit list whenever the time passes
// another multiple of `interval` (at most once per update).
class SimpleLifeMultiAttack : public SimpleLife {
public:
    SimpleLifeMultiAttack(double l, double i) : SimpleLife(l), interval(i) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override;

protected:
    // ENTER: count 1, time 0.
    void restart() {
        count = 1;
        time = 0.0;
    }
    // With `time` already moved on: the interval reset, and DONE when the
    // life is over.
    ExecuteResult step(NodeAnimator& node);

public:
    int32_t count = 0;
    double interval;
};

}  // namespace libcommands2
