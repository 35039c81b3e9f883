// The doll move: a doll beside its character side-steps and dashes to the
// aim point facing a cursor, releases a beam beside it unless terrain is in
// the way, and returns to the character; the beam turns and moves with the
// character while the character's animation lasts.
#include <algorithm>
#include <cmath>
#include <memory>

#include "lua/commands/commands.hpp"
#include "lua/commands/motions.hpp"
#include "lua/commands/moves.hpp"
#include "zarv/attack.hpp"
#include "zarv/input.hpp"

namespace libcommands {

namespace {

// Returns to the character and ends there.
class DollBackMotion : public Command {
public:
    explicit DollBackMotion(double v) : velocity(v) {}
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type != Event::UPDATE) return CONTINUE;
        Vector3d p = node.getPosition();
        const bool arrived = p.reached(parentOf(node, "dollBackMotion").getPosition(), velocity * event.update.td);
        node.setPosition(p);
        return arrived ? DONE : CONTINUE;
    }

private:
    double velocity;
};

// Steps 2 to the side of the aim point, dashes to the aim point (both
// stopped short of terrain) facing the cursor's place at entry, then asks
// for the next animation.
class DollRMotion : public Command {
public:
    DollRMotion(std::shared_ptr<NodeAnimator> c, double v) : cursor(std::move(c)), velocity(v) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            enter(node);
        } else if (event.type == Event::UPDATE) {
            if (phase < 2) {
                Vector3d p = node.getPosition();
                if (p.reached(goal[phase], velocity * event.update.td)) ++phase;
                node.setPosition(p);
                lookat(node, p, target);
            } else {
                node.getMutableTimer().set(node.getTimer().current.index + 1, 0.0);
            }
        }
        return CONTINUE;
    }

private:
    void enter(NodeAnimator& node) {
        NodeAnimator& character = parentOf(node, "dollRMotion");
        target = cursor->getPosition();
        const Vector3d aim = character.getInput().getAxis(Input::AXES_ACTION);
        const Vector3d s = node.getPosition();
        const Vector3d right = character.toWorldDirection(Vector3d(1.0, 0.0, 0.0));
        const Vector3d side = right * ((aim - s) * right > 0.0 ? 2.0 : -2.0);
        const VxSharedDynamicsWorld& world = node.root().getWorld();
        goal[0] = commands::getGoalByRayTest(s, s + side, 0.2, world);
        goal[1] = commands::getGoalByRayTest(goal[0], aim, 0.2, world);
        phase = 0;
    }

    std::shared_ptr<NodeAnimator> cursor;
    Vector3d goal[2];
    Vector3d target;
    double velocity;
    int phase = 0;
};

// Releases a beam at a point of the doll's frame, as the doll's sibling,
// unless terrain lies between the doll and that point.
class DollBeamLauncher : public Command {
public:
    DollBeamLauncher(std::shared_ptr<AnimatorFactory> f, const Vector3d& p, double a)
        : factory(std::move(f)), position(p), angle(a) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type != Event::ENTER) return CONTINUE;
        NodeAnimator& character = parentOf(node, "launchDollBeam");
        const Vector3d head = node.toWorldSpace(position);
        if (terrainBetween(node, node.getPosition(), head)) return CONTINUE;
        const std::shared_ptr<NodeAnimator> beam = factory->create();
        if (!beam) return CONTINUE;
        beam->setPosition(head);
        beam->setAngle(Angle(angle) + node.getAngle());
        character.addChild(beam, event.update.td);
        return CONTINUE;
    }

private:
    std::shared_ptr<AnimatorFactory> factory;
    Vector3d position;
    double angle;
};

// Keeps a beam on its character while the character's animation lasts,
// moving and turning it from its entry pose to a target pose between two
// times of that animation, and runs the beam's clock on the character's.
class BeamSpinner : public Command {
public:
    struct Item {
        double time;
        Vector3d position;  // in the character's frame
        double angle;       // relative to the character's heading
    };

    BeamSpinner(const Item& pa, const Item& pb) : a(pa), b(pb) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            enter(node, event.update.td);
        } else if (event.type == Event::UPDATE) {
            return follow(node);
        }
        return CONTINUE;
    }

private:
    void enter(NodeAnimator& node, double elapsed) {
        NodeAnimator& character = parentOf(node, "spinBeam");
        characterClock.enter(character, elapsed);
        a.position = offsetInFrame(character, node.getPosition());
        a.angle = Angle(node.getAngle()() - character.getAngle()())();
    }

    ExecuteResult follow(NodeAnimator& node) {
        NodeAnimator& character = parentOf(node, "spinBeam");
        if (characterClock.changed(character)) return DONE;
        if (node.getTimer().current.event == Timer::LOOP) return DONE;
        const double t = characterClock.elapsed(character);
        runClockTo(node, t);
        double k;
        if (b.time == a.time) {
            k = t <= a.time ? 0.0 : 1.0;
        } else {
            k = std::clamp((t - a.time) / (b.time - a.time), 0.0, 1.0);
        }
        node.setAngle(Angle(character.getAngle()() + a.angle * (1.0 - k) + b.angle * k));
        node.setPosition(character.toWorldSpace(a.position * (1.0 - k) + b.position * k));
        return CONTINUE;
    }

    ParentClock characterClock;
    Item a, b;
};

// ---- Lua functions --------------------------------------------------------

// A negative velocity moves away from the goal (and so never arrives).
int dollBackMotion(lua_State* L) { return newCommand(L, new DollBackMotion(finiteNumber(L, 1))); }

int dollRMotion(lua_State* L) {
    const NodePtr& cursor = nodeArg(L, 1);
    return newCommand(L, new DollRMotion(cursor, finiteNumber(L, 2)));
}

int launchDollBeam(lua_State* L) {
    const double x = finiteNumber(L, 1), y = finiteNumber(L, 2), z = finiteNumber(L, 3);
    return newCommand(L, new DollBeamLauncher(factoryArg(L, 4), Vector3d(x, y, z), 0.0));
}

int launchDollBeamWithAngle(lua_State* L) {
    const double x = finiteNumber(L, 1), y = finiteNumber(L, 2), z = finiteNumber(L, 3);
    const double angle = finiteNumber(L, 4);
    return newCommand(L, new DollBeamLauncher(factoryArg(L, 5), Vector3d(x, y, z), angle));
}

int spinBeam(lua_State* L) {
    const double aTime = finiteNumber(L, 1), bTime = finiteNumber(L, 2);
    const Vector3d bPosition = vector(L, 3);
    const double bAngle = Angle(finiteNumber(L, 4))();
    return newCommand(L, new BeamSpinner({aTime, Vector3d(), 0.0}, {bTime, bPosition, bAngle}));
}

}  // namespace

extern const luaL_Reg doll[] = {
    ZARV_LUA_FUNCTION(launchDollBeam),
    ZARV_LUA_FUNCTION(launchDollBeamWithAngle),
    ZARV_LUA_FUNCTION(dollRMotion),
    ZARV_LUA_FUNCTION(dollBackMotion),
    ZARV_LUA_FUNCTION(spinBeam),
    {nullptr, nullptr},
};

}  // namespace libcommands
