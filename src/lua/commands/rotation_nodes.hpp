// The bases of effect nodes that keep their position and angle in a mesh
// transform: upright, and camera-facing.
#pragma once

#include <memory>

#include "zarv/animator.hpp"
#include "zarv/mesh.hpp"

namespace libcommands {

// An upright transform: the node's angle a turns the mesh by a - pi/2
// about Z (a model's front is its +Y). Draws nothing by itself.
class ZRotationAnimator : public NodeAnimator {
public:
    explicit ZRotationAnimator(std::shared_ptr<BasicMeshRenderer> mesh)
        : transform(std::make_shared<ZRotationTransform>(std::move(mesh))) {}

    Vector3d getPosition() const override { return transform->location; }
    void setPosition(const Vector3d& p) override { transform->location = p; }
    Animator& setAngle(const Angle& a) override {
        transform->rotation->setAngle(a() - 1.5707963267948966);
        return *this;
    }
    Angle getAngle() const override { return Angle(transform->getAngle()() + 1.5707963267948966); }
    Vector3d toWorldDirection(const Vector3d& v) const override { return v.rotateZ(transform->getAngle()()); }

    std::shared_ptr<ZRotationTransform> transform;
};

// A camera-facing transform turned in the screen plane by the node's angle
// itself (no quarter turn); local directions stay as they are.
class BillboardRotationAnimator : public NodeAnimator {
public:
    explicit BillboardRotationAnimator(std::shared_ptr<BasicMeshRenderer> mesh)
        : transform(std::make_shared<BillboardTransform>(std::move(mesh))) {}

    Vector3d getPosition() const override { return transform->location; }
    void setPosition(const Vector3d& p) override { transform->location = p; }
    Animator& setAngle(const Angle& a) override {
        transform->rotation->setAngle(a());
        return *this;
    }
    Angle getAngle() const override { return Angle(transform->getAngle()); }

    std::shared_ptr<BillboardTransform> transform;
};

}  // namespace libcommands
