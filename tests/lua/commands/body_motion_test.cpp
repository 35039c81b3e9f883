// The character body in the scene's physics world, and the motions and
// steps on a walking node.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "lua/commands/motions.hpp"
#include "lua/host/host.hpp"
#include "stand_ins.hpp"
#include "vx/physics/world.hpp"

namespace {

using luahost::Host;
using standins::enter;
using standins::update;
using standins::Walker;

// Written out to full double precision, so the angles below can be compared to 1e-12.
constexpr double PI = 3.141592653589793;

::testing::AssertionResult near(const Vector3d& a, const Vector3d& b, double eps = 1e-9) {
    // Passes when every component lies within `eps`, and prints both vectors on failure.
    if (std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") != (" << b.x << ", "
                                         << b.y << ", " << b.z << ")";
}

// A machine with a body of width 1 and height 2 at (x, 0, 1) in the given
// group of the host's scene ("addPlayer", "addEnemy", "addTalkable").
std::string bodyIn(const std::string& name, const char* adder, double x) {
    // The body is stored in the Lua global named `name` followed by "body", so a test can fetch
    // the command; the position is set after the machine has been added to the scene.
    return name + " = machine.createMachine()\n" + name + "body = commands.createCharacterController(1, 2, " + name +
           ")\nmachine.setCommandToMachine(" + name + ", " + name + "body)\naction." + adder + "(scene, " + name +
           ")\ncommands.setPosition(" + name + ", commands.createVector(" + std::to_string(x) + ", 0, 1))\n";
}

// ---- the body ---------------------------------------------------------------

TEST(CharacterBody, TakesGroupAndMaskFromItsGroupOnEnter) {
    // Each group's number and mask as the node reports them after ENTER; before ENTER both read 0.
    const struct {
        const char* adder;
        int group, mask;
    } cases[] = {{"addPlayer", 2, 37}, {"addEnemy", 4, 39}, {"addTalkable", 32, 39}};
    for (const auto& c : cases) {
        Host host;
        host.ok(bodyIn("m", c.adder, 0));
        auto m = host.node("m");
        auto body = host.command("mbody");
        EXPECT_EQ(m->getGroup(), 0) << "before ENTER";
        EXPECT_EQ(m->getMask(), 0);
        host.enter();
        EXPECT_EQ(m->getGroup(), c.group) << c.adder;
        EXPECT_EQ(m->getMask(), c.mask) << c.adder;
        // The body answers finds only for POSITION and VELOCITY, and answers them with itself.
        for (int t = 0; t < Animator::TYPE_TOTAL; ++t) {
            const bool answers = t == Animator::POSITION || t == Animator::VELOCITY;
            EXPECT_EQ(body->find(Animator::Type(t)), answers ? body.get() : nullptr) << t;
        }
        EXPECT_EQ(body->getWidth(), 1.0);
        EXPECT_EQ(body->getHeight(), 2.0);
    }
}

// Two bodies overlapping by 0.8 push apart only when their groups collide.
TEST(CharacterBody, PlayersPassThroughPlayersButEnemiesCollide) {
    // Each body is 1 wide and they start 0.2 apart, so they overlap by 0.8. After five updates,
    // players keep the 0.2 gap, while enemies must have been pushed more than 0.5 apart.
    for (const char* adder : {"addPlayer", "addEnemy"}) {
        Host host;
        host.ok(bodyIn("a", adder, 0.0) + bodyIn("b", adder, 0.2));
        host.enter();
        host.update(1.0, 5);
        const double gap = host.node("b")->getPosition().x - host.node("a")->getPosition().x;
        if (std::string(adder) == "addPlayer")
            EXPECT_NEAR(gap, 0.2, 1e-6);
        else
            EXPECT_GT(gap, 0.5);
    }
}

// The body reports the node that runs it, whatever node the script named,
// and its cylinder is 0.3 shorter than the character.
TEST(CharacterBody, WorldQueriesReportTheRunningNode) {
    // The script hands `other` to the body and then drops it, so the ray can only report `m`, the
    // node that runs the body.
    Host host;
    host.ok("other = machine.createMachine()\n"
            "m = machine.createMachine()\n"
            "body = commands.createCharacterController(1, 2, other)\n"
            "machine.setCommandToMachine(m, body)\n"
            "action.addEnemy(scene, m)\n"
            "commands.setPosition(m, commands.createVector(0, 0, 5))\n"
            "other = nil collectgarbage()\n");
    host.enter();
    const VxSharedDynamicsWorld& world = host.scene->getWorld();
    // A ray from height 9 down to 0 meets the top of the cylinder first: the centre 5 plus half of
    // (2 minus 0.3), which is 5.85.
    const VxRayResult hit = world->rayTest(Vector3d(0, 0, 9), Vector3d(0, 0, 0), Animator::GROUP_TERRAIN, 0xFFFF,
                                           nullptr);
    EXPECT_EQ(hit.receiver, host.node("m").get());
    EXPECT_NEAR(hit.point.z, 5.85, 1e-3) << "half of 2 - 0.3 above the centre";
}

// The height must be strictly above 0.3: 0.3 is refused and 0.31 is accepted. The width may be 0
// but not negative, and 1e39 is refused as too large for either.
TEST(CharacterBody, RefusesWhatTheBodyCannotBe) {
    Host host;
    host.ok("m = machine.createMachine()");
    const struct {
        const char* call;
        const char* error;
    } cases[] = {
        {"commands.createCharacterController(1, 0.3, m)", "bad argument #2 to 'createCharacterController' (number above 0.3 expected)"},
        {"commands.createCharacterController(1, 0/0, m)", "bad argument #2"},
        {"commands.createCharacterController(-1, 2, m)", "bad argument #1 to 'createCharacterController' (number of at least 0 expected)"},
        {"commands.createCharacterController(1e39, 2, m)", "bad argument #1 to 'createCharacterController' (number too large"},
        {"commands.createCharacterController(1, 1e39, m)", "bad argument #2 to 'createCharacterController' (number too large"},
        {"commands.createCharacterController(1, 2, 3)", "bad argument #3"},
        {"commands.createCharacterController(1, 'x', m)", "bad argument #2"},
    };
    for (const auto& c : cases) EXPECT_NE(host.run(c.call).find(c.error), std::string::npos) << c.call;
    EXPECT_EQ(host.run("commands.createCharacterController(0, 0.31, m)"), "");
}

// LEAVE without a world does nothing; a node that leaves and enters again
// under another group takes the new group; a node dropped from the scene
// and from Lua leaves no body behind in the world.
TEST(CharacterBody, ReentersWithItsNewGroupAndLeavesNothingWhenDropped) {
    Host host;
    host.ok("m = machine.createMachine()\n"
            "body = commands.createCharacterController(1, 2, m)\n"
            "machine.setCommandToMachine(m, body)\n");
    auto m = host.node("m");
    // The node is not in a scene yet, so the body's LEAVE has no world to act on and still returns
    // CONTINUE.
    EXPECT_EQ(m->execute(Animator::Event(Animator::Event::LEAVE)), Animator::CONTINUE);
    host.ok("action.addPlayer(scene, m)");
    host.enter();
    EXPECT_EQ(m->getGroup(), Animator::GROUP_PLAYER);
    // After it leaves, adding the node as an enemy gives it the enemy group and mask at once, with
    // no explicit `host.enter` in between.
    NodeAnimator::terminate(m);
    host.ok("action.addEnemy(scene, m)");
    EXPECT_EQ(m->getGroup(), Animator::GROUP_ENEMY);
    EXPECT_EQ(m->getMask(), 39);
    NodeAnimator::terminate(m);
    m.reset();
    // Both the C++ handle and the Lua globals are dropped and collected, so only the world could
    // still hold the body; the ray from 9 to -9 must find nothing.
    host.ok("m = nil body = nil collectgarbage()");
    host.update(1.0, 3);
    const VxRayResult hit = host.scene->getWorld()->rayTest(Vector3d(0, 0, 9), Vector3d(0, 0, -9),
                                                            Animator::GROUP_TERRAIN, 0xFFFF, nullptr);
    EXPECT_EQ(hit.receiver, nullptr);
}

// ---- the geometry -------------------------------------------------------------

TEST(MotionGeometry, RunVelocityRisesFromOneToOneAndAHalf) {
    // The speed is 0 up to a horizontal distance of 1, rises linearly to the full 10 at 1.5 (1.2
    // gives 4 and 1.25 gives 5), and stays at 10 beyond that; z is ignored both in and out.
    const struct {
        double x, y, speed;
    } cases[] = {{0.5, 0, 0}, {1.0, 0, 0}, {0, -1.2, 4}, {1.25, 0, 5}, {1.5, 0, 10}, {0, 30, 10}};
    for (const auto& c : cases) {
        const Vector3d v = libcommands::distance2velocity(Vector3d(c.x, c.y, 7), 10);
        EXPECT_NEAR(v.length(), c.speed, 1e-9) << c.x << ", " << c.y;
        EXPECT_EQ(v.z, 0.0);
        if (c.speed > 0) {
            // A zero cross product means the velocity lies on the line to the point.
            EXPECT_NEAR(v.x * c.y - v.y * c.x, 0.0, 1e-9) << "towards the point";
        }
    }
    // A point about 0.07 away counts as too close, so the given fallback angle 2.5 comes back
    // unchanged.
    EXPECT_EQ(libcommands::distance2angle(Vector3d(0.05, 0.05, 9), 2.5), 2.5);
    EXPECT_NEAR(libcommands::distance2angle(Vector3d(0, -0.2, 0), 2.5), -PI / 2, 1e-12);
    Walker w;
    // The direction from (1, 1) to (0, 2) is (-1, 1), which is 3π/4; z plays no part.
    libcommands::lookat(w, Vector3d(1, 1, 0), Vector3d(0, 2, 5));
    EXPECT_NEAR(w.angle(), 3 * PI / 4, 1e-12);
}

// ---- the motions ----------------------------------------------------------------

// Each motion made in Lua and run on a walker at the origin facing +Y.
struct MotionRig {
    Host host;
    std::shared_ptr<Command> c;
    Walker w;

    explicit MotionRig(const std::string& make) {
        host.ok("c = " + make);
        c = host.command("c");
        // Facing +Y, so the cases below measure turns from π/2.
        w.angle = Angle(PI / 2);
    }
    // Every motion here must answer CONTINUE to any event it gets.
    void run(const Animator::Event& e) { EXPECT_EQ(c->executeCommand(w, e), Animator::CONTINUE); }
};

// The x velocity follows the distance-to-speed rule above with a maximum of 10, while the old y of
// 1 is replaced and the fall of -3 is kept.
TEST(Motions, RunTowardsTheAimKeepsTheFall) {
    const struct {
        double aim, vx;
    } cases[] = {{1.2, 4}, {1.0, 0}, {0.3, 0}, {1.5, 10}, {8, 10}};
    for (const auto& c : cases) {
        MotionRig r("commands.goTowardCursor(10, 100)");
        r.w.velocity = Vector3d(1, 1, -3);
        r.w.aimAt(c.aim, 0, 4);
        r.run(update(1));
        EXPECT_TRUE(near(r.w.velocity, Vector3d(c.vx, 0, -3))) << c.aim;
    }
    // With an acceleration of 2 and td 0.5, the velocity moves at most 1 towards the target of 10.
    MotionRig slow("commands.goTowardCursor(10, 2)");
    slow.w.aimAt(5, 0);
    slow.run(update(0.5));
    EXPECT_TRUE(near(slow.w.velocity, Vector3d(1, 0, 0))) << "at most a * td";
    slow.run(Animator::Event(Animator::Event::RENDER));
    EXPECT_TRUE(near(slow.w.velocity, Vector3d(1, 0, 0))) << "only UPDATE moves";
}

// From π/2, an aim at (5, 0) turns the walker clockwise by the rate of 0.25 for td 1, and the run
// sets x to 4 while keeping the fall of -2.
TEST(Motions, AttackRunTurnsThenRunsWithAFixedAcceleration) {
    MotionRig r("commands.attackRun(10, 0.25)");
    r.w.aimAt(5, 0);
    r.w.velocity = Vector3d(0, 0, -2);
    r.run(update(1));
    EXPECT_NEAR(r.w.angle(), PI / 2 - 0.25, 1e-12);
    EXPECT_TRUE(near(r.w.velocity, Vector3d(4, 0, -2)));
    MotionRig close("commands.attackRun(10, 0.25)");
    close.w.aimAt(0.02, 0.02);
    close.run(update(1));
    EXPECT_NEAR(close.w.angle(), PI / 2, 1e-12) << "an aim within 0.03 does not turn";
}

// Facing 0 with the aim at (0, 5), the heading turns by at most 0.5, the speed 6 is laid along the
// new heading, and the fall of -5 becomes 0.
TEST(Motions, StrikeRunFollowsTheFacingAndBrakesTheFall) {
    MotionRig r("commands.strikeRun(100, 6, 0.5)");
    r.w.angle = Angle(0.0);
    r.w.aimAt(0, 5);
    r.w.velocity = Vector3d(0, 0, -5);
    r.run(update(1));
    EXPECT_NEAR(r.w.angle(), 0.5, 1e-12);
    EXPECT_TRUE(near(r.w.velocity, Vector3d(6 * std::cos(0.5), 6 * std::sin(0.5), 0)));
    MotionRig edge("commands.strikeRun(100, 6, 0.5)");
    // A squared distance of exactly 0.1 is not enough to turn, so the turn needs strictly more.
    edge.w.aimAt(std::sqrt(0.1), 0);
    edge.run(update(1));
    EXPECT_NEAR(edge.w.angle(), PI / 2, 1e-12) << "d^2 = 0.1 does not turn";
}

TEST(Motions, StepsOnEnter) {
    // Facing 0, local +Y (2) becomes world +X and local +X (1) becomes world -Y, while z (3)
    // passes through.
    MotionRig fixed("commands.fixedStep(1, 2, 3)");
    fixed.w.angle = Angle(0.0);
    fixed.run(update(1));
    EXPECT_TRUE(near(fixed.w.velocity, Vector3d())) << "only ENTER steps";
    fixed.run(enter());
    EXPECT_TRUE(near(fixed.w.velocity, Vector3d(2, -1, 3))) << "local +Y ahead, +X to the right";

    // A near aim zeroes the velocity, fall included, and keeps the heading; the far aim at (-3, 0)
    // sets a speed of 9 towards it and turns the walker to face π.
    MotionRig strikeNear("commands.strikeStep(9)");
    strikeNear.w.velocity = Vector3d(1, 1, -5);
    strikeNear.w.aimAt(0.05, 0);
    strikeNear.run(enter());
    EXPECT_TRUE(near(strikeNear.w.velocity, Vector3d()));
    EXPECT_NEAR(strikeNear.w.angle(), PI / 2, 1e-12);
    MotionRig strikeFar("commands.strikeStep(9)");
    strikeFar.w.velocity = Vector3d(1, 1, -5);
    strikeFar.w.aimAt(-3, 0);
    strikeFar.run(enter());
    EXPECT_TRUE(near(strikeFar.w.velocity, Vector3d(-9, 0, 0)));
    EXPECT_NEAR(strikeFar.w.angle(), PI, 1e-12);

    // An aim 0.3 away steps 4 along the current heading π, while an aim 0.5 away steps towards the
    // aim and turns to it.
    MotionRig avoidNear("commands.avoidStep(4)");
    avoidNear.w.angle = Angle(PI);
    avoidNear.w.aimAt(0, 0.3);
    avoidNear.run(enter());
    EXPECT_TRUE(near(avoidNear.w.velocity, Vector3d(-4, 0, 0))) << "forward along the facing";
    EXPECT_NEAR(avoidNear.w.angle(), PI, 1e-12);
    MotionRig avoidFar("commands.avoidStep(4)");
    avoidFar.w.aimAt(0, -0.5);
    avoidFar.run(enter());
    EXPECT_TRUE(near(avoidFar.w.velocity, Vector3d(0, -4, 0))) << "towards the aim";
    EXPECT_NEAR(avoidFar.w.angle(), -PI / 2, 1e-12);
}

// From (0, 3, -4), whose length is 5, braking at rate 1 for td 1 leaves length 4 in the same
// direction; the later td of 10 stops at zero instead of reversing.
TEST(Motions, BrakeAndTurnTowardsTheVelocity) {
    MotionRig brake("commands.brake(1)");
    brake.w.velocity = Vector3d(0, 3, -4);
    brake.run(update(1));
    EXPECT_TRUE(near(brake.w.velocity, Vector3d(0, 2.4, -3.2))) << "the fall brakes too";
    brake.run(update(10));
    EXPECT_TRUE(near(brake.w.velocity, Vector3d()));

    // A horizontal speed of 0.09 is below 0.1 even with z = 3, so only x and y count. The velocity
    // (-0.1, 0, 0) then turns the heading by 0.05 in td 0.5, towards π.
    MotionRig slow("commands.syncFrontToVelocity(0.1)");
    slow.w.velocity = Vector3d(-0.09, 0, 3);
    slow.run(update(1));
    EXPECT_NEAR(slow.w.angle(), PI / 2, 1e-12) << "below 0.1 keeps the heading";
    slow.w.velocity = Vector3d(-0.1, 0, 0);
    slow.run(update(0.5));
    EXPECT_NEAR(slow.w.angle(), PI / 2 + 0.05, 1e-12);

    // An aim 0.4 away keeps the heading on both ENTER and UPDATE; an aim 0.5 away turns it at once
    // on ENTER, and a later UPDATE follows the new aim at (-2, 0).
    MotionRig look("commands.lookatCursor()");
    look.w.aimAt(0.4, 0);
    look.run(enter());
    look.run(update(1));
    EXPECT_NEAR(look.w.angle(), PI / 2, 1e-12) << "0.4 away keeps the heading";
    look.w.aimAt(0, -0.5);
    look.run(enter());
    EXPECT_NEAR(look.w.angle(), -PI / 2, 1e-12);
    look.w.aimAt(-2, 0);
    look.run(update(1));
    EXPECT_NEAR(look.w.angle(), PI, 1e-12);
}

TEST(Motions, ForwardMovesAlongTheHeading) {
    // Speed 2 for td 0.5 moves 1 along heading 0, which is +X.
    MotionRig forward("commands.moveForward(2)");
    forward.w.angle = Angle(0.0);
    forward.run(update(0.5));
    EXPECT_TRUE(near(forward.w.position, Vector3d(1, 0, 0)));

    // The distance moved in the first update of 1 depends on the time the ENTER carried: 2 after
    // an ENTER of 0 and 3 after an ENTER of 0.5.
    const struct {
        double enterTd, moved;  // after one update of 1 with a = 2
    } cases[] = {{0.0, 2.0}, {0.5, 3.0}};
    for (const auto& c : cases) {
        MotionRig acc("commands.accelerateForward(2)");
        acc.run(enter(c.enterTd));
        acc.run(update(1));
        EXPECT_TRUE(near(acc.w.position, Vector3d(0, c.moved, 0))) << c.enterTd;
    }
}

TEST(Motions, WaveWeavesAlongTheEntryHeading) {
    // With a third argument of 0 the path is straight: four updates of 1 move 2 along the entry
    // heading 0. The heading is then set back to that direction, even though it was turned after
    // ENTER.
    MotionRig straight("commands.moveWave(0.5, 3, 0)");
    straight.w.position = Vector3d(1, 1, 2);
    straight.w.angle = Angle(0.0);
    straight.run(enter());
    straight.w.angle = Angle(1.0);  // turned meanwhile: the path keeps the entry heading
    for (int i = 0; i < 4; ++i) straight.run(update(1));
    EXPECT_TRUE(near(straight.w.position, Vector3d(3, 1, 2)));
    EXPECT_NEAR(straight.w.angle(), 0.0, 1e-12);

    // Two updates reach y = 2 with a sideways offset of 2 sin(1). The heading follows the last
    // step, which moved 1 in y and dx in x.
    MotionRig wave("commands.moveWave(1, 0.5, 2)");
    wave.run(enter());
    wave.run(update(1));
    wave.run(update(1));
    // Facing +Y the path's local +X is the world's +X (to the right).
    EXPECT_TRUE(near(wave.w.position, Vector3d(2 * std::sin(1.0), 2, 0)));
    const double dx = 2 * std::sin(1.0) - 2 * std::sin(0.5);
    EXPECT_NEAR(wave.w.angle(), std::atan2(1.0, dx), 1e-12) << "along the path";
}

TEST(Motions, LinearRotationSpinsAndWraps) {
    // 3 plus 1 times 0.5 is 3.5, which lies past π, so the angle wraps to 3.5 minus 2π.
    MotionRig r("commands.rotateLinearly(1)");
    r.w.angle = Angle(3.0);
    r.run(update(0.5));
    EXPECT_NEAR(r.w.angle(), 3.5 - 2 * PI, 1e-12);
}

// Every call gets an infinite value, a NaN, a string or a missing argument in one position, and
// each must fail with a "bad argument" error.
TEST(Motions, RefuseNonFiniteNumbers) {
    Host host;
    for (const char* call :
         {"commands.goTowardCursor(1/0, 1)", "commands.attackRun(1, 0/0)", "commands.strikeRun(1, 2, -1/0)",
          "commands.fixedStep(0, 0/0, 0)", "commands.strikeStep('x')", "commands.avoidStep()", "commands.brake(0/0)",
          "commands.syncFrontToVelocity(1/0)", "commands.moveWave(1, 1, 0/0)", "commands.rotateLinearly(1/0)",
          "commands.accelerateForward(0/0)", "commands.moveForward(-1/0)"})
        EXPECT_NE(host.run(call).find("bad argument"), std::string::npos) << call;
}

// A body in the real world, run by motions: the velocity written reaches
// the body and the world moves it in the next step.
TEST(Motions, DriveABodyThroughItsMachine) {
    // The pad's action axis points 10 along +X, and `goTowardCursor(6, 100)` caps the speed at 6.
    // After ten updates of 1 the body runs at 6, yet it has moved only between 1 and 2.5, because
    // the world moves it only after the velocity is written.
    Host host;
    auto controller = std::make_shared<standins::InputNode>();
    controller->input.axes[Input::AXES_ACTION] = Vector3d(10, 0, 0);
    host.set("pad", std::shared_ptr<NodeAnimator>(controller));
    host.ok("m = machine.createMachine()\n"
            "list = commands.createCommandList()\n"
            "commands.addToCommandList(list, commands.createCharacterController(1, 2, m))\n"
            "commands.addToCommandList(list, commands.attachInput(pad))\n"
            "commands.addToCommandList(list, commands.goTowardCursor(6, 100))\n"
            "machine.setCommandToMachine(m, list)\n"
            "action.addPlayer(scene, m)\n"
            "commands.setPosition(m, commands.createVector(0, 0, 1))\n" +
            std::string(standins::GROUND));
    host.enter();
    auto m = host.node("m");
    host.update(1.0, 10);
    EXPECT_NEAR(m->getVelocity().x, 6.0, 1e-4);
    EXPECT_GT(m->getPosition().x, 1.0);
    EXPECT_LT(m->getPosition().x, 2.5);
}

}  // namespace
