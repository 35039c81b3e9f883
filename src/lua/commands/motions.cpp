// Motions and steps: running towards the aim point, dashes and steps,
// braking, turning towards the velocity or the aim point, moving forward,
// weaving and spinning.
#include "lua/commands/motions.hpp"

#include <cmath>

#include "lua/commands/commands.hpp"
#include "zarv/input.hpp"

namespace libcommands {

Vector3d distance2velocity(const Vector3d& d, double v) {
    const double l = std::sqrt(d.x * d.x + d.y * d.y);
    // Also keeps the division below away from zero.
    if (l <= 1.0) return Vector3d(0.0, 0.0, 0.0);
    double k = v / l;
    if (l < 1.5) k *= (l - 1.0) * 2.0;
    return Vector3d(d.x * k, d.y * k, 0.0);
}

double distance2angle(const Vector3d& d, double fallback) {
    // Compares the squared length with 0.01, that is a length of 0.1.
    if (d.x * d.x + d.y * d.y < 0.01) return fallback;
    return std::atan2(d.y, d.x);
}

void lookat(Animator& node, const Vector3d& a, const Vector3d& b) {
    // Uses only x and y; equal points give atan2(0, 0), heading 0.
    node.setAngle(Angle(std::atan2(b.y - a.y, b.x - a.x)));
}

namespace {

// The node's local forward; toWorldDirection turns it onto the current heading.
const Vector3d FORWARD(0.0, 1.0, 0.0);

// From the node to its aim point.
Vector3d toAim(const NodeAnimator& node) {
    // The aim point is the action axis of the node's input; the result keeps any height
    // difference, which every caller here ignores by reading only x and y.
    return node.getInput().getAxis(Input::AXES_ACTION) - node.getPosition();
}

void turnTowards(NodeAnimator& node, double heading, double step) {
    // step is the turn allowed this frame, the turn rate times td.
    node.setAngle(node.getAngle().moveTo(Angle(heading), step));
}

// The horizontal velocity approaches the run velocity towards the aim
// point by at most `a` per frame; the vertical one is left to gravity.
void runTowardsAim(NodeAnimator& node, double v, double a, double td) {
    const Vector3d target = distance2velocity(toAim(node), v);
    const Vector3d u = node.getVelocity();
    Vector3d h(u.x, u.y, 0.0);
    h.moveTo(target, a * td);
    node.setVelocity(Vector3d(h.x, h.y, u.z));
}

class MoveForward : public Command {
public:
    explicit MoveForward(double v) : velocity(v) {}
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        // Moves the position directly, velocity times td along the facing, leaving the node's
        // velocity alone.
        if (event.type == Event::UPDATE)
            node.setPosition(node.getPosition() + node.toWorldDirection(FORWARD) * (velocity * event.update.td));
        return CONTINUE;
    }

private:
    double velocity;
};

class AccelerateForward : public Command {
public:
    explicit AccelerateForward(double acceleration) : a(acceleration) {}
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            // Restarts on each ENTER with one step's worth, a times the ENTER's td.
            v = a * event.update.td;
        } else if (event.type == Event::UPDATE) {
            const double td = event.update.td;
            // The speed grows before the move: with a = 2 and td = 1 throughout, ENTER sets v = 2
            // and the first UPDATE moves 4, the next 6.
            v += a * td;
            node.setPosition(node.getPosition() + node.toWorldDirection(Vector3d(0.0, v * td, 0.0)));
        }
        return CONTINUE;
    }

private:
    double a;
    double v = 0.0;
};

class InputRun : public Command {
public:
    // Acceleration comes first here, while the Lua function goTowardCursor takes the speed first.
    InputRun(double acceleration, double speed) : a(acceleration), v(speed) {}
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::UPDATE) runTowardsAim(node, v, a, event.update.td);
        return CONTINUE;
    }

protected:
    // Protected so AttackRun reuses the same speed and acceleration.
    double a;
    double v;
};

// Turns towards the aim point, then runs as InputRun with a fixed
// acceleration of 4.
class AttackRun : public InputRun {
public:
    AttackRun(double speed, double turn) : InputRun(4.0, speed), va(turn) {}
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::UPDATE) {
            const Vector3d d = toAim(node);
            // A squared distance of 0.001, about 0.03 units, guards the heading; the run does not
            // depend on the facing, so the order of the two steps does not matter.
            if (d.x * d.x + d.y * d.y >= 0.001) turnTowards(node, std::atan2(d.y, d.x), va * event.update.td);
            runTowardsAim(node, v, a, event.update.td);
        }
        return CONTINUE;
    }

private:
    double va;
};

