// The rotation commands that are also the node's position: a mesh that
// never turns, and one that faces the camera and turns in the screen plane.
#pragma once

#include <memory>

#include "lua/commands/meshes.hpp"

namespace libcommands {

// Places `transform` at the node, shaken during hit-stop, and queues it.
void showAtNode(const std::shared_ptr<MeshTransform>& transform, NodeAnimator& node);

// The node's POSITION (the transform's location), ANGLE (always 0, setting
// it changes nothing) and TRANSFORM; on RENDER the mesh goes to the node,
// shaken during hit-stop.
class NoRotationCommand : public Command {
public:
    explicit NoRotationCommand(std::shared_ptr<BasicMeshRenderer> mesh);
    ~NoRotationCommand() override;

    Vector3d getPosition() const override { return transform->location; }
    void setPosition(const Vector3d& p) override { transform->location = p; }
    Animator& setAngle(const Angle&) override { return *this; }
    Angle getAngle() const override { return Angle(); }
    Vector3d toWorldDirection(const Vector3d& v) const override { return v; }
    std::shared_ptr<MeshTransform> getTransform() const override { return transform; }
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override;
    const Command* find(Type type) const override;

protected:
    std::shared_ptr<NoRotationTransform> transform;
};

// The same roles for a camera-facing mesh: the node's angle a turns it by
// a - pi/2 in the screen plane, and local directions about the world's Z.
class BillboardRotationCommand : public Command {
public:
    explicit BillboardRotationCommand(std::shared_ptr<BasicMeshRenderer> mesh);
    ~BillboardRotationCommand() override;

    Vector3d getPosition() const override { return transform->location; }
    void setPosition(const Vector3d& p) override { transform->location = p; }
    Animator& setAngle(const Angle& a) override;
    Angle getAngle() const override;
    Vector3d toWorldDirection(const Vector3d& v) const override;
    std::shared_ptr<MeshTransform> getTransform() const override { return transform; }
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override;
    const Command* find(Type type) const override;

protected:
    std::shared_ptr<BillboardTransform> transform;
};

// The billboard made directly from a drawable.
class BillboardRotationMeshCommand : public BillboardRotationCommand {
public:
    using BillboardRotationCommand::BillboardRotationCommand;
};

}  // namespace libcommands
