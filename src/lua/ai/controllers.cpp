// AI controllers that stand, wander or chase (entries 1 to 3 of "libai"),
// and the script's random numbers (entry 17).
#include <cmath>
#include <memory>

#include "lua/ai/ai.hpp"
#include "sfmt/random.hpp"
#include "vx/system/camera.hpp"
#include "zarv/lua.hpp"
#include "zarv/lua_args.hpp"

namespace libai {

namespace {

// Aims at its character's own position: the character stands.
class NoWalkAI : public AI {
public:
    // Re-aiming on every UPDATE, not only on ENTER, keeps the aim on the character's current
    // position after anything else moves it; a controller with no parent writes nothing.
    ExecuteResult execute(const Event& event) override {
        if (parent && (event.type == Event::ENTER || event.type == Event::UPDATE)) setAim(parent->getPosition());
        return CONTINUE;
    }
};

// Aims 2 units away from its character in a random direction that changes
// every 60 frames: the character wanders around its spot.
class TalkableAI : public AI {
public:
    ExecuteResult execute(const Event& event) override {
        if (event.type == Event::ENTER) {
            time = 0.0;
            choose();
        } else if (event.type == Event::UPDATE) {
            // The leftover is kept instead of zeroing the clock, so changes stay evenly spaced:
            // time 59.5 plus td 1.0 gives 60.5, which becomes 0.5, and the next change comes 59.5
            // units of td later.
            time += event.update.td;
            if (time >= 60.0) {
                time -= 60.0;
                choose();
            }
        } else {
            return CONTINUE;
        }
        // The aim is rebuilt from the current position on each event, so the 2-unit offset moves
        // with the character rather than marking a fixed point.
        if (parent) setAim(parent->getPosition() + direction);
        return CONTINUE;
    }

private:
    void choose() {
        // A draw from [0, 1] scaled by 2π gives the angle; the resulting direction is horizontal
        // and always 2 units long.
        const double a = Random::instance().get() * 6.283185307179586;
        direction = Vector3d(2.0 * std::cos(a), 2.0 * std::sin(a), 0.0);
    }

    Vector3d direction;
    double time = 0.0;
};

// Chases the nearest living player: attacks it within `short_range`, uses
// its special move now and then within `long_range` when nothing stands in
// the way, and side-steps when it gets stuck.
class EnemyAI : public AI {
public:
    // button.time starts at 0, so the first free update outside short range that passes the camera
    // test rolls the special move at once.
    EnemyAI(double shortRange, double longRange, bool fromOutOfCamera) {
        button.short_range = shortRange;
        button.long_range = longRange;
        button.attacksFromOutOfCamera = fromOutOfCamera;
    }

    ExecuteResult execute(const Event& event) override {
        if (!parent) return CONTINUE;
        if (event.type == Event::ENTER) {
            animation.animStand = parent->getAnimationIndexOf("stand");
            animation.animRun = parent->getAnimationIndexOf("run");
            // A character with no "run" falls back to "walk"; when both are missing, animRun stays
            // negative and only stand counts as free.
            if (animation.animRun < 0) animation.animRun = parent->getAnimationIndexOf("walk");
        } else if (event.type == Event::UPDATE) {
            update(*parent, event.update.td);
        }
        return CONTINUE;
    }

private:
    void update(NodeAnimator& owner, double td) {
        const Timer& timer = owner.getTimer();
        const Timer::Item cur = timer.current, next = timer.next;
        const Vector3d e = owner.getPosition();

        // Besides a missing or removed target, each fresh start of the stand animation picks the
        // nearest player again, so the chase switches to a closer player whenever it returns to
        // standing.
        if (!target.target || !target.target->parent ||
            (cur.index == animation.animStand && cur.event == Timer::CHANGE)) {
            target.target = getNearestAnimator(owner.root().players(), e, false, false);
            // The target's "avoid" index is looked up once per choice, so aim() can tell when that
            // target starts to dodge.
            if (target.target) target.animAvoid = target.target->getAnimationIndexOf("avoid");
        }
        if (!target.target) {
            // With no player left, every button is released and the aim sits on its own position,
            // so it stands still.
            releaseAll();
            setAim(e);
            return;
        }
        // Held while it is asked: nothing below may drop it.
        const std::shared_ptr<NodeAnimator> chased = target.target;
        const Vector3d t = chased->getPosition();

        // decideButton must run first: aim() reads the button.button that it has just chosen.
        decideButton(owner, next, e, t, td);
        aim(owner, next, *chased, e, t, td);
    }

    bool isFree(const Timer::Item& next) const {
        // The next animation being stand or run means the character is not busy with an attack or
        // another move.
        return next.index == animation.animStand || next.index == animation.animRun;
    }

    void decideButton(NodeAnimator& owner, const Timer::Item& next, const Vector3d& e, const Vector3d& t, double td) {
        // Releasing everything first means a button stays down only on updates that choose it
        // again.
        releaseAll();
        if (isFree(next)) {
            // The choice is cleared only while free; when busy, button.button keeps its last value
            // and is pressed again below.
            button.button = -1;
            // Unless attacksFromOutOfCamera is set, buttons are chosen only while its own position
            // is in the camera's frame.
            if (button.attacksFromOutOfCamera || VxCamera().isInFrame(e, 0.25)) {
                const double d2 = horizontalDistance2(e, t);
                // Squared values are compared to avoid a square root: with short_range 3, attacks
                // happen at d2 <= 9.
                if (d2 <= button.short_range * button.short_range) {
                    button.button = BUTTONS_ATTACK;
                } else {
                    // The cooldown runs down only on free, in-camera updates outside short range;
                    // each expiry rerolls it to 15–45 and leaves the button at -1 when the target
                    // is beyond long range or terrain blocks the way.
                    button.time -= td;
                    if (button.time <= 0.0) {
                        button.time = Random::instance().get() * 30.0 + 15.0;
                        if (d2 <= button.long_range * button.long_range)
                            button.button = isClear(owner, e, t) ? BUTTONS_SPECIAL : -1;
                    }
                }
            }
        }
        if (button.button >= 0) press(Buttons(button.button));
    }

