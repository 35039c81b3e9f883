// A mesh turned by a free rotation (a quaternion); the beam rotation
// derives from it.
#pragma once

#include <memory>

#include "vx/math/quaternion.hpp"
#include "zarv/animator.hpp"
#include "zarv/mesh.hpp"

namespace libcommands2 {

// q scaled to unit length (the sum of squares taken in floats, the scaling
// in doubles); a q of zero or non-finite length gives the identity.
Quaternion normalizedQuaternionOf(const Quaternion& q);

// The angle and transform of its node: its mesh, turned by `rotation`,
// drawn at the node and shaken while the node is in hit-stop. The mesh's
// forward axis is its local +Y.
class QuaternionRotationCommand : public Command {
public:
    explicit QuaternionRotationCommand(std::shared_ptr<BasicMeshRenderer> mesh);

    // Local +Y along heading a.
    Animator& setAngle(const Angle& a) override;
    // The heading of the turned +Y axis.
    Angle getAngle() const override;
    Quaternion getRotation() const override { return rotation(); }
    // Turns +Y onto d made unit length; a zero or non-finite d changes
    // nothing.
    void setDirection(const Vector3d& d) override;
    Vector3d toWorldDirection(const Vector3d& v) const override;
    std::shared_ptr<MeshTransform> getTransform() const override { return transform; }
    // RENDER: places and queues the mesh.
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override;
    const Command* find(Type type) const override {
        return type == ANGLE || type == TRANSFORM ? this : nullptr;
    }

protected:
    Quaternion& rotation() const { return transform->qr.rotation; }

private:
    std::shared_ptr<QuaternionRotationTransform> transform;
};

}  // namespace libcommands2
