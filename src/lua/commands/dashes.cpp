// Dash and throw moves, placed by position during one animation: a dash
// ahead that terrain cuts short, a run toward the aim point that ends in
// another animation, a copy that slides and then flickers around its place,
// and a boomerang that flies out and back.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "lua/commands/bullets.hpp"
#include "lua/commands/changers.hpp"
#include "lua/commands/commands.hpp"
#include "lua/commands/moves.hpp"
#include "zarv/input.hpp"

namespace libcommands {

namespace {

constexpr double PI = 3.141592653589793;
constexpr double GOLDEN_ANGLE = 2.399963229728653;

// The point x in front of the node.
Vector3d ahead(const Animator& node, double x) { return node.toWorldSpace(Vector3d(0.0, x, 0.0)); }

// Covers the fraction k of what is left to a goal `range` ahead (stopped
// short of terrain) at each update, k growing from 0 at t0 to 1 at t1 of
// the animation; faces -Y.
class ZenfoMotion : public Command {
public:
    ZenfoMotion(double r, double a, double b) : range(r), t0(a), t1(b) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            const Vector3d p = node.getPosition();
            goal = goalOfBullet(node.root().getWorld(), p, ahead(node, range));
        } else if (event.type == Event::UPDATE) {
            const double k = std::min((node.getTimer().current.time - t0) / (t1 - t0), 1.0);
            node.setPosition(node.getPosition() * (1.0 - k) + goal * k);
            node.setAngle(Angle(-PI / 2.0));
        }
        return CONTINUE;
    }

private:
    Vector3d goal;
    double range, t0, t1;
};

// Runs forward as far as the aim point lies ahead (at least rangeMin); the
// update that uses the distance up starts the next animation.
class BreltMotion : public Command {
public:
    BreltMotion(double r, double v, const MultiAnimationChanger::Animation& a)
        : rangeMin(r), velocity(v), animation(a) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            const Vector3d d =
                parentOf(node, "breltMotion").getInput().getAxis(Input::AXES_ACTION) - node.getPosition();
            l = std::max(d * node.toWorldDirection(Vector3d(0.0, 1.0, 0.0)), rangeMin);
        } else if (event.type == Event::UPDATE) {
            double step = velocity * event.update.td;
            if (step >= l) {
                node.getMutableTimer().set(animation.index, animation.time);
                step = l;
            }
            node.setPosition(node.getPosition() + node.toWorldDirection(Vector3d(0.0, step, 0.0)));
            l -= step;
        }
        return CONTINUE;
    }

private:
    double l = 0.0;
    double rangeMin, velocity;
    MultiAnimationChanger::Animation animation;
};

// Slides to a point ahead (behind for a negative distance) until
// periodOfBack, then jumps 3 back and forth each frame along headings a
// golden angle apart per pair of frames, a quarter turn further per copy.
class CopyMoskMotion : public Command {
public:
    CopyMoskMotion(double period, double distance, int i) : periodOfBack(period), distanceOfBack(distance), index(i) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            start = node.getPosition();
            goal = ahead(node, distanceOfBack);
        } else if (event.type == Event::UPDATE) {
            const double t = node.getTimer().current.time;
            // A period of 0 has no slide (a time before it would divide by 0).
            if (t < periodOfBack && periodOfBack != 0.0) {
                const double k = (1.0 - std::cos(PI * t / periodOfBack)) / 2.0;
                node.setPosition(start * (1.0 - k) + goal * k);
            } else {
                flicker(node, t - periodOfBack);
            }
        }
        return CONTINUE;
    }

private:
    void flicker(NodeAnimator& node, double since) {
        // Frames counted in 64 bits; a clock beyond them counts as the last.
        const double limit = 4.0e18;
        const int64_t frame = int64_t(std::clamp(std::trunc(since), -limit, limit));
        const int64_t h = frame >> 1;
        node.setAngle(Angle(double(h) * GOLDEN_ANGLE + index * PI / 2.0));
        const double step = frame % 2 == 0 ? -3.0 : 3.0;
        node.setPosition(node.getPosition() + node.toWorldDirection(Vector3d(0.0, step, 0.0)));
    }

    Vector3d start, goal;
    double periodOfBack, distanceOfBack;
    int index;
};

// Flies from where it was thrown to a point `range` ahead (stopped short of
// terrain) by the middle of its animation and back by its end; stays put
// when terrain lies between the thrower and it.
class MaidBoomerangMotion : public Command {
public:
    explicit MaidBoomerangMotion(double r) : range(r) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            start = node.getPosition();
            const NodeAnimator& thrower = parentOf(node, "maidBoomerangMotion");
            if (terrainBetween(node, start, thrower.getPosition())) {
                goal = start;
            } else {
                goal = goalOfBullet(node.root().getWorld(), start, ahead(node, range));
            }
        } else if (event.type == Event::UPDATE) {
            const double u = 2.0 * animationProgress(node) - 1.0;
            node.setPosition(start * (u * u) + goal * (1.0 - u * u));
        }
        return CONTINUE;
    }

private:
    Vector3d start, goal;
    double range;
};

// ---- Lua functions --------------------------------------------------------

int zenfoMotion(lua_State* L) {
    const double range = finiteNumber(L, 1), t0 = finiteNumber(L, 2), t1 = finiteNumber(L, 3);
    if (!(t1 > t0)) luaL_argerror(L, 3, "t1 above t0 expected");
    return newCommand(L, new ZenfoMotion(range, t0, t1));
}

int breltMotion(lua_State* L) {
    const double rangeMin = finiteNumber(L, 1), velocity = finiteNumber(L, 2);
    MultiAnimationChanger::Animation a;
    a.time = finiteNumber(L, 3);
    a.index = integer(L, 4);
    return newCommand(L, new BreltMotion(rangeMin, velocity, a));
}

int copyMoskMotion(lua_State* L) {
    const double period = finiteNumber(L, 1), distance = finiteNumber(L, 2);
    return newCommand(L, new CopyMoskMotion(period, distance, integer(L, 3)));
}

int maidBoomerangMotion(lua_State* L) { return newCommand(L, new MaidBoomerangMotion(finiteNumber(L, 1))); }

}  // namespace

extern const luaL_Reg dashes[] = {
    ZARV_LUA_FUNCTION(copyMoskMotion),
    ZARV_LUA_FUNCTION(maidBoomerangMotion),
    ZARV_LUA_FUNCTION(breltMotion),
    ZARV_LUA_FUNCTION(zenfoMotion),
    {nullptr, nullptr},
};

}  // namespace libcommands
