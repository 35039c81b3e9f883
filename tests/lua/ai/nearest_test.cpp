// Commands acting on the nearest enemy: turning towards it, staying on it,
// pulling it in front of the owner, and a bit flying onto it and around it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "lua/host/field.hpp"

namespace {

using luahost::Dummy;
using luahost::Field;

constexpr double PI = 3.141592653589793;

const Animator::Event enterEvent{Animator::Event::ENTER};

#define EXPECT_VEC(v, ex, ey, ez, eps)      \
    do {                                    \
        const Vector3d v_ = (v);            \
        EXPECT_NEAR(v_.x, (ex), eps) << #v; \
        EXPECT_NEAR(v_.y, (ey), eps) << #v; \
        EXPECT_NEAR(v_.z, (ez), eps) << #v; \
    } while (0)

// The command global made by `maker` (a libai call).
std::shared_ptr<Command> make(Field& f, const std::string& maker) {
    f.ok("c = ai." + maker);
    return f.command("c");
}

TEST(LookatNearestEnemy, TurnsOnceTowardsAnEnemyNotOnItsSpot) {
    const struct {
        double ex, ey;
        double angle;  // expected; NAN: unchanged
    } cases[] = {
        {0.03, 0.0, NAN},  // squared 0.0009
        {0.04, 0.0, 0.0},  // squared 0.0016
        {0.0, 0.02, NAN},
        {3.0, 4.0, std::atan2(4.0, 3.0)},
        {-1.0, -0.0, PI},  // -pi comes out as pi
        {-3.0, -4.0, std::atan2(-4.0, -3.0)},
        {100.0, 0.0, NAN},  // out of reach
    };
    for (const auto& c : cases) {
        Field f;
        auto owner = f.player(1, 1, 0, 2);
        owner->angle = Angle(1.0);
        f.enemy(1 + c.ex, 1 + c.ey, 9.0);
        f.enemy(1 + 2 * c.ex + 0.5, 1 + 2 * c.ey + 0.5, 0.0, 0);  // dead, nearer nothing
        auto cmd = make(f, "lookatNearestEnemy()");
        EXPECT_EQ(cmd->executeCommand(*owner, enterEvent), Animator::CONTINUE);
        EXPECT_NEAR(owner->angle(), std::isnan(c.angle) ? 1.0 : c.angle, 1e-12) << c.ex << " " << c.ey;
        // Only on ENTER.
        owner->angle = Angle(1.0);
        cmd->executeCommand(*owner, luahost::updateEvent(1.0));
        EXPECT_EQ(owner->angle(), 1.0);
    }
}

TEST(TargetLock, FollowsTheEnemyChosenOnEnterWhileItIsInTheTree) {
    Field f;
    auto owner = f.player(0, 0, 0, 2);
    auto cmd = make(f, "lockTarget()");
    // No enemy at ENTER: it never moves, even when one comes.
    cmd->executeCommand(*owner, enterEvent);
    auto e = f.enemy(3, 0, 1);
    auto other = f.enemy(5, 0);
    cmd->executeCommand(*owner, luahost::updateEvent(1.0));
    EXPECT_VEC(owner->position, 0, 0, 0, 0.0);

    // The next ENTER chooses the nearest; updates follow it.
    cmd->executeCommand(*owner, enterEvent);
    e->position = Vector3d(7, 8, 9);
    cmd->executeCommand(*owner, luahost::updateEvent(1.0));
    EXPECT_VEC(owner->position, 7, 8, 9, 0.0);
    // Gone from the tree: no longer followed.
    NodeAnimator::terminate(e);
    e->position = Vector3d(-1, -1, -1);
    cmd->executeCommand(*owner, luahost::updateEvent(1.0));
    EXPECT_VEC(owner->position, 7, 8, 9, 0.0);
    (void)other;
}

TEST(WarpNearestEnemy, PullsTheEnemyNearestTheAimShortOfTerrain) {
    const struct {
        double wallY;  // a wall across x at this y; 0: none
        double endY;
    } cases[] = {
        {0.0, 3.0},   // clear: 3 units along the owner's local y
        {9.2, 10.0},  // a wall 0.8 from the enemy: it stays
        {5.0, 5.5},   // a wall 5 away: it ends 4.5 from where it stood
    };
    for (const auto& c : cases) {
        Field f;
        // The owner faces +y (angle pi/2): its local axes are the world's.
        auto owner = f.player(0, 0, 0, 2);
        owner->angle = Angle(PI / 2);
        owner->hasInput = true;
        owner->input.axes[Input::AXES_ACTION] = Vector3d(0, 11, 0);
        auto near = f.enemy(0, 10, 0);
        auto nearOwner = f.enemy(1, 1, 0);
        if (c.wallY != 0.0) f.wall(-5, c.wallY, 5, c.wallY);
        auto cmd = make(f, "warpNearestEnemy(0, 3)");
        cmd->executeCommand(*owner, luahost::updateEvent(1.0));
        EXPECT_VEC(near->position, 0, 10, 0, 0.0);
        cmd->executeCommand(*owner, enterEvent);
        SCOPED_TRACE(c.wallY);
        EXPECT_VEC(near->position, 0, c.endY, 0, 1e-4);
        EXPECT_VEC(nearOwner->position, 1, 1, 0, 0.0);
    }
    // Turned with the owner: facing -x, (0, 3) is at (-3, 0).
    Field f;
    auto owner = f.player(0, 0, 0, 2);
    owner->angle = Angle(PI);
    owner->hasInput = true;
    auto e = f.enemy(2, 2, 0);
    make(f, "warpNearestEnemy(0, 3)")->executeCommand(*owner, enterEvent);
    EXPECT_VEC(e->position, -3, 0, 0, 1e-12);
    // An owner without input: getInput's own error.
    owner->hasInput = false;
    EXPECT_ANY_THROW(make(f, "warpNearestEnemy(0, 3)")->executeCommand(*owner, enterEvent));
}

// A thrower facing +y (local axes are the world's) aiming at (5, 0, 0),
// an enemy there, and the bit "b" below the thrower at (0, 0, 1) running
// the icicle motion towards 2 units beside the enemy. Clips last T = 30.
struct Icicle {
    Field f;
    std::shared_ptr<Dummy> thrower, bit, target;
    std::shared_ptr<Command> cmd;

