// Wind and dagger special attacks: a gust whose head sweeps an arc around
// the attacker during the first frames of an animation, hitting what it
// passes; and the dagger trigger that picks its follow-up by whether a node
// has children.
#include <cmath>
#include <memory>
#include <utility>

#include "lua/commands/attacks.hpp"
#include "lua/commands/changers.hpp"
#include "lua/commands/commands.hpp"
#include "lua/commands/moves.hpp"
#include "vx/physics/collisionobject.hpp"
#include "vx/physics/shape.hpp"
#include "zarv/attack.hpp"

namespace libcommands {

namespace {

constexpr double QUARTER_PI = 0.7853981633974483;
// Eight steps of a quarter pi go once round: a ninth would test the head's
// point again.
constexpr int MAX_TESTS = 8;

// Tests a sphere at the head of the arc at every update (and at steps of a
// quarter pi back over the part of the arc passed since the last update);
// the node's attack command deals the hits.
class TaviWindLAttack : public Command {
public:
    TaviWindLAttack(double r, double a, double w, double p)
        : radiusOfArc(r), angleOfArc(a), halfWidthOfLine(w), periodOfHead(p) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            if (!clsobj) clsobj = std::make_unique<VxCollisionObject>(std::make_shared<VxSphere>(halfWidthOfLine), &node);
        } else if (event.type == Event::UPDATE && clsobj) {
            sweep(node);
        }
        return CONTINUE;
    }

private:
    double angleOfTime(double t) const { return t >= 0.0 && t < periodOfHead ? angleOfArc * t / periodOfHead : angleOfArc; }

    void sweep(NodeAnimator& node) {
        const Timer& timer = node.getTimer();
        const Timer::Item& prev = timer.previous;
        const Timer::Item& cur = timer.current;
        if (prev.index != cur.index || prev.time < 0.0 || cur.time > periodOfHead) return;
        const NodeAnimator& owner = parentOf(node, "taviWindLAttack");
        const uint16_t group = attackGroupOf(owner), mask = attackMaskOf(owner);
        double a0 = angleOfTime(prev.time), a1 = angleOfTime(cur.time);
        if (a0 > a1) std::swap(a0, a1);
        const VxSharedDynamicsWorld& world = node.root().getWorld();
        double a = a1;
        for (int i = 0; i < MAX_TESTS && a >= a0; ++i, a -= QUARTER_PI) {
            clsobj->setPosition(node.toWorldSpace(Vector3d(radiusOfArc * std::cos(a), radiusOfArc * std::sin(a), 0.0)));
            commands::onAttackCollisions(&node, world->contactTest(clsobj->ptr(), group, mask));
        }
    }

    std::unique_ptr<VxCollisionObject> clsobj;
    double radiusOfArc, angleOfArc, halfWidthOfLine, periodOfHead;
};

// With the button down: index 1 when `points` has no children, else 0;
// -1 with the button up.
class KillerDaggerLTrigger : public MultiCondition {
public:
    KillerDaggerLTrigger(Input::Buttons b, std::shared_ptr<NodeAnimator> p) : button(b, true), points(std::move(p)) {}

    int operator()(NodeAnimator& node, const Animator::Event& event) override {
        if (!button(node, event)) return -1;
        return points->hasNoChildren() ? 1 : 0;
    }

private:
    ButtonCondition button;
    std::shared_ptr<NodeAnimator> points;
};

// ---- Lua functions --------------------------------------------------------

int taviWindLAttack(lua_State* L) {
    const double radius = finiteNumber(L, 1), angle = finiteNumber(L, 2);
    const double halfWidth = luaargs::nonNegativeNumber(L, 3), period = finiteNumber(L, 4);
    return newCommand(L, new TaviWindLAttack(radius, angle, halfWidth, period));
}

int createKillerDaggerLTrigger(lua_State* L) {
    const Input::Buttons button = buttonArg(L, 1);
    const NodePtr& points = nodeArg(L, 2);
    MultiAnimationChanger::Animation first, second;
    first.time = finiteNumber(L, 3);
    first.index = integer(L, 4);
    second.time = finiteNumber(L, 5);
    second.index = integer(L, 6);
    return newCommand(
        L, new MultiAnimationChanger(std::make_shared<KillerDaggerLTrigger>(button, points), {first, second}));
}

}  // namespace

extern const luaL_Reg wind[] = {
    ZARV_LUA_FUNCTION(taviWindLAttack),
    ZARV_LUA_FUNCTION(createKillerDaggerLTrigger),
    {nullptr, nullptr},
};

}  // namespace libcommands
