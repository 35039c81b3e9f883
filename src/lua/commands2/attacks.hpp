// The capsule attack, whose far end (its tail) beams and beam-tail
// positions read. The sphere and explosion attacks stay in attacks.cpp.
#pragma once

#include <memory>

#include "lua/commands2/state.hpp"
#include "vx/physics/collisionobject.hpp"
#include "zarv/lua.hpp"

namespace libcommands2 {

// A capsule from the node along its facing, clipped by terrain, that hits
// what it touches. It is also the node's position and facing.
class CapsuleAttack : public CapsuleTransform {
public:
    // bits of `type`
    enum { SKIP_PARENT_CHECK = 1, NO_CLIPPING = 2 };

    CapsuleAttack(double width, double height, int32_t type, double dynamicHead);

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override;
    const Vector3d& getTail() const { return tail; }

private:
    // tail = position + the facing times length, clipped by terrain unless
    // NO_CLIPPING; false (tail unchanged) when either end is not finite.
    bool calcTail(NodeAnimator& node, double length);
    // Whether terrain lies between the capsule's start and the parent.
    bool planeExistsBetweenParentAnd(NodeAnimator& node) const;

    std::unique_ptr<VxCollisionObject> clsobj;
    Vector3d tail;
    double originalHeight;
    int32_t type;
    double dynamicHead;
};

// Argument i as a capsule attack (Lua's argument error otherwise).
std::shared_ptr<CapsuleAttack> capsuleArg(lua_State* L, int i);

}  // namespace libcommands2
