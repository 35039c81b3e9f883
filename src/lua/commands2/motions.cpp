// Motions: a node played along a particle curve in its parent's frame, a
// dagger thrown back and forth past a goal, a turn back towards the start,
// a follower with bounded speed and acceleration, and a bit that flies to
// a point beside its parent's aim. Each writes its node's position and
// angle through the node and never ends it.
#include <cmath>
#include <memory>

#include "lua/commands/commands.hpp"
#include "lua/commands/lists.hpp"
#include "vx/math/angle.hpp"
#include "zarv/attack.hpp"
#include "zarv/input.hpp"
#include "zarv/lua_args.hpp"
#include "zarv/particle.hpp"

namespace libcommands2 {

namespace {

constexpr double ONE_DEGREE = 0.017453292519943295;
constexpr double TWELVE_DEGREES = 0.20943951023931953;

const Vector3d FORWARD(0.0, 1.0, 0.0);  // the local facing

Angle headingOf(const Vector3d& d) { return Angle(std::atan2(d.y, d.x)); }

// ---- CopyParticleMotion -----------------------------------------------------

// Particle i of the curve, played once over the node's current animation,
// in the parent's frame.
class CopyParticleMotion : public Command {
public:
    CopyParticleMotion(std::shared_ptr<ParticleVector3d> p, int index) : position(std::move(p)), i(index) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if ((event.type != Event::ENTER && event.type != Event::UPDATE) || !node.parent) return CONTINUE;
        const Timer::Item& now = node.getTimer().current;
        const double length = node.getAnimationTimeOf(now.index);
        // An animation without length counts as played through.
        double u = length > 0.0 ? now.time / length : 1.0;
        if (!(u <= 1.0)) u = 1.0;
        if (u < 0.0) u = 0.0;
        const Vector3d p = position->get(i, u);
        // Some curves give no number at their edges: the node stays.
        if (!p.isFinite()) return CONTINUE;
        const NodeAnimator& parent = *node.parent;
        node.setPosition(parent.getPosition() + parent.toWorldDirection(p));
        return CONTINUE;
    }

private:
    std::shared_ptr<ParticleVector3d> position;
    int32_t i;
};

// ---- OrvamelDaggerMotion ----------------------------------------------------

// Flies ahead; once 4 past its goal (4 ahead of its start, kept relative to
// the parent) and still moving away, it turns back, mirrored at the goal,
// and may hit the same receivers again.
class OrvamelDaggerMotion : public Command {
public:
    explicit OrvamelDaggerMotion(double v) : velocity(v) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (!node.parent) return CONTINUE;
        if (event.type == Event::ENTER) {
            offset = node.getPosition() + node.toWorldDirection(Vector3d(0.0, 4.0, 0.0)) - node.parent->getPosition();
        } else if (event.type == Event::UPDATE) {
            const Vector3d goal = node.parent->getPosition() + offset;
            const Vector3d d = node.getPosition() - goal;
            Vector3d f = node.toWorldDirection(FORWARD);
            if (d * f >= 0.0 && d * d >= 16.0) {
                const Vector3d n = d * (1.0 / d.length());
                node.setAngle(headingOf(f - n * (2.0 * (n * f))));
                f = node.toWorldDirection(FORWARD);
                node.hasAttacked(nullptr);
            }
            node.setPosition(node.getPosition() + f * (event.update.td * velocity));
        }
        return CONTINUE;
    }

private:
    double velocity;
    Vector3d offset;
};

// ---- OpalinAngle ------------------------------------------------------------

// Once the start point lies 5 behind the node, turns one degree per frame
// towards it until the facing is within the cone of cosine 0.8.
class OpalinAngle : public Command {
public:
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            origin = node.getPosition();
            moves = false;
        } else if (event.type == Event::UPDATE) {
            const Vector3d d = origin - node.getPosition();
            const double dot = node.toWorldDirection(FORWARD) * d;
            moves = moves ? 0.8 * d.length() >= dot : dot <= -5.0;
            if (moves) node.setAngle(node.getAngle().moveTo(headingOf(d), event.update.td * ONE_DEGREE));
        }
        return CONTINUE;
    }

private:
    Vector3d origin;
    bool moves = false;
};

// ---- UlvoMotion -------------------------------------------------------------

