// The partner controller (entry 4 of "libai"): follows the player and
// fights the nearest enemy in sight, with a tactic per weapon.
#include <cmath>
#include <memory>

#include "lua/ai/ai.hpp"
#include "zarv/action_scene.hpp"
#include "zarv/lua.hpp"
#include "zarv/lua_args.hpp"

namespace libai {

namespace {

// Drives a partner one update at a time. It follows the player in NORMAL mode and fights in ATTACK
// mode. It enters ATTACK within 3 units of the player when an enemy is found, and leaves it at 20
// units or when no enemy is found.
class PartnerAI : public AI {
public:
    enum Equipment : int32_t {
        TYPE_SWORD = 0,
        TYPE_TWINBLADE = 1,
        TYPE_GREATSWORD = 2,
        TYPE_BOW = 3,
        TYPE_QUORRO = 4,
        TYPE_DAGGER = 5,
        TYPE_ONEHANDSWORD = 6,
        TYPE_DOLL = 7,
        TYPE_ETC = 8,
        TYPE_BLADE = 9,
    };
    enum Animations {
        ANIM_STAND = 0,
        ANIM_RUN = 1,
        ANIM_AVOID = 2,
        ANIM_DAGGER_R = 3,
        ANIM_DAGGER_R1 = 4,
        ANIM_DOLL_R = 5,
        ANIM_DOLL_R1 = 6,
        ANIM_DRUMEL0 = 7,
        ANIM_DRUMEL1 = 8,
        ANIM_TOTAL = 9,
    };
    enum Modes { NORMAL = 0, ATTACK = 1 };

    // Only the stand and run animation indices come from the script; the rest are looked up by
    // name on ENTER.
    PartnerAI(int32_t w, int32_t stand, int32_t run) : weapon(Equipment(w)), range(getRangeOf(w)) {
        anims[ANIM_STAND] = stand;
        anims[ANIM_RUN] = run;
    }

    // The reach of a weapon; 2 for a value that is no weapon.
    static double getRangeOf(int32_t w) {
        // Indexed by Equipment: bow, quorro, dagger and doll reach 20, etc reaches 4 and the rest
        // 2. For example, w = 3 gives 20 and w = 10 falls outside the table and gives 2.
        static const double ranges[] = {2, 2, 2, 20, 20, 20, 2, 20, 4, 2};
        return w >= 0 && w < int32_t(sizeof ranges / sizeof ranges[0]) ? ranges[w] : 2.0;
    }

    ExecuteResult execute(const Event& event) override {
        if (!parent) return CONTINUE;
        if (event.type == Event::ENTER) {
            static const char* const names[] = {"avoid",  "dagger_r",    "dagger_r1",  "doll_r",
                                                "doll_r1", "shotdrumel0", "shotdrumel1"};
            // names[i - ANIM_AVOID] maps ANIM_AVOID (2) to "avoid" through ANIM_DRUMEL1 (8) to
            // "shotdrumel1", so the table must keep the enum's order.
            for (int i = ANIM_AVOID; i < ANIM_TOTAL; ++i) anims[i] = parent->getAnimationIndexOf(names[i - ANIM_AVOID]);
            // Aiming at its own position keeps the partner still until the first update.
            setAim(parent->getPosition());
        } else if (event.type == Event::UPDATE) {
            update(*parent, event.update.td);
        }
        return CONTINUE;
    }

private:
    void update(NodeAnimator& owner, double td) {
        // Buttons are pressed anew each update, so a press lasts one update unless repeated.
        releaseAll();
        const Vector3d p = owner.getPosition();
        const std::shared_ptr<NodeAnimator> player = findPlayer(*this);
        if (!player) {
            setAim(p);
            return;
        }
        // Only a living enemy in clear sight and inside the camera frame counts.
        const std::shared_ptr<NodeAnimator> enemy = getNearestAnimator(root().enemies(), p, true, true);
        const Vector3d q = player->getPosition();
        // d2 is squared, so 9, 16 and 400 stand for 3, 4 and 20 units.
        const double d2 = horizontalDistance2(p, q);
        const Timer::Item cur = owner.getTimer().current;

        if (mode == NORMAL) {
            if (d2 <= 9.0 && enemy) {
                mode = ATTACK;
                attack(*enemy, p, cur, td);
            } else {
                follow(owner, p, q, d2, cur, td);
            }
            return;
        }
        if (d2 >= 400.0 || !enemy) {
            // Flipping here makes the next fight circle the other way.
            turnsClockwise = !turnsClockwise;
            mode = NORMAL;
            follow(owner, p, q, d2, cur, td);
            return;
        }
        adjustHoldTime(owner, cur, td);
        attack(*enemy, p, cur, td);
    }