    explicit Icicle(const std::string& goal = "2, 0, 0") {
        thrower = f.player(0, 0, 0, 2);
        thrower->angle = Angle(PI / 2);
        thrower->hasInput = true;
        thrower->input.axes[Input::AXES_ACTION] = Vector3d(5, 0, 0);
        target = f.enemy(5, 0, 0);
        bit = std::make_shared<Dummy>();
        bit->position = Vector3d(0, 0, 1);
        thrower->addChild(bit, 0.0);
        cmd = make(f, "moveIcicleBit(" + goal + ")");
    }
    Animator::ExecuteResult at(int index, double t, const Animator::Event& e = luahost::updateEvent(1.0)) {
        bit->setClip(index, t);
        return cmd->executeCommand(*bit, e);
    }
};

TEST(IcicleBitMotion, EasesOntoTheTargetThenCirclesItEightTimes) {
    Icicle ic;
    ic.at(1, 0.0, enterEvent);
    const struct {
        double t;
        Vector3d at;
    } flyIn[] = {
        {0.0, Vector3d(0, 0, 1)},
        {15.0, Vector3d(3.5, 0, 0.5)},  // halfway to the target + goal = (7, 0, 0)
        {30.0, Vector3d(7, 0, 0)},
    };
    for (const auto& c : flyIn) {
        EXPECT_EQ(ic.at(1, c.t), Animator::CONTINUE);
        SCOPED_TRACE(c.t);
        EXPECT_VEC(ic.bit->position, c.at.x, c.at.y, c.at.z, 1e-12);
    }
    // It follows a moving target.
    ic.target->position = Vector3d(5, 4, 0);
    ic.at(1, 30.0);
    EXPECT_VEC(ic.bit->position, 7, 4, 0, 1e-12);

    // The orbit axis lies in the vertical plane through the goal: here -z,
    // so the offset turns clockwise seen from above.
    const struct {
        double t;
        double dx, dy;
        double angle;
    } orbit[] = {
        {0.0, 2, 0, PI},
        {30.0 / 32, 0, -2, PI / 2},  // a quarter turn
        {30.0 / 16, -2, 0, 0.0},     // half a turn
        {30.0 / 8, 2, 0, PI},        // a full turn
        {30.0, 2, 0, PI},            // eight turns
    };
    for (const auto& c : orbit) {
        EXPECT_EQ(ic.at(2, c.t), Animator::CONTINUE);
        SCOPED_TRACE(c.t);
        EXPECT_VEC(ic.bit->position, 5 + c.dx, 4 + c.dy, 0, 1e-5);
        EXPECT_NEAR(std::fabs(ic.bit->angle()), std::fabs(c.angle), 1e-5) << c.t;
    }
    // Other clips end the motion, whatever the event.
    EXPECT_EQ(ic.at(3, 0.0), Animator::DONE);
    EXPECT_EQ(ic.at(0, 0.0, enterEvent), Animator::DONE);
}

TEST(IcicleBitMotion, ClipsWithoutLengthAreFinishedAtOnce) {
    Icicle ic;
    ic.bit->lengths = {{1, 0.0}, {2, -5.0}};
    ic.at(1, 0.0, enterEvent);
    ic.at(1, 0.0);
    EXPECT_VEC(ic.bit->position, 7, 0, 0, 1e-12);
    ic.at(2, 3.0);
    EXPECT_VEC(ic.bit->position, 7, 0, 0, 1e-6);
}

TEST(IcicleBitMotion, WithoutATargetTheBitSwitchesToClipThree) {
    const char* const ways[] = {"none", "dead", "terrain", "left", "parentless"};
    for (const std::string way : ways) {
        Icicle ic;
        if (way == "none") ic.target->position = Vector3d(200, 0, 0);
        if (way == "dead") ic.target->setLife(0);
        if (way == "terrain") ic.f.wall(2, -5, 2, 5);
        if (way == "parentless") NodeAnimator::terminate(ic.bit);
        ic.at(1, 0.0, enterEvent);
        if (way == "left") NodeAnimator::terminate(ic.target);
        ic.at(1, 5.0);
        EXPECT_EQ(ic.bit->timer.next.index, 3) << way;
        EXPECT_EQ(ic.bit->timer.next.event, Timer::CHANGE) << way;
        EXPECT_EQ(ic.bit->timer.next.time, 0.0) << way;
        EXPECT_VEC(ic.bit->position, 0, 0, 1, 0.0);
        // Nothing to circle: the orbit leaves it where it is.
        ic.at(2, 5.0);
        EXPECT_VEC(ic.bit->position, 0, 0, 1, 0.0);
    }
}

TEST(NearestMotions, NumbersMustBeFinite) {
    Field f;
    const char* const calls[] = {
        "ai.moveIcicleBit(0/0, 0, 0)", "ai.moveIcicleBit(0, 1/0, 0)", "ai.moveIcicleBit(0, 0, 'z')",
        "ai.moveIcicleBit(0, 0)",      "ai.warpNearestEnemy(-1/0, 0)", "ai.warpNearestEnemy(0, 0/0)",
        "ai.warpNearestEnemy(0)",
    };
    for (const char* call : calls) {
        const std::string e = f.run(call);
        EXPECT_NE(e.find("bad argument #"), std::string::npos) << call << "\n" << e;
    }
}

}  // namespace
