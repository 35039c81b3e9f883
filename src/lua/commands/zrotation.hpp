// The upright rotation command through which a character's mesh reaches
// the screen, the two enemy icons, and the rules the other rotation
// commands share: the upright angle and the hit-stop shake.
#pragma once

#include <memory>

#include "vx/math/vector.hpp"
#include "zarv/animator.hpp"
#include "zarv/dlmesh.hpp"
#include "zarv/mesh.hpp"

namespace libcommands {

// Where a mesh is drawn during hit-stop: 0.25 away from its place, in the
// direction (whole frames of pause left) x the golden angle; nothing while
// the pause is not a positive finite number.
Vector3d shakeOffset(double pause);

// Writes the equilateral triangle of circumradius 0.2 centred on (x, 0, 0)
// with its first corner at `angle` into v[0..2].
void createTriangle(double x, double angle, Vector3* v);

// The arrow at the screen's edge that points towards an enemy out of view
// ("$LIB/action/icon/enemy.qdm", pointing along its local +X). Drawn in
// the screen layer.
class OutOfFrameIcon : public NoRotationTransform {
public:
    explicit OutOfFrameIcon(const char* modelPath);

    void draw() const override;
    VxGLLayer getLayer() const override { return VxGLL_SCREEN; }

    // Colour and creep by the enemy's animation time t: every 15 frames
    // from red (blue: from blue) towards yellow (cyan) while creeping 0.1
    // towards the centre.
    void setTime(double t, bool blue);
    // Puts the arrow on the border of the screen towards p, as seen from
    // the view centre. False (and nothing changed) for a point straight
    // ahead, which has no direction on the screen.
    bool setPosition(const Vector3d& p);

    DLMesh& mesh() const { return static_cast<DLMesh&>(*child); }

    double offset = 0.0;
};

// The spinning marker around an enemy in view: two small triangles
// pointing at each other, facing the camera, in the front layer.
class InFrameIcon : public BillboardTransform {
public:
    InFrameIcon();
    VxGLLayer getLayer() const override { return VxGLL_FRONT; }

    DLMesh& mesh() const { return static_cast<DLMesh&>(*child); }
};

// The node's ANGLE and TRANSFORM: its mesh stands upright and turns about
// Z by the node's angle - pi/2 (a model's front is its +Y). On RENDER it
// places the mesh at the node, skips it outside the view, shakes it during
// hit-stop and queues it; for an enemy also the marker (in view) or the
// edge arrow (out of view).
class ZRotationCommand : public Command {
public:
    explicit ZRotationCommand(std::shared_ptr<BasicMeshRenderer> mesh);
    ~ZRotationCommand() override;

    Animator& setAngle(const Angle& a) override;
    Angle getAngle() const override;
    Vector3d toWorldDirection(const Vector3d& v) const override;
    std::shared_ptr<MeshTransform> getTransform() const override { return transform; }
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override;
    const Command* find(Type type) const override { return type == ANGLE || type == TRANSFORM ? this : nullptr; }

    const std::shared_ptr<OutOfFrameIcon>& getArrow() const { return icon; }
    const std::shared_ptr<InFrameIcon>& getMarker() const { return iconIn; }

protected:
    std::shared_ptr<ZRotationTransform> transform;
    double radius = 1.0;
    std::shared_ptr<OutOfFrameIcon> icon;
    std::shared_ptr<InFrameIcon> iconIn;
};

// The same command made directly from a drawable.
class ZRotationMeshCommand : public ZRotationCommand {
public:
    using ZRotationCommand::ZRotationCommand;
};

}  // namespace libcommands
