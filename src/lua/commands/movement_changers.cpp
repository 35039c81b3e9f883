// Animation changes driven by how the node moves: its speed, how far it
// turned since entering, and on which side its heading lies.
#include <cmath>

#include "lua/commands/commands.hpp"

namespace libcommands {

namespace {

// Changes when the horizontal speed since the previous update (units per
// second) is below the threshold (Below) or at least it (not Below).
// Steps shorter than half a frame are not measured.
template <bool Below>
class SyncAnimationWithVelocity : public Command {
public:
    SyncAnimationWithVelocity(double v, double t, int a) : threshold(v), time(t), anim(a) {}
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type != Event::UPDATE || !(event.update.td >= 0.5)) return CONTINUE;
        const Vector3d d = node.getPosition() - node.getPreviousPosition();
        const double speed = std::sqrt(d.x * d.x + d.y * d.y) / event.update.td * 30.0;
        if (Below ? speed < threshold : speed >= threshold) node.getMutableTimer().set(anim, time);
        return CONTINUE;
    }

private:
    double threshold;
    double time;
    int anim;
};

// Changes to animL once the node has turned left by at least the threshold
// since ENTER, to animR once it has turned as far right.
class ChangeAnimationOnTurn : public Command {
public:
    ChangeAnimationOnTurn(double t, double tm, int l, int r) : threshold(t), time(tm), animL(l), animR(r) {}
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            initialAngle = node.getAngle();
        } else if (event.type == Event::UPDATE) {
            const double diff = (node.getAngle() - initialAngle)();
            if (diff >= threshold) {
                node.getMutableTimer().set(animL, time);
            } else if (diff <= -threshold) {
                node.getMutableTimer().set(animR, time);
            }
        }
        return CONTINUE;
    }

private:
    Angle initialAngle;
    double threshold;
    double time;
    int animL, animR;
};

// With sign >= 0, changes while the node has not turned right by more than
// the threshold since ENTER; with sign < 0, while it has not turned left
// by more than it.
class ChangeAnimationOnStraight : public Command {
public:
    ChangeAnimationOnStraight(double t, double s, double tm, int a) : threshold(t), sign(s), time(tm), anim(a) {}
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            previousAngle = node.getAngle();
        } else if (event.type == Event::UPDATE) {
            const double diff = (node.getAngle() - previousAngle)();
            if (sign >= 0.0 ? diff >= -threshold : diff <= threshold) node.getMutableTimer().set(anim, time);
        }
        return CONTINUE;
    }

private:
    Angle previousAngle;
    double threshold;
    double sign;
    double time;
    int anim;
};

// ---- Lua functions --------------------------------------------------------

// Argument 1 must be a boolean: true for "below the threshold".
int changeAnimationIfVelocity(lua_State* L) {
    const bool below = Lua(L)[1];
    const double threshold = finiteNumber(L, 2);
    const int anim = integer(L, 3);
    const double time = finiteNumber(L, 4);
    if (below) return newCommand(L, new SyncAnimationWithVelocity<true>(threshold, time, anim));
    return newCommand(L, new SyncAnimationWithVelocity<false>(threshold, time, anim));
}

int changeAnimationOnTurn(lua_State* L) {
    const double threshold = finiteNumber(L, 1);
    const double time = finiteNumber(L, 2);
    const int animL = integer(L, 3);
    const int animR = integer(L, 4);
    return newCommand(L, new ChangeAnimationOnTurn(threshold, time, animL, animR));
}

int changeAnimationOnStraight(lua_State* L) {
    const double threshold = finiteNumber(L, 1);
    const double sign = finiteNumber(L, 2);
    const double time = finiteNumber(L, 3);
    const int anim = integer(L, 4);
    return newCommand(L, new ChangeAnimationOnStraight(threshold, sign, time, anim));
}

}  // namespace

extern const luaL_Reg movementChangers[] = {
    ZARV_LUA_FUNCTION(changeAnimationIfVelocity),
    ZARV_LUA_FUNCTION(changeAnimationOnTurn),
    ZARV_LUA_FUNCTION(changeAnimationOnStraight),
    {nullptr, nullptr},
};

}  // namespace libcommands
