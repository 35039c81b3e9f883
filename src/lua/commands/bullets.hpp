// Bullets: where a shot stops at the terrain, and the trail a flying node
// draws behind itself.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "vx/math/vector.hpp"
#include "vx/physics/world.hpp"
#include "vx/video/mesh.hpp"
#include "zarv/animator.hpp"
#include "zarv/mesh.hpp"

namespace libcommands {

// Where a shot from `start` towards `goal` stops: 0.1 short of the first
// terrain on the way (`start` when that is nearer than 0.1), `goal` when
// nothing is in between.
Vector3d goalOfBullet(const VxSharedDynamicsWorld& world, const Vector3d& start, const Vector3d& goal);

// Records the node's last `division` positions (a ring; `division` a power
// of two, 2..32) and draws them, oldest first, as a camera-facing textured
// strip; the width may pulse between 0.5 and 1.5 times the given one.
class BulletTrajectory : public Command,
                         public BasicMeshRenderer,
                         public std::enable_shared_from_this<BulletTrajectory> {
public:
    static constexpr size_t MAX_DIVISION = 32;

    BulletTrajectory(size_t division, double width, const VxMaterial& material, bool dynamicWidth);
    ~BulletTrajectory() override;

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override;
    void draw() const override;
    VxGLLayer getLayer() const override { return VxGLL_ALPHA; }
    using BasicMeshRenderer::getPosition;

    // Stored position j of the strip, oldest first (j < countPoints()).
    const Vector3d& pointOfStrip(size_t j) const { return points[(wp + j) & (division - 1)]; }
    size_t countPoints() const { return points.size(); }
    double getRadius() const { return radius; }

private:
    size_t division;
    std::vector<Vector3d> points;
    double radius;
    double radiusOriginal;
    VxMaterial material;
    size_t wp = 0;  // next entry to overwrite once the ring is full
    bool dynamicWidth;
};

}  // namespace libcommands
