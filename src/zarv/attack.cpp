#include "zarv/attack.hpp"

#include <stdexcept>

#include "zarv/animator.hpp"

namespace {

// The entry that holds `node` in its parent's list, or an empty pointer.
std::shared_ptr<NodeAnimator> holderOf(NodeAnimator* node) {
    if (node && node->parent) {
        for (const auto& c : node->parent->children)
            if (c.get() == node) return c;
    }
    return {};
}

}  // namespace

namespace commands {

namespace {

// Sends an event of `type` from `sender` to each receiver of `hits` in
// order, through execute, unless `skip` refuses the receiver; hits on a body
// without an owner are skipped.
template <class Skip>
void deliver(NodeAnimator* sender, const std::vector<VxCollisionResult>& hits, Animator::Event::Type type,
             bool withPoint, Skip skip) {
    if (!sender || hits.empty()) return;
    // `hits` is usually the world's shared result store, which a receiver's
    // own query would overwrite.
    const std::vector<VxCollisionResult> copy(hits.begin(), hits.end());
    // Keep the sender and every receiver that sits in a tree alive until
    // the end, so a node that a handler takes out of its tree is still there
    // for its later hits.
    std::vector<std::shared_ptr<NodeAnimator>> pinned;
    pinned.reserve(copy.size() + 1);
    pinned.push_back(holderOf(sender));
    for (const VxCollisionResult& hit : copy)
        pinned.push_back(holderOf(static_cast<NodeAnimator*>(hit.receiver)));

    for (const VxCollisionResult& hit : copy) {
        auto* receiver = static_cast<NodeAnimator*>(hit.receiver);
        if (!receiver || skip(receiver)) continue;
        Animator::Event e(type);
        e.collision.point = withPoint ? &hit.point : nullptr;
        e.collision.attacker = sender;
        e.collision.receiver = receiver;
        receiver->execute(e);
    }
}

}  // namespace

void onAttackCollisions(NodeAnimator* attacker, const std::vector<VxCollisionResult>& hits) {
    deliver(attacker, hits, Animator::Event::RECEIVE, true, [attacker](NodeAnimator* receiver) {
        if (attacker->hasAttacked(receiver)) return true;
        const double* safe = receiver->getSafeTimePointer();
        return safe && *safe > 0.0;
    });
}

void sendToCollisions(NodeAnimator* sender, const std::vector<VxCollisionResult>& hits,
                      Animator::Event::Type type, bool withPoint) {
    deliver(sender, hits, type, withPoint, [](NodeAnimator*) { return false; });
}

Vector3d getGoalByRayTest(const Vector3d& a, const Vector3d& b, double c,
                          const VxSharedDynamicsWorld& world) {
    if (!world)
        throw std::out_of_range("the scene has no physics world");
    VxRayResult hit(nullptr, Vector3d(), Vector3d());
    // Terrain stops the ray whether or not its body has an owner.
    if (!world->rayTest(a, b, Animator::GROUP_PLAYER, Animator::GROUP_TERRAIN, nullptr, hit))
        return b;
    Vector3d d = hit.point - a;
    double l = d.length();
    // Also a hit at the start point (l = 0) and a distance that is no number.
    if (!(l > 0.0) || !(c < l)) return a;
    return a + d * ((l - c) / l);
}

}  // namespace commands