// Follows the parent from 1.0 away until within 0.5, turning towards it;
// the velocity tends to FULL_SPEED and changes by at most a fifteenth of it
// per frame, also while braking.
class UlvoMotion : public Command {
public:
    static constexpr double FULL_SPEED = 0.2380952380952381;
    static constexpr double ACCELERATION = 0.015873015873015876;

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (!node.parent) return CONTINUE;
        if (event.type == Event::ENTER) {
            moves = false;
            velocity = Vector3d();
            node.setPosition(node.parent->getPosition());
        } else if (event.type == Event::UPDATE) {
            const double td = event.update.td;
            const Vector3d d = node.parent->getPosition() - node.getPosition();
            const double distance = d.length();
            moves = distance >= (moves ? 0.5 : 1.0);
            if (moves) {
                node.setAngle(node.getAngle().moveTo(headingOf(d), td * TWELVE_DEGREES));
                velocity.moveTo(d * (FULL_SPEED / distance), td * ACCELERATION);
            } else {
                velocity.moveTo(Vector3d(), td * ACCELERATION);
            }
            node.setPosition(node.getPosition() + velocity * td);
        }
        return CONTINUE;
    }

private:
    Vector3d velocity;
    bool moves = false;
};

// ---- PelluBitMotion ---------------------------------------------------------

// Flies to a point beside the parent's aim (stopping 0.5 short of terrain),
// facing the aim point, and runs `onReached` with ENTER on every update at
// which it is there.
class PelluBitMotion : public Command, public libcommands::CommandHolder {
public:
    PelluBitMotion(std::shared_ptr<Command> c, const Vector3d& o, double v)
        : onReached(std::move(c)), offset(o), velocity(v) {}

    void appendHeld(std::vector<const Command*>& out) const override { out.push_back(onReached.get()); }

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (!node.parent) return CONTINUE;
        if (event.type == Event::ENTER) {
            const NodeAnimator& parent = *node.parent;
            target = parent.getInput().getAxis(Input::AXES_ACTION);
            goal = commands::getGoalByRayTest(node.getPosition(), target + parent.toWorldDirection(offset), 0.5,
                                              node.root().getWorld());
        } else if (event.type == Event::UPDATE) {
            Vector3d p = node.getPosition();
            // At the goal it has arrived, whatever the step (also one that
            // flies backwards).
            bool arrived = true;
            if ((goal - p).length() == 0.0)
                p = goal;
            else
                arrived = p.reached(goal, event.update.td * velocity);
            node.setPosition(p);
            node.setAngle(headingOf(target - p));
            if (arrived) {
                const std::shared_ptr<Command> c = onReached;  // held while it runs
                c->run(node, Event(Event::ENTER));
            }
        }
        return CONTINUE;
    }

private:
    std::shared_ptr<Command> onReached;
    Vector3d offset;
    double velocity;
    Vector3d goal;
    Vector3d target;
};

// ---- Lua functions ----------------------------------------------------------

using libcommands::newCommand;

int copyParticleMotion(lua_State* L) {
    const std::shared_ptr<ParticleVector3d>& curve = Lua(L).getShared<ParticleVector3d>(1);
    const int index = luaargs::integer(L, 2);
    return newCommand(L, new CopyParticleMotion(curve, index));
}

int moveOrvamelDagger(lua_State* L) { return newCommand(L, new OrvamelDaggerMotion(luaargs::finiteNumber(L, 1))); }

int opalinAngle(lua_State* L) { return newCommand(L, new OpalinAngle()); }

int ulvoMotion(lua_State* L) { return newCommand(L, new UlvoMotion()); }

int addPelluBitMotion(lua_State* L) {
    const std::shared_ptr<Command>& onReached = libcommands::commandArg(L, 1);
    const Vector3d offset = luaargs::vector(L, 2);
    const double velocity = luaargs::finiteNumber(L, 3);
    return newCommand(L, new PelluBitMotion(onReached, offset, velocity));
}

}  // namespace

extern const luaL_Reg motions[] = {
    ZARV_LUA_FUNCTION(moveOrvamelDagger),
    ZARV_LUA_FUNCTION(ulvoMotion),
    ZARV_LUA_FUNCTION(opalinAngle),
    ZARV_LUA_FUNCTION(copyParticleMotion),
    ZARV_LUA_FUNCTION(addPelluBitMotion),
    {nullptr, nullptr},
};

}  // namespace libcommands2