    // A partner that keeps standing in the fight changes the side it
    // circles to; one that has just dodged on the spot does so at once.
    void adjustHoldTime(const NodeAnimator& owner, const Timer::Item& cur, double td) {
        // holdTime counts how long the partner has stood; after 15 it changes side and starts
        // over.
        if (cur.index == anims[ANIM_STAND]) {
            holdTime += td;
            if (holdTime >= 15.0) {
                turnsClockwise = !turnsClockwise;
                holdTime = 0.0;
            }
        } else if ((cur.index == anims[ANIM_RUN] || cur.index == anims[ANIM_AVOID]) && holdTime < 15.0) {
            if (cur.index == anims[ANIM_AVOID] && cur.time <= 6.0) {
                const Vector3d v = owner.getVelocity();
                // A dodge in its first 6 time units with horizontal speed of 5 or less sets 16.
                // That is already past 15, so the next standing update flips the side.
                holdTime = v.x * v.x + v.y * v.y <= 25.0 ? 16.0 : 0.0;
            } else {
                holdTime = 0.0;
            }
        }
    }

    // Runs after the player; one that stands 4 units away or more for 15
    // frames is put beside it.
    void follow(NodeAnimator& owner, const Vector3d& p, const Vector3d& q, double d2, const Timer::Item& cur,
                double td) {
        // Leaving the fight clears the dagger's turning points.
        numTurningPoint = 0;
        turningPointTime = 0.0;
        if (cur.index == anims[ANIM_STAND] && d2 >= 16.0) {
            holdTime += td;
            if (holdTime >= 15.0) {
                holdTime = 0.0;
                owner.setPosition(q);
            }
        } else {
            holdTime = 0.0;
        }
        // Within 3 units the partner aims at itself and so stops.
        setAim(d2 >= 9.0 ? q : p);
    }

    void attack(NodeAnimator& enemy, const Vector3d& p, const Timer::Item& cur, double td) {
        const Vector3d x = enemy.getPosition();
        const double dx = x.x - p.x, dy = x.y - p.y;
        const double l = std::sqrt(dx * dx + dy * dy);
        // With no usable direction, nothing is aimed or pressed this update.
        if (l == 0.0 || !std::isfinite(l)) return;
        const double nx = dx / l, ny = dy / l;
        // f is the enemy's forward (local +y) in world space.
        const Vector3d f = enemy.toWorldDirection(Vector3d(0.0, 1.0, 0.0));

        // Out of the way of an enemy that faces the partner, unless it is
        // knocked back.
        const bool busy = cur.index == anims[ANIM_STAND] || cur.index == anims[ANIM_RUN] ||
                          cur.index == anims[ANIM_AVOID];
        // A dot of -cos 45° or less means the enemy faces the partner within 45°. Short-range
        // weapons always step aside; long-range ones only while standing, running or dodging.
        if (nx * f.x + ny * f.y <= -0.7071067811865476 && (range < 10.0 || busy) &&
            enemy.getTimer().current.index != enemy.getAnimationIndexOf("knockback")) {
            // This is a perpendicular of length 2. For example, n = (1, 0) circling clockwise
            // gives s = (0, -2) and an aim of p + (1, -2).
            const double sx = turnsClockwise ? 2.0 * ny : -2.0 * ny;
            const double sy = turnsClockwise ? -2.0 * nx : 2.0 * nx;
            setAim(Vector3d(p.x + nx + sx, p.y + ny + sy, p.z));
            if (l <= 2.0) press(BUTTONS_AVOID);
            return;
        }
        setAim(x);
        if (weapon == TYPE_DAGGER)
            daggerTactic(x, l, cur, td);
        else if (weapon == TYPE_DOLL)
            dollTactic(x, f, l, cur, td);
        else if (l <= range)
            press(BUTTONS_ATTACK);
    }