// Turns towards the aim point, then runs along the facing (the whole
// velocity, vertical included, approaches the run).
class StrikeRun : public Command {
public:
    StrikeRun(double acceleration, double speed, double turn) : a(acceleration), v(speed), va(turn) {}
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::UPDATE) {
            const double td = event.update.td;
            const Vector3d d = toAim(node);
            // Turning first lets this frame's run use the new facing; the aim must be beyond about
            // 0.32 units (squared 0.1) to steer.
            if (d.x * d.x + d.y * d.y > 0.1) turnTowards(node, std::atan2(d.y, d.x), va * td);
            const double t = node.getAngle()();
            Vector3d u = node.getVelocity();
            // The target has z = 0, so a vertical velocity is also pulled towards zero at rate a.
            u.moveTo(Vector3d(v * std::cos(t), v * std::sin(t), 0.0), a * td);
            node.setVelocity(u);
        }
        return CONTINUE;
    }

private:
    double a, v, va;
};

// A step given once on ENTER, in the node's own frame.
class FixedStep : public Command {
public:
    explicit FixedStep(const Vector3d& step) : v(step) {}
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        // Replaces the whole velocity; example: step (0, 5, 0) gives speed 5 along the facing.
        if (event.type == Event::ENTER) node.setVelocity(node.toWorldDirection(v));
        return CONTINUE;
    }

private:
    Vector3d v;
};

// On ENTER: a jump towards the aim point (standstill within 1.0), facing it.
class StrikeStep : public Command {
public:
    explicit StrikeStep(double speed) : v(speed) {}
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            const Vector3d d = toAim(node);
            // Example: an aim 3 away at speed 6 jumps at 6; an aim 1.25 away jumps at 3; within
            // 1.0 the node stands still but still faces the aim unless it is closer than 0.1.
            node.setVelocity(distance2velocity(d, v));
            node.setAngle(Angle(distance2angle(d, node.getAngle()())));
        }
        return CONTINUE;
    }

private:
    double v;
};

// On ENTER: a step towards the aim point, or forward when it is nearer
// than 0.5, facing the step.
class AvoidStep : public Command {
public:
    explicit AvoidStep(double speed) : v(speed) {}
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            const Vector3d d = toAim(node);
            const double l = std::sqrt(d.x * d.x + d.y * d.y);
            // In the aim case f has length 1 and z = 0, so the velocity has length v and no
            // vertical part.
            const Vector3d f = l >= 0.5 ? Vector3d(d.x / l, d.y / l, 0.0) : node.toWorldDirection(FORWARD);
            node.setVelocity(f * v);
            node.setAngle(Angle(distance2angle(f, 0.0)));
        }
        return CONTINUE;
    }

private:
    double v;
};

class Brake : public Command {
public:
    explicit Brake(double deceleration) : a(deceleration) {}
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::UPDATE) {
            Vector3d u = node.getVelocity();
            // Pulls the whole velocity, vertical part included, towards zero.
            u.moveTo(Vector3d(0.0, 0.0, 0.0), a * event.update.td);
            node.setVelocity(u);
        }
        return CONTINUE;
    }

private:
    double a;
};

// Turns towards the horizontal velocity while it is at least 0.1.
class VelocityAngle : public Command {
public:
    explicit VelocityAngle(double turn) : va(turn) {}
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::UPDATE) {
            const Vector3d u = node.getVelocity();
            // A squared speed of 0.01, that is 0.1.
            if (u.x * u.x + u.y * u.y >= 0.01) turnTowards(node, std::atan2(u.y, u.x), va * event.update.td);
        }
        return CONTINUE;
    }

private:
    double va;
};

// Faces the aim point at once while it is at least 0.5 away.
class LookatCursor : public Command {
public:
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        // Acting on ENTER as well sets the facing before the first update.
        if (event.type == Event::ENTER || event.type == Event::UPDATE) {
            const Vector3d d = toAim(node);
            if (d.x * d.x + d.y * d.y >= 0.25) node.setAngle(Angle(std::atan2(d.y, d.x)));
        }
        return CONTINUE;
    }
};

// Advances along the heading it entered with at `velocity` per frame,
// swinging sideways by a * sin(va * distance travelled), facing its path.
class WaveMotion : public Command {
public:
    WaveMotion(double v, double turn, double amplitude) : velocity(v), va(turn), a(amplitude) {}
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            time = 0.0;
            startPosition = node.getPosition();
            // The path advances along +Y, a quarter turn (π/2) from heading 0 along +X, so this
            // offset lines the path up with the heading at ENTER.
            startAngle = node.getAngle()() - 1.5707963267948966;
        } else if (event.type == Event::UPDATE) {
            const double td = event.update.td;
            time += td;
            // Position comes from the total time rather than summed steps, so rounding does not
            // drift the node off the curve.
            const Vector3d now = path(time);
            node.setPosition(startPosition + now.rotateZ(startAngle));
            // The facing follows the chord of this frame's path segment, turned the same way as
            // the position.
            const Vector3d d = now - path(time - td);
            node.setAngle(Angle(std::atan2(d.y, d.x) + startAngle));
        }
        return CONTINUE;
    }

