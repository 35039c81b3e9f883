// The controller base and the searches that controllers and motions share.
#include "lua/ai/ai.hpp"

#include <optional>

#include "vx/system/camera.hpp"
#include "zarv/combat.hpp"

namespace libai {

AI::~AI() = default;

void AI::releaseAll() {
    release(BUTTONS_ATTACK);
    release(BUTTONS_SPECIAL);
    release(BUTTONS_AVOID);
    release(BUTTONS_POTION);
}

bool isClear(NodeAnimator& node, const Vector3d& a, const Vector3d& b) {
    if (!a.isFinite() || !b.isFinite()) return false;
    const VxSharedDynamicsWorld& world = node.root().getWorld();
    if (!world) return true;
    VxRayResult hit(nullptr, Vector3d(), Vector3d());
    // Terrain blocks the sight whether or not its body has an owner.
    return !world->rayTest(a, b, Animator::GROUP_PLAYER, Animator::GROUP_TERRAIN, nullptr, hit);
}

std::shared_ptr<NodeAnimator> getNearestAnimator(const std::shared_ptr<NodeAnimator>& group, const Vector3d& pos,
                                                 bool raytests, bool cameraTest) {
    std::shared_ptr<NodeAnimator> result;
    if (!group) return result;
    double best = 10000.0;
    std::optional<VxCamera> camera;
    if (cameraTest) camera.emplace();
    // By index: nothing below changes the group, but a child is held while
    // it is asked.
    for (size_t i = 0; i < group->children.size(); ++i) {
        const std::shared_ptr<NodeAnimator> child = group->children[i];
        const CharacterStatus* status = child->getCharacterStatus();
        if (!status || status->receive.life <= 0) continue;
        const Vector3d p = child->getPosition();
        const double s = horizontalDistance2(pos, p);
        if (!(s < best)) continue;
        if (raytests && !isClear(*group, pos, p)) continue;
        if (camera && !camera->isInFrame(p, 0.25)) continue;
        result = child;
        best = s;
    }
    return result;
}

}  // namespace libai