    // Places four turning points around the enemy with the special move,
    // then throws; 300 frames without a throw start over.
    void daggerTactic(const Vector3d& x, double l, const Timer::Item& cur, double td) {
        // Each animation event in a dagger_r animation counts one placed point and restarts the
        // 300-unit timeout.
        if (cur.event != Timer::NONE && (cur.index == anims[ANIM_DAGGER_R] || cur.index == anims[ANIM_DAGGER_R1])) {
            ++numTurningPoint;
            turningPointTime = 300.0;
        }
        turningPointTime -= td;
        if (turningPointTime <= 0.0) numTurningPoint = 0;
        // While the count is 0 to 3 it indexes offsets. The timeout has reset the count to 0
        // before this test, so the index never passes 3.
        if (turningPointTime <= 0.0 || numTurningPoint <= 3) {
            press(BUTTONS_SPECIAL);
            release(BUTTONS_ATTACK);
            // The offsets are 2 units left, right, below and above the enemy in x and y.
            static const double offsets[4][2] = {{-2, 0}, {2, 0}, {0, -2}, {0, 2}};
            setAim(Vector3d(x.x + offsets[numTurningPoint][0], x.y + offsets[numTurningPoint][1], x.z));
            return;
        }
        release(BUTTONS_SPECIAL);
        // After four points the dagger attacks within its range of 20.
        if (l <= range) press(BUTTONS_ATTACK);
    }

    // Leads the doll around the enemy while it flies; fires the Drumel
    // shots; never attacks directly.
    void dollTactic(const Vector3d& x, const Vector3d& f, double l, const Timer::Item& cur, double td) {
        // In the first 3 time units of doll_r, the enemy's position is recorded as the doll's
        // target.
        if (cur.index == anims[ANIM_DOLL_R] && cur.time <= 3.0) {
            sightOfDoll = x;
            setAim(x);
            press(BUTTONS_SPECIAL);
        } else if (cur.index == anims[ANIM_DOLL_R] || cur.index == anims[ANIM_DOLL_R1]) {
            if (l <= 2.0) {
                release(BUTTONS_SPECIAL);
                return;
            }
            const Vector3d s = x - sightOfDoll;
            const double s2 = s.x * s.x + s.y * s.y;
            // An enemy that moved under 0.1 units is led 4 units behind its facing. One that moved
            // under 3 units is led 4 units further along its motion; beyond that the doll is let
            // go.
            if (s2 < 0.01) {
                setAim(x - f * 4.0);
                press(BUTTONS_SPECIAL);
            } else if (s2 < 9.0) {
                setAim(x + s.safeNormalized() * 4.0);
                press(BUTTONS_SPECIAL);
            } else {
                release(BUTTONS_SPECIAL);
            }
        } else if (cur.index == anims[ANIM_DRUMEL0]) {
            press(BUTTONS_SPECIAL);
            // turningPointTime is reused here as the Drumel shot timer.
            turningPointTime = 0.0;
        } else if (cur.index == anims[ANIM_DRUMEL1]) {
            turningPointTime += td;
            // The second shot is held for 45 time units.
            if (turningPointTime <= 45.0) press(BUTTONS_SPECIAL);
        } else {
            // In any other animation, special is pressed to send the doll out.
            press(BUTTONS_SPECIAL);
        }
    }

    Equipment weapon;
    double range;
    // These are animation indices by Animations; they stay 0 until set.
    int32_t anims[ANIM_TOTAL] = {};
    int32_t numTurningPoint = 0;
    bool turnsClockwise = false;
    Modes mode = NORMAL;
    // holdTime is shared by adjustHoldTime and follow, and each resets it.
    double holdTime = 0.0;
    // turningPointTime is the dagger timeout and the Drumel timer.
    double turningPointTime = 0.0;
    Vector3d sightOfDoll;
};

// All three arguments are checked before anything is made.
int createPartnerAI(lua_State* L) {
    const int weapon = luaargs::integer(L, 1);
    const int stand = luaargs::integer(L, 2);
    const int run = luaargs::integer(L, 3);
    // The controller is pushed as a NodeAnimator; an out-of-table weapon gets range 2 and the
    // plain attack.
    Lua(L).push(std::shared_ptr<NodeAnimator>(std::make_shared<PartnerAI>(weapon, stand, run)));
    return 1;
}

}  // namespace

// The table is null-terminated as luaL_Reg arrays require.
extern const luaL_Reg partner[] = {
    ZARV_LUA_FUNCTION(createPartnerAI),
    {nullptr, nullptr},
};

}  // namespace libai