    void aim(NodeAnimator& owner, const Timer::Item& next, const NodeAnimator& chased, const Vector3d& e,
             const Vector3d& t, double td) {
        // Aiming is re-armed when the next animation is a change into stand or run, or a loop.
        if ((next.event == Timer::CHANGE && isFree(next)) || next.event == Timer::LOOP) axis.sight.aims = true;
        if (button.button >= 0) {
            // A target that has just started to dodge is not followed: the
            // aim stays where it was.
            if (axis.sight.aims) {
                setAim(t);
                const Timer::Item& c = chased.getTimer().current;
                // Once the target's avoid animation has just started, aims turns false, and the
                // aim stays frozen until the next re-arm.
                axis.sight.aims = !(c.index == target.animAvoid && c.event == Timer::CHANGE);
            }
            // While a button is chosen, the route clock does not advance and no side-step happens.
            return;
        }
        EnemyRoute& route = axis.route;
        route.time += td;
        const Vector3d v = owner.getVelocity();
        // Every 30 units of td with a horizontal speed of at most 2 (squared 4), the side flips: 0
        // becomes 1, then -1, then 1 again. It never returns to 0, so after the first stall it
        // keeps side-stepping. While moving faster, time keeps growing and is checked again on
        // each update.
        if (route.time >= 30.0 && v.x * v.x + v.y * v.y <= 4.0) {
            route.time = 0.0;
            route.turnDirection = route.turnDirection == 0 ? 1 : -route.turnDirection;
        }
        if (route.turnDirection == 0) {
            setAim(t);
            return;
        }
        // side is n turned a quarter turn and scaled to 2, so the aim lies 45° off the line to the
        // target. For n = (1, 0) and a positive turnDirection, the aim is e + (2, -2).
        const Vector3d n = (t - e).safeNormalized();
        const Vector3d side = route.turnDirection > 0 ? Vector3d(2.0 * n.y, -2.0 * n.x, 0.0)
                                                      : Vector3d(-2.0 * n.y, 2.0 * n.x, 0.0);
        setAim(e + n * 2.0 + side);
    }

    struct EnemyAnimation {
        int32_t animStand = 0, animRun = 0;
    } animation;
    struct EnemyTarget {
        std::shared_ptr<NodeAnimator> target;
        // -1 until a target has been chosen.
        int32_t animAvoid = -1;
    } target;
    struct EnemyRoute {
        double time = 0.0;
        int32_t turnDirection = 0;
    };
    struct EnemySight {
        bool aims = false;
    };
    struct EnemyAxis {
        EnemyRoute route;
        EnemySight sight;
    } axis;
    struct EnemyButton {
        double short_range = 0.0, long_range = 0.0;
        double time = 0.0;
        bool attacksFromOutOfCamera = false;
        // -1 means no button is chosen.
        int32_t button = -1;
    } button;
};

// ---- Lua functions --------------------------------------------------------

int pushNode(lua_State* L, const std::shared_ptr<NodeAnimator>& node) {
    // Leaves the node on the Lua stack as the function's only result.
    Lua(L).push(node);
    return 1;
}

int createNoWalkAI(lua_State* L) { return pushNode(L, std::make_shared<NoWalkAI>()); }

int createTalkableAI(lua_State* L) { return pushNode(L, std::make_shared<TalkableAI>()); }

// Never an argument error: what is not a number counts as 0.
int createEnemyAI(lua_State* L) {
    // A range of 0 means an attack only when standing on the target's spot, and a special move
    // never happens unless both are at the same spot.
    const double shortRange = luaargs::lenientNumber(L, 1);
    const double longRange = luaargs::lenientNumber(L, 2);
    // A missing third argument, nil or false all mean the camera test applies.
    const bool fromOutOfCamera = lua_toboolean(L, 3) != 0;
    return pushNode(L, std::make_shared<EnemyAI>(shortRange, longRange, fromOutOfCamera));
}

// random(n): an integer in 1..n (1 for n <= 0, NaN included; n rounded by
// the integer rule and clamped to 2^31 - 1); random(): a number in [0, 1].
int random(lua_State* L) {
    Random& r = Random::instance();
    if (!lua_isnumber(L, 1)) {
        lua_pushnumber(L, r.get());
        return 1;
    }
    // Rounding comes first: 2.5 becomes 2 and 0.4 becomes 0, and 0 yields 1.
    const double n = luaargs::roundHalfEven(lua_tonumber(L, 1));
    // Written negated so that NaN, which fails every comparison, also yields 1.
    if (!(n > 0.0)) {
        lua_pushinteger(L, 1);
        return 1;
    }
    // Clamping before the int conversion keeps a huge n from overflowing the cast.
    const int limit = n >= 2147483647.0 ? 2147483647 : int(n);
    lua_pushinteger(L, r.get(limit) + 1);
    return 1;
}

}  // namespace

extern const luaL_Reg controllers[] = {
    ZARV_LUA_FUNCTION(createNoWalkAI),
    ZARV_LUA_FUNCTION(createTalkableAI),
    ZARV_LUA_FUNCTION(createEnemyAI),
    ZARV_LUA_FUNCTION(random),
    {nullptr, nullptr},
};

}  // namespace libai
