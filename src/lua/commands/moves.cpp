// Terrain on a segment, for the special moves and followers.
#include "lua/commands/moves.hpp"

#include "vx/physics/world.hpp"

namespace libcommands {

Vector3d terrainOnSegment(NodeAnimator& node, const Vector3d& from, const Vector3d& to, bool& hit) {
    const VxSharedDynamicsWorld& world = node.root().getWorld();
    if (!world) throw std::out_of_range("the scene has no physics world");
    VxRayResult r(nullptr, Vector3d(), Vector3d());
    // Terrain stops the ray whether or not its body has an owner.
    hit = world->rayTest(from, to, Animator::GROUP_PLAYER, Animator::GROUP_TERRAIN, nullptr, r);
    return hit ? r.point : to;
}

bool terrainBetween(NodeAnimator& node, const Vector3d& from, const Vector3d& to) {
    bool hit = false;
    terrainOnSegment(node, from, to, hit);
    return hit;
}

}  // namespace libcommands
