// The beam renderer: a textured strip from its node to a capsule attack's
// tail, with round camera-facing caps at both ends.
#pragma once

#include <memory>

#include "lua/commands2/attacks.hpp"
#include "lua/commands2/state.hpp"
#include "vx/video/mesh.hpp"
#include "zarv/dlmesh.hpp"
#include "zarv/mesh.hpp"

namespace libcommands2 {

// Lives `life` frames of its node's animation clock, lets the same targets
// be hit again every `interval` frames, and draws itself in the alpha
// layer: pulsing while alive, shrinking to nothing over the last 8 frames.
// Made with std::make_shared, so that it can queue itself for drawing.
class BeamRenderer : public SimpleLifeMultiAttack,
                     public BasicMeshRenderer,
                     public std::enable_shared_from_this<BeamRenderer> {
public:
    BeamRenderer(const VxMaterial& material, double life, double interval, std::shared_ptr<CapsuleAttack> attack,
                 bool hideEdge);

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override;
    void draw() const override;
    VxGLLayer getLayer() const override { return VxGLL_ALPHA; }

    // The width of the strip at the current time.
    double stripWidth() const { return scale() * radius; }
    bool hasEdge() const { return edge != nullptr; }

private:
    // The size of strip and caps against the radius: a pulse between 1.25
    // and 1.75 while more than 8 frames are left, then down to 0.
    double scale() const;

    VxMaterial material;
    double radius = 0.5;
    Vector3d points[2];
    std::shared_ptr<DLMesh> edge;
    std::shared_ptr<BillboardTransform> cap;  // places the edge at each end
    std::shared_ptr<CapsuleAttack> attack;
    bool hideEdge;
};

}  // namespace libcommands2
