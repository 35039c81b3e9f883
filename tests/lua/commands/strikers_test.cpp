// Strikers, the bullet trail's ring and width, and where a shot stops.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "lua/commands/bullets.hpp"
#include "lua/host/arena.hpp"
#include "stand_ins.hpp"
#include "vx/physics/trianglesbody.hpp"

namespace {

using luahost::Arena;
using luahost::Fighter;
using luahost::Host;
using Event = Animator::Event;

// A hero (attack point 9) at the origin with a striker 1 ahead of it,
// radius 0.3 unless given, for 5 frames; a foe (resist 2, its body 0.6
// wide) standing far off until a test moves it.
struct Punch {
    Arena arena;
    Fighter hero, foe;
    std::shared_ptr<Command> launcher;

    // The radius is pasted into the Lua call as text, so a test passes a Lua expression such as
    // "0" rather than a number.
    explicit Punch(const std::string& radius = "0.3") {
        // Both fighters take this status: attack point 9, ratio 1/1, life 50 of 50, resist 2. A
        // hero's hit on the foe is therefore reported as RECEIVE 7 0: 9 × 1 less the foe's resist
        // 2, with the attack result's pause 0.
        const std::string st = "machine.createCharacterStatus(9, 0, commands.createFraction(1, 1), 50, 50, 2, "
                               "commands.createFraction(1, 1), {})";
        hero = arena.fighter("createPlayerMachine", "player", "hero", 1, 0, 0, st);
        // The foe starts at (6, 6), far from the striker's point 1 ahead of the origin, so nothing
        // is hit until foeAt moves it.
        foe = arena.fighter("createNamedCollisionMachine", "enemy", "foe", 2, 6, 6, st);
        // 5 is the striker's life in frames, counted from the hero's clock at launch. (0, 1, 0) is
        // an offset turned with the hero's facing: at angle 0 it lands on (1, 0), and at angle
        // pi/2 on (0, 1).
        arena.ok("c = commands.createStriker(commands.createAttackResult(hitEffect, 0, 0, 0, "
                 "commands.createFraction(1, 1)), 5, commands.createVector(0, 1, 0), " + radius + ")");
        // Holding the command itself lets launch() give it an ENTER straight from C++.
        launcher = arena.command("c");
        // Both fighters are in the scene before any test launches a strike.
        arena.enter();
    }
    // An ENTER adds a strike as a child of the hero's node unless one is still running; a second
    // ENTER during a strike adds nothing.
    void launch() { launcher->executeCommand(*hero.node, standins::enter()); }
    // Sets the hero's clock to (animation index, time), then runs one arena update. During that
    // update the striker checks its life and animation against the clock and tests its sphere.
    void at(double time, int index = 0) {
        Arena::setClock(*hero.node, index, time);
        arena.update();
    }
    // While a strike runs, the striker is the hero's only child, so a count of one means a strike
    // is live.
    bool striking() { return hero.node->countChildren() == 1; }
    void foeAt(double x, double y) { foe.node->setPosition(Vector3d(x, y, 0.9)); }
};

TEST(Striker, HitsDuringItsLifeOfTheAnimationOnce) {
    Punch p;
    // The launch takes its start from this clock, time 10 on animation 0, so its 5-frame life runs
    // to 15.
    Arena::setClock(*p.hero.node, 0, 10.0);
    p.launch();
    p.launch();  // a second ENTER during the strike adds nothing
    EXPECT_EQ(p.hero.node->countChildren(), 1u);
    // At 12 the foe still stands at (6, 6), so nothing is hit.
    p.at(12.0);
    EXPECT_EQ(p.foe.hits->take(), "");
    // (1.3, 0) is 0.3 beyond the striker's point (1, 0), where the 0.3 sphere reaches the foe's
    // body.
    p.foeAt(1.3, 0);
    p.at(15.0);  // the last time of its life
    EXPECT_EQ(p.foe.hits->take(), "RECEIVE 7 0");
    p.at(15.0);
    EXPECT_EQ(p.foe.hits->take(), "") << "once per strike";
    EXPECT_TRUE(p.striking());
    // Past 15 the striker leaves the hero, and the child count drops to 0.
    p.at(15.5);
    EXPECT_FALSE(p.striking());

    // The next strike, with a new hit list.
    Arena::setClock(*p.hero.node, 0, 0.0);
    // The same launcher, restarted at time 0, hits the foe again because each strike begins with
    // an empty hit list.
    p.launch();
    p.at(1.0);
    EXPECT_EQ(p.foe.hits->take(), "RECEIVE 7 0");
}

TEST(Striker, EndsWithoutTestingOnAnotherAnimationOrAPendingChange) {
    Punch p;
    p.foeAt(1.3, 0);
    p.launch();
    // Index 1 is not the animation the strike was launched on, so the update ends the strike
    // without a contact test, even though the foe is in reach.
    p.at(1.0, 1);
    EXPECT_FALSE(p.striking());
    EXPECT_EQ(p.foe.hits->take(), "");

    Arena::setClock(*p.hero.node, 0, 0.0);
    p.launch();
    ASSERT_TRUE(p.striking());
    const std::shared_ptr<NodeAnimator> striker = p.hero.node->children.back();
    p.hero.node->getMutableTimer().set(3, 0.0);  // a change that the next update makes
    // With a change pending, the update returns DONE before testing any contact.
    EXPECT_EQ(striker->execute(standins::update(1.0)), Animator::DONE);
    EXPECT_EQ(p.foe.hits->take(), "");
    EXPECT_EQ(striker->execute(Event(Event::RENDER)), Animator::IGNORED) << "it draws nothing";

    // Out of the tree it stands nowhere in particular.
    p.hero.facing->angle = Angle(1.0);
    // While it is still the hero's child, the striker's angle reads the hero's facing.
    EXPECT_DOUBLE_EQ(striker->getAngle()(), 1.0);
    NodeAnimator::terminate(striker);
    // Once terminated, it no longer reports the hero's angle or height: both read 0.
    EXPECT_EQ(striker->getAngle()(), 0.0);
    EXPECT_EQ(striker->getPosition().z, 0.0);
    // An update after termination still answers DONE.
    EXPECT_EQ(striker->execute(standins::update(1.0)), Animator::DONE);
}

TEST(Striker, SphereFollowsTheBodyPointAndTheStrikerStandsWithItsCharacter) {
    Punch p;
    p.hero.facing->angle = Angle(M_PI / 2);  // 1 ahead is now (0, 1)
    p.foeAt(1.3, 0);
    p.launch();
    const std::shared_ptr<NodeAnimator> striker = p.hero.node->children.back();
    // A freshly launched striker reports its parent's facing and height.
    EXPECT_DOUBLE_EQ(striker->getAngle()(), M_PI / 2);
    EXPECT_EQ(striker->getPosition().z, p.hero.node->getPosition().z);
    p.at(1.0);
    // At angle pi/2 the point has moved to (0, 1), so a foe at (1.3, 0) lies out of reach.
    EXPECT_EQ(p.foe.hits->take(), "");
    // (0, 1.3) is 0.3 beyond the turned point, just as (1.3, 0) was at angle 0.
    p.foeAt(0, 1.3);
    p.at(2.0);
    EXPECT_EQ(p.foe.hits->take(), "RECEIVE 7 0");
}

TEST(Striker, OfRadiusZeroIsAPointThatHitsWhatItLiesIn) {
    Punch p("0");
    p.foeAt(1.4, 0);  // 0.4 from the point: out of the body's reach
    p.launch();
    p.at(1.0);
    EXPECT_EQ(p.foe.hits->take(), "");
    p.foeAt(1.2, 0);  // the point lies in the body
    p.at(2.0);
    EXPECT_EQ(p.foe.hits->take(), "RECEIVE 7 0");
}

TEST(Striker, RefusedArguments) {
    Host host;
    // Kept static so the vector outlives host and the factory registered in it.
    static std::vector<std::string> marks;
    host.set("fx", std::shared_ptr<AnimatorFactory>(std::make_shared<luahost::MarkFactory>("fx", marks)));
    host.ok("a = commands.createAttackResult(fx, 0, 0, 0, commands.createFraction(1, 1))\n"
            "v = commands.createVector(0, 1, 0)");
    const struct {
        const char* call;
        const char* message;
    } rows[] = {
        {"commands.createStriker(a, 5, v, -1)", "bad argument #4 to 'createStriker'"},
        {"commands.createStriker(a, 5, v, 0/0)", "bad argument #4"},
        {"commands.createStriker(a, math.huge, v, 1)", "bad argument #2"},
        {"commands.createStriker(a, 5, 1, 1)", "bad argument #3"},
        {"commands.createStriker(v, 5, v, 1)", "bad argument #1"},
    };
    // Every call runs on the same host, one after another. Only the first row checks the
    // function's name; the others check just the argument number in the message.
    for (const auto& r : rows) {
        const std::string e = host.run(r.call);
        EXPECT_NE(e.find(r.message), std::string::npos) << r.call << ": " << e;
    }
}

// ---- bullet trail ---------------------------------------------------------

TEST(BulletTrail, RingKeepsTheLastPositionsOldestFirst) {
    // A ring of 8 points with a width of 0.5; false turns the width pulse off.
    libcommands::BulletTrajectory trail(8, 0.5, VxMaterial(), false);
    standins::Walker w;
    // Lists the x of each point, cut to an int, in the order the trail gives them.
    auto strip = [&] {
        std::string s;
        for (size_t j = 0; j < trail.countPoints(); ++j) s += std::to_string(int(trail.pointOfStrip(j).x)) + " ";
        return s;
    };
    // ENTER starts the trail empty; each update then appends the walker's current position.
    trail.executeCommand(w, standins::enter());
    for (int i = 1; i <= 10; ++i) {
        w.position = Vector3d(i, 0, 0);
        trail.executeCommand(w, standins::update(1.0));
        // After 3 updates the ring is not yet full; after 8 it holds exactly its capacity.
        if (i == 3) {
            EXPECT_EQ(strip(), "1 2 3 ");
        } else if (i == 8) {
            EXPECT_EQ(strip(), "1 2 3 4 5 6 7 8 ");
        }
    }
    // Updates 9 and 10 replace the two oldest points, 1 and 2, and the strip still reads oldest
    // first.
    EXPECT_EQ(strip(), "3 4 5 6 7 8 9 10 ");
    EXPECT_EQ(trail.getRadius(), 0.5) << "a steady width";
    trail.executeCommand(w, standins::enter());
    EXPECT_EQ(strip(), "") << "ENTER restarts the trail";
    // The trail is drawn on the alpha layer.
    EXPECT_EQ(trail.getLayer(), VxGLL_ALPHA);
}

TEST(BulletTrail, WidthPulsesWithThePeriodOfFourFrames) {
    // A base width of 2, with the pulse turned on.
    libcommands::BulletTrajectory trail(4, 2.0, VxMaterial(), true);
    standins::Walker w;
    trail.executeCommand(w, standins::enter());
    // Times 0, 1 and 2 give widths 3, 2 and 1, and time 4 comes back to 3, so one cycle takes 4
    // frames. The width follows the walker's timer, not the update's td, which stays 1 throughout.
    const double widths[][2] = {{0, 3.0}, {1, 2.0}, {2, 1.0}, {4, 3.0}};
    for (const auto& c : widths) {
        w.timer.current.time = c[0];
        trail.executeCommand(w, standins::update(1.0));
        EXPECT_NEAR(trail.getRadius(), c[1], 1e-12) << "time " << c[0];
    }
}

TEST(BulletTrail, RefusedArguments) {
    Host host;
    // Counts 0, 1 and 64 are refused outright, while 3 and 12 are refused as not powers of two. 2,
    // in the command table, and 32 here, which gets as far as reading the file, are accepted.
    // Argument 4 refuses both 4 and -1.
    const char* const rows[][2] = {
        {"commands.drawBulletTrajectory(0, 1, 'x.png', 0, false)", "bad argument #1 to 'drawBulletTrajectory'"},
        {"commands.drawBulletTrajectory(1, 1, 'x.png', 0, false)", "bad argument #1"},
        {"commands.drawBulletTrajectory(3, 1, 'x.png', 0, false)", "power of two"},
        {"commands.drawBulletTrajectory(12, 1, 'x.png', 0, false)", "power of two"},
        {"commands.drawBulletTrajectory(64, 1, 'x.png', 0, false)", "bad argument #1"},
        {"commands.drawBulletTrajectory(0/0, 1, 'x.png', 0, false)", "bad argument #1"},
        {"commands.drawBulletTrajectory(8, 0/0, 'x.png', 0, false)", "bad argument #2"},
        {"commands.drawBulletTrajectory(8, 1, {}, 0, false)", "bad argument #3"},
        {"commands.drawBulletTrajectory(8, 1, 'x.png', 4, false)", "bad argument #4"},
        {"commands.drawBulletTrajectory(8, 1, 'x.png', -1, false)", "bad argument #4"},
        {"commands.drawBulletTrajectory(32, 1, 'no/such.png', 0, false)", "no/such.png: couldn't read"},
    };
    for (const auto& r : rows) {
        const std::string e = host.run(r[0]);
        EXPECT_NE(e.find(r[1]), std::string::npos) << r[0] << ": " << e;
    }
}

// ---- bullet goal ----------------------------------------------------------

TEST(BulletGoal, StopsShortOfTheTerrain) {
    Host host;
    host.enter();
    const VxSharedDynamicsWorld& world = host.scene->getWorld();
    // A wall x = 5 across y -10..10 and z -10..10.
    const Vector3 wall[] = {{5, -10, -10}, {5, 10, -10}, {5, 10, 10}, {5, -10, -10}, {5, 10, 10}, {5, -10, 10}};
    // The six vertices form two triangles that cover the square.
    VxTrianglesBody body(wall, 6, nullptr);
    // The wall is entered in the terrain group, which goalOfBullet's ray is tested against.
    body.enter(world, Animator::GROUP_TERRAIN, 0xFFFE);
    // A ray from x 0 to 10 meets the wall at 5, and the goal stops 0.1 short, at 4.9. A segment
    // that ends before the wall keeps its end. A start already within 0.1 of the wall, such as
    // 4.95, stays put, even when the end lies only 0.02 past the wall.
    const struct {
        Vector3d from, to, expected;
    } rows[] = {
        {{0, 0, 1}, {10, 0, 1}, {4.9, 0, 1}},
        {{0, 0, 1}, {4, 0, 1}, {4, 0, 1}},         // nothing in between
        {{4.95, 0, 1}, {10, 0, 1}, {4.95, 0, 1}},  // the wall 0.05 from the start
        {{4.95, 0, 1}, {5.02, 0, 1}, {4.95, 0, 1}},
    };
    for (const auto& r : rows) {
        // y and z are checked as well, so the goal must stay on the segment's line.
        const Vector3d g = libcommands::goalOfBullet(world, r.from, r.to);
        EXPECT_NEAR(g.x, r.expected.x, 1e-6) << r.from.x << " -> " << r.to.x;
        EXPECT_NEAR(g.y, r.expected.y, 1e-6);
        EXPECT_NEAR(g.z, r.expected.z, 1e-6);
    }
    // The body is taken out of the world while host, which owns that world, still exists.
    body.leave();
}

}  // namespace
