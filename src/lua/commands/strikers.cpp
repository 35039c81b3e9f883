// Strikers: an invisible hit sphere held at a point of the character's
// body for a number of frames of its current animation (a punch, a kick).
#include <memory>

#include "lua/commands/attacks.hpp"
#include "lua/commands/commands.hpp"
#include "vx/physics/collisionobject.hpp"
#include "vx/physics/shape.hpp"
#include "zarv/attack.hpp"

namespace libcommands {

namespace {

// Below its character from ENTER until the animation changes (or a change
// is pending) or `life` frames of it have passed.
class StrikeAnimator : public Attacker {
public:
    StrikeAnimator(const AttackResult& a, double l, const Vector3d& p, double radius)
        : Attacker(a), position(p), clsobj(std::make_shared<VxSphere>(radius), this), life(l) {}

    ExecuteResult execute(const Event& event) override {
        switch (event.type) {
            case Event::ENTER: {
                Attacker::execute(event);
                const Timer::Item& now = clock().current;
                endTime = life + now.time;
                animation = now.index;
                return CONTINUE;
            }
            case Event::UPDATE:
                return update();
            default:
                return IGNORED;
        }
    }

private:
    const Timer& clock() const { return parent ? parent->getTimer() : Animator::defaultTimer(); }

    ExecuteResult update() {
        if (!parent) return DONE;
        const Timer& t = parent->getTimer();
        if (t.current.index != animation || endTime < t.current.time || t.next.event == Timer::CHANGE) return DONE;
        clsobj.setPosition(parent->getPosition() + parent->toWorldDirection(position));
        const VxSharedDynamicsWorld& world = root().getWorld();
        commands::onAttackCollisions(this, world->contactTest(clsobj.ptr(), attackGroupOf(*parent), attackMaskOf(*parent)));
        return CONTINUE;
    }

    Vector3d position;  // the sphere's centre in the parent's model space
    VxCollisionObject clsobj;
    double life;
    double endTime = 0.0;
    int32_t animation = 0;
};

// Adds its one striker below the node on ENTER, unless it is still there.
class StrikerLauncher : public Command {
public:
    explicit StrikerLauncher(std::shared_ptr<NodeAnimator> s) : striker(std::move(s)) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER && !striker->parent) node.addChild(striker, event.update.td);
        return CONTINUE;
    }

private:
    std::shared_ptr<NodeAnimator> striker;
};

// ---- Lua functions --------------------------------------------------------

int createStriker(lua_State* L) {
    const AttackResult& attack = attackResultArg(L, 1);
    const double life = finiteNumber(L, 2);
    const Vector3d position = vector(L, 3);
    // Radius 0: a point of the body that hits what it lies in.
    const double radius = finiteNumber(L, 4);
    if (radius < 0.0) luaL_argerror(L, 4, "radius must not be negative");
    return newCommand(L, new StrikerLauncher(std::make_shared<StrikeAnimator>(attack, life, position, radius)));
}

}  // namespace

extern const luaL_Reg strikers[] = {
    ZARV_LUA_FUNCTION(createStriker),
    {nullptr, nullptr},
};

}  // namespace libcommands