private:
    // x is the sideways swing, y the distance travelled. Example: velocity 2, va 0.5, a 1 at t = π
    // gives y = 2π and x = sin(π) = 0, back on the centre line.
    Vector3d path(double t) const { return Vector3d(a * std::sin(t * velocity * va), t * velocity, 0.0); }

    double velocity, va, a;
    // Reset on ENTER, so re-entering restarts the wave from the current position.
    double time = 0.0;
    double startAngle = 0.0;
    Vector3d startPosition;
};

class LinearRotation : public Command {
public:
    explicit LinearRotation(double v) : velocity(v) {}
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        // Adds velocity * td to the current angle each update.
        if (event.type == Event::UPDATE) node.setAngle(node.getAngle() + Angle(velocity * event.update.td));
        return CONTINUE;
    }

private:
    double velocity;
};

// ---- Lua functions --------------------------------------------------------

int moveForward(lua_State* L) { return newCommand(L, new MoveForward(finiteNumber(L, 1))); }

int accelerateForward(lua_State* L) { return newCommand(L, new AccelerateForward(finiteNumber(L, 1))); }

// The Lua order is (speed, acceleration), swapped for the constructor.
int goTowardCursor(lua_State* L) {
    const double v = finiteNumber(L, 1);
    const double a = finiteNumber(L, 2);
    return newCommand(L, new InputRun(a, v));
}

// Takes the speed, then the turn rate.
int attackRun(lua_State* L) {
    const double v = finiteNumber(L, 1);
    const double va = finiteNumber(L, 2);
    return newCommand(L, new AttackRun(v, va));
}

// Takes acceleration, speed and turn rate, in the constructor's order.
int strikeRun(lua_State* L) {
    const double a = finiteNumber(L, 1);
    const double v = finiteNumber(L, 2);
    const double va = finiteNumber(L, 3);
    return newCommand(L, new StrikeRun(a, v, va));
}

// The step is in the node's frame, with +Y forward.
int fixedStep(lua_State* L) {
    const double x = finiteNumber(L, 1), y = finiteNumber(L, 2), z = finiteNumber(L, 3);
    return newCommand(L, new FixedStep(Vector3d(x, y, z)));
}

int strikeStep(lua_State* L) { return newCommand(L, new StrikeStep(finiteNumber(L, 1))); }

int avoidStep(lua_State* L) { return newCommand(L, new AvoidStep(finiteNumber(L, 1))); }

int brake(lua_State* L) { return newCommand(L, new Brake(finiteNumber(L, 1))); }

int syncFrontToVelocity(lua_State* L) { return newCommand(L, new VelocityAngle(finiteNumber(L, 1))); }

int lookatCursor(lua_State* L) { return newCommand(L, new LookatCursor()); }

// Takes the velocity, the swing's turn factor and the amplitude.
int moveWave(lua_State* L) {
    const double velocity = finiteNumber(L, 1);
    const double va = finiteNumber(L, 2);
    const double a = finiteNumber(L, 3);
    return newCommand(L, new WaveMotion(velocity, va, a));
}

int rotateLinearly(lua_State* L) { return newCommand(L, new LinearRotation(finiteNumber(L, 1))); }

}  // namespace

// Null-terminated, as luaL_Reg arrays must be.
extern const luaL_Reg motions[] = {
    ZARV_LUA_FUNCTION(goTowardCursor),
    ZARV_LUA_FUNCTION(syncFrontToVelocity),
    ZARV_LUA_FUNCTION(brake),
    ZARV_LUA_FUNCTION(avoidStep),
    ZARV_LUA_FUNCTION(strikeStep),
    ZARV_LUA_FUNCTION(fixedStep),
    ZARV_LUA_FUNCTION(attackRun),
    ZARV_LUA_FUNCTION(moveForward),
    ZARV_LUA_FUNCTION(lookatCursor),
    ZARV_LUA_FUNCTION(moveWave),
    ZARV_LUA_FUNCTION(strikeRun),
    ZARV_LUA_FUNCTION(rotateLinearly),
    ZARV_LUA_FUNCTION(accelerateForward),
    {nullptr, nullptr},
};

}  // namespace libcommands
