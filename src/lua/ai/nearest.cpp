// Commands that act on the nearest enemy (entries 14, 15, 16 and 18 of
// "libai"): turn towards it, stay on it, pull it in front of the owner, or
// fly a bit onto it and around it.
#include <cmath>
#include <memory>

#include "lua/ai/ai.hpp"
#include "vx/math/angle.hpp"
#include "vx/math/quaternion.hpp"
#include "zarv/lua.hpp"
#include "zarv/lua_args.hpp"

namespace libai {

namespace {

constexpr double PI = 3.141592653589793;

std::shared_ptr<NodeAnimator> nearestEnemy(NodeAnimator& node, const Vector3d& pos) {
    return getNearestAnimator(node.root().enemies(), pos, false, false);
}

// On ENTER the owner turns to face the nearest enemy, unless it stands on
// the same spot.
class LookatNearestEnemy : public Command {
public:
    ExecuteResult executeCommand(NodeAnimator& owner, const Event& event) override {
        if (event.type != Event::ENTER) return CONTINUE;
        const Vector3d p = owner.getPosition();
        const std::shared_ptr<NodeAnimator> enemy = nearestEnemy(owner, p);
        if (!enemy) return CONTINUE;
        const Vector3d e = enemy->getPosition();
        if (horizontalDistance2(e, p) >= 0.001) owner.setAngle(Angle(std::atan2(e.y - p.y, e.x - p.x)));
        return CONTINUE;
    }
};

// Chooses the nearest enemy on ENTER and keeps its owner on it while the
// enemy stays in the tree.
class TargetLock : public Command {
public:
    ExecuteResult executeCommand(NodeAnimator& owner, const Event& event) override {
        if (event.type == Event::ENTER)
            target = nearestEnemy(owner, owner.getPosition());
        else if (event.type == Event::UPDATE && target && target->parent)
            owner.setPosition(target->getPosition());
        return CONTINUE;
    }

private:
    std::shared_ptr<NodeAnimator> target;
};

// On ENTER the enemy nearest to the owner's aim point is put at (x, y) in
// the owner's frame, or short of the terrain on the way there.
class WarpNearestEnemy : public Command {
public:
    WarpNearestEnemy(double xx, double yy) : x(xx), y(yy) {}

    ExecuteResult executeCommand(NodeAnimator& owner, const Event& event) override {
        if (event.type != Event::ENTER) return CONTINUE;
        const Vector3d aim = owner.getInput().getAxis(Input::AXES_ACTION);
        const std::shared_ptr<NodeAnimator> enemy = nearestEnemy(owner, aim);
        if (!enemy) return CONTINUE;
        const Vector3d s = owner.getPosition() + owner.toWorldDirection(Vector3d(x, y, 0.0));
        const Vector3d q = enemy->getPosition();
        if (!s.isFinite() || !q.isFinite()) return CONTINUE;
        const VxSharedDynamicsWorld& world = owner.root().getWorld();
        VxRayResult hit(nullptr, Vector3d(), Vector3d());
        if (!world || !world->rayTest(q, s, Animator::GROUP_PLAYER, Animator::GROUP_TERRAIN, nullptr, hit)) {
            enemy->setPosition(s);
            return CONTINUE;
        }
        const Vector3d d = hit.point - q;
        const double l = d.length();
        if (l >= 1.0) enemy->setPosition(hit.point - d * (0.5 / l));
        return CONTINUE;
    }

private:
    double x, y;
};

// Flies its owner (a bit) from where it starts onto the enemy nearest to
// the aim point of the owner's parent, over the owner's animation 1, then
// circles the enemy eight times over animation 2. Losing the enemy in the
// fly-in switches the owner to animation 3; any other animation ends the
// command.
class IcicleBitMotion : public Command {
public:
    explicit IcicleBitMotion(const Vector3d& g) : localGoal(g) {}

    ExecuteResult executeCommand(NodeAnimator& owner, const Event& event) override {
        const Timer::Item cur = owner.getTimer().current;
        if (cur.index != 1 && cur.index != 2) return DONE;
        const double length = owner.getAnimationTimeOf(cur.index);
        // A clip without length counts as played to its end.
        const double u = length > 0.0 ? cur.time / length : 1.0;
        const bool tracking = target && target->parent;
        if (cur.index == 1) {
            if (event.type == Event::ENTER) {
                setUp(owner);
            } else if (event.type == Event::UPDATE) {
                if (tracking) {
                    const double k = (1.0 - std::cos(PI * u)) / 2.0;
                    owner.setPosition(start * (1.0 - k) + (target->getPosition() + goal) * k);
                } else {
                    owner.getMutableTimer().next = Timer::Item{0.0, 3, Timer::CHANGE};
                }
            }
        } else if (event.type == Event::UPDATE && tracking) {
            const double angle = length > 0.0 ? 16.0 * PI * u : 0.0;
            const Quaternion q(Vector4(float(rotationAxis.x), float(rotationAxis.y), float(rotationAxis.z)), angle);
            const Vector4 d = q * Vector4(float(goal.x), float(goal.y), float(goal.z));
            owner.setPosition(target->getPosition() + Vector3d(d.x, d.y, d.z));
            owner.setAngle(Angle(std::atan2(-double(d.y), -double(d.x))));
        }
        return CONTINUE;
    }

private:
    void setUp(NodeAnimator& owner) {
        target.reset();
        // A bit that is nobody's cannot aim: it loses its target at once.
        if (!owner.parent) return;
        NodeAnimator& thrower = *owner.parent;
        start = owner.getPosition();
        goal = thrower.toWorldDirection(localGoal);
        target = nearestEnemy(owner, thrower.getInput().getAxis(Input::AXES_ACTION));
        if (!target) return;
        if (!isClear(owner, start, target->getPosition())) {
            target.reset();
            return;
        }
        rotationAxis = (goal ^ (goal ^ Vector3d(0.0, 0.0, 1.0))).safeNormalized();
    }

    Vector3d start, localGoal, goal, rotationAxis;
    std::shared_ptr<NodeAnimator> target;
};

// ---- Lua functions --------------------------------------------------------

int newCommand(lua_State* L, Command* c) {
    Lua lua(L);
    push(lua, c);
    return 1;
}

int lockTarget(lua_State* L) { return newCommand(L, new TargetLock()); }

int lookatNearestEnemy(lua_State* L) { return newCommand(L, new LookatNearestEnemy()); }

int moveIcicleBit(lua_State* L) {
    const double x = luaargs::finiteNumber(L, 1);
    const double y = luaargs::finiteNumber(L, 2);
    const double z = luaargs::finiteNumber(L, 3);
    return newCommand(L, new IcicleBitMotion(Vector3d(x, y, z)));
}

int warpNearestEnemy(lua_State* L) {
    const double x = luaargs::finiteNumber(L, 1);
    const double y = luaargs::finiteNumber(L, 2);
    return newCommand(L, new WarpNearestEnemy(x, y));
}

}  // namespace

extern const luaL_Reg nearest[] = {
    ZARV_LUA_FUNCTION(lockTarget),
    ZARV_LUA_FUNCTION(lookatNearestEnemy),
    ZARV_LUA_FUNCTION(moveIcicleBit),
    ZARV_LUA_FUNCTION(warpNearestEnemy),
    {nullptr, nullptr},
};

}  // namespace libai
