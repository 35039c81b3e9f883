/*
 * Tests the character controller: a capsule-like body of given width and height, kept upright,
 * whose ground probe runs on every world update while it is in a world. The probe decides onGround
 * and the ground normal from terrain only, holds the character at rest on flat ground and gentle
 * slopes, and never lets its vertical speed rise above 0. Slopes steeper than it can stand on let
 * it slide. The fixture owns one world; slope() adds a triangle slope in a chosen group, and
 * character() places a 1 by 2 character in group PLAYER that collides with TERRAIN and ENEMY.
 * Tests also cover sleep, re-entry and destruction while inside the world.
 */
#include <gtest/gtest.h>

#include <limits>

#include "physics_fixture.hpp"
#include "vx/physics/charactercontroller.hpp"
#include "vx/physics/groundbody.hpp"
#include "vx/physics/trianglesbody.hpp"

namespace {

// Test angles are written in degrees and converted with this factor, because slopeCorners takes
// radians.
constexpr double DEG = vx_math::PI / 180.0;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

struct CharacterTest : ::testing::Test {
    VxSharedDynamicsWorld world = std::make_shared<VxDynamicsWorld>();
    // Only this member's address is used, as the character's user pointer for hit checks.
    int node = 0;

    // A terrain slope through the origin, falling towards +x.
    std::unique_ptr<VxTrianglesBody> slope(double degrees, std::uint16_t group = TERRAIN) {
        auto corners = support::slopeCorners(degrees * DEG);
        auto body = std::make_unique<VxTrianglesBody>(corners.data(), corners.size(), nullptr);
        // The slope's mask allows every group, so it accepts any query group.
        body->enter(world, group, 0xFFFF);
        return body;
    }

    std::unique_ptr<VxCharacterController> character(const Vector3d& at) {
        // A width of 1 and a height of 2 give radius 0.5 and half height 1.
        auto c = std::make_unique<VxCharacterController>(1.0, 2.0, &node);
        c->setPosition(at);
        c->enter(world, PLAYER, TERRAIN | ENEMY);
        return c;
    }
};

TEST_F(CharacterTest, SizesFromWidthAndHeight) {
    VxCharacterController c(1.0, 2.0, &node);
    EXPECT_EQ(c.getRadius(), 0.5);
    EXPECT_EQ(c.getHalfHeight(), 1.0);
    EXPECT_NEAR(c.getProbeLength(), 1.2675, 1e-4);
    btVector3 lo, hi;
    c.getShape()->ptr()->getAabb(btTransform::getIdentity(), lo, hi);
    EXPECT_NEAR(hi.x(), 0.5, 1e-6);
    // The collision shape is 0.3 shorter than the character: (2 - 0.3) / 2 = 0.85 half height,
    // which leaves room for the probe below.
    EXPECT_NEAR(hi.z(), 0.85, 1e-6);  // 0.3 shorter than the character
    EXPECT_TRUE(c.onGround());        // until the first probe
    // An inverse mass of 1 means mass 1, and a zero angular factor keeps the body from tipping
    // over.
    EXPECT_EQ(c.getBody()->getInvMass(), 1);
    EXPECT_EQ(c.getBody()->getAngularFactor(), btVector3(0, 0, 0));
    EXPECT_EQ(c.getBody()->getUserPointer(), &node);
    // Like the other bodies, the character has group and mask 0 until it enters a world.
    EXPECT_EQ(c.getGroup(), 0);
    EXPECT_EQ(c.getMask(), 0);
}

TEST_F(CharacterTest, CharacterNotTallerThanTheProbeGapIsRefused) {
    try {
        VxCharacterController c(1.0, 0.2, &node);
        FAIL() << "no error";
    } catch (const std::out_of_range& e) {
        // The height must be strictly above the 0.3 probe gap. 0.3 itself is refused and 0.31 is
        // accepted, as the checks below show.
        EXPECT_STREQ(e.what(), "character body height must be a finite number above 0.3 (the probe gap)");
    }
    EXPECT_THROW(VxCharacterController(1.0, 0.3, &node), std::out_of_range);
    EXPECT_THROW(VxCharacterController(1.0, NaN, &node), std::out_of_range);
    // A negative width is refused as well.
    EXPECT_THROW(VxCharacterController(-1.0, 2.0, &node), std::out_of_range);
    EXPECT_NO_THROW(VxCharacterController(0.5, 0.31, &node));
}

TEST_F(CharacterTest, StandsOnFlatGround) {
    VxGroundBody ground(nullptr);
    ground.enter(world, TERRAIN, 0xFFFF);
    auto c = character({3, 4, 1.2});
    substeps(*world, 120);
    // Starting 0.2 above its resting height, the character settles with its centre exactly one
    // half height (1.0) above the plane at z = 0.
    EXPECT_NEAR(c->getPosition().z, 1.0, 1e-5);
    // The vertical speed is exactly 0, not merely small, because the probe cancels it on the
    // ground.
    EXPECT_EQ(c->getVelocity().z, 0.0);
    EXPECT_NEAR(c->getPosition().x, 3.0, 1e-5);
    EXPECT_TRUE(c->onGround());
    EXPECT_NEAR(c->getGroundNormal().z, 1.0, 1e-6);
}

// A character at rest falls asleep, and the world then no longer refreshes
// its bounds: a move must still take it along at once, for queries too.
TEST_F(CharacterTest, MovedAfterFallingAsleepItIsFoundAtItsNewPlace) {
    VxGroundBody ground(nullptr);
    ground.enter(world, TERRAIN, 0xFFFF);
    auto c = character({0, 0, 1});
    const auto found = [&](double x) {
        // The query group ENEMY lies in the character's mask and the query mask PLAYER covers its
        // group, so only the character's presence decides the result.
        return world->rayTest({x, 0, 5}, {x, 0, -5}, ENEMY, PLAYER, nullptr).receiver == &node;
    };
    // Three simulated seconds at rest are enough for Bullet to put the body to sleep.
    substeps(*world, 180);
    ASSERT_FALSE(c->getBody()->isActive()) << "the ground probe lets a resting character sleep";
    ASSERT_TRUE(found(0));

    c->setPosition({3, 0, 1});
    // setPosition wakes the body and refreshes its bounds at once, so a ray cast before any step
    // finds it at the new place and no longer at the old one.
    EXPECT_TRUE(c->getBody()->isActive());
    EXPECT_TRUE(found(3)) << "before the next step";
    EXPECT_FALSE(found(0));
    substeps(*world, 1);
    EXPECT_TRUE(found(3));
    EXPECT_NEAR(c->getPosition().x, 3.0, 1e-6);
}

TEST_F(CharacterTest, StandsOnThirtyDegreeSlope) {
    auto terrain = slope(30);
    auto c = character({0, 0, 1.2});
    world->update(1.0 / 60.0);
    EXPECT_TRUE(c->onGround());
    EXPECT_NEAR(c->getGroundNormal().z, std::cos(30 * DEG), 1e-5);
    // Raised by radius * (1 / cos 30 - 1) over the ground below the centre.
    Vector3d p = c->getPosition();
    // The slope passes through the origin and falls towards +x, so the terrain height below the
    // centre is -x tan 30.
    double ground = -p.x * std::tan(30 * DEG);
    // A sphere of radius 0.5 resting on a 30 degree surface has its centre 0.5 / cos 30 = 0.577
    // above the surface vertically, against 0.5 on flat ground. 1 + 0.5 * (1.1547 - 1) gives
    // 1.0774.
    EXPECT_NEAR(p.z - ground, 1.0 + 0.5 * (1.0 / std::cos(30 * DEG) - 1.0), 1e-4);
    EXPECT_EQ(c->getVelocity().z, 0.0);

    // Walking uphill keeps it on the slope.
    for (int i = 0; i < 60; ++i) {
        // The walking speed is set again before every update, as player input would be, and the
        // probe must still report ground on each of them.
        c->setVelocity({-2, 0, 0});
        world->update(1.0 / 60.0);
        EXPECT_TRUE(c->onGround());
    }
    p = c->getPosition();
    EXPECT_LT(p.x, -1.0);
    // After walking uphill, the height over the slope is still the 1.0774 derived above.
    EXPECT_NEAR(p.z + p.x * std::tan(30 * DEG), 1.0774, 1e-3);
}

TEST_F(CharacterTest, SlidesOnFiftyDegreeSlope) {
    auto terrain = slope(50);
    auto c = character({0, 0, 1.5});
    Vector3d start = c->getPosition();
    world->update(1.0 / 60.0);
    // 50 degrees is too steep to stand on. The probe reports no ground and a normal whose z is 0.
    EXPECT_FALSE(c->onGround());
    EXPECT_EQ(c->getGroundNormal().z, 0.0);
    substeps(*world, 60);
    EXPECT_FALSE(c->onGround());
    // Too steep to stand on: it comes down the slope.
    Vector3d p = c->getPosition();
    // After one second the character has dropped more than 1 unit and moved downhill towards +x.
    EXPECT_LT(p.z, start.z - 1.0);
    EXPECT_GT(p.x, start.x + 0.5);
}

TEST_F(CharacterTest, OnlyTerrainIsGround) {
    // This flat slope is in group ENEMY. The character collides with ENEMY, but the probe counts
    // only TERRAIN as ground.
    auto notTerrain = slope(0, ENEMY);
    auto c = character({0, 0, 1.0});
    substeps(*world, 10);
    EXPECT_FALSE(c->onGround());
}

// The probe caps the vertical speed at 0: rising is cancelled on the ground
// and in the air, falling goes on, horizontal speed is left alone.
TEST_F(CharacterTest, VerticalSpeedClampedAtItsMaximum) {
    VxGroundBody ground(nullptr);
    ground.enter(world, TERRAIN, 0xFFFF);
    auto walker = character({0, 0, 1.0});
    auto jumper = character({10, 0, 50});  // far above the ground
    auto faller = character({20, 0, 50});
    walker->setVelocity({2, 1, 5});
    jumper->setVelocity({1, 0, 3});
    faller->setVelocity({1, 0, -3});
    // One update of 1/60 s is one substep. The faller therefore gains exactly 9.8 / 60 of downward
    // speed.
    world->update(1.0 / 60.0);
    EXPECT_TRUE(walker->onGround());
    EXPECT_FALSE(jumper->onGround());
    EXPECT_FALSE(faller->onGround());
    Vector3d v = walker->getVelocity();
    EXPECT_NEAR(v.x, 2.0, 1e-6);
    EXPECT_NEAR(v.y, 1.0, 1e-6);
    EXPECT_EQ(v.z, 0.0);
    v = jumper->getVelocity();
    EXPECT_NEAR(v.x, 1.0, 1e-6);
    EXPECT_EQ(v.z, 0.0);
    v = faller->getVelocity();
    EXPECT_NEAR(v.x, 1.0, 1e-6);
    EXPECT_NEAR(v.z, -3.0 - 9.8 / 60.0, 1e-4);  // falling goes on, gravity included
    // Only the substep that integrates a new upward speed rises.
    for (int i = 0; i < 30; ++i) {
        jumper->setVelocity({1, 0, 10});
        world->update(1.0 / 30.0);
        EXPECT_LE(jumper->getVelocity().z, 0.0);
    }
}

// A second enter into the same world must not register the body twice, and a second leave must do
// nothing.
TEST_F(CharacterTest, EnterTwiceRegistersOnceAndDestructionLeaves) {
    auto c = character({0, 0, 5});
    c->enter(world, PLAYER, TERRAIN);
    EXPECT_EQ(world->getBulletInstance()->getNumCollisionObjects(), 1);
    c->leave();
    c->leave();
    EXPECT_EQ(world->getBulletInstance()->getNumCollisionObjects(), 0);
    // A second registration would survive leave and run on a freed action.
    c->enter(world, PLAYER, TERRAIN);
    c->enter(world, PLAYER, TERRAIN);
    // Destroying the controller while it is inside the world removes it. The substeps that follow
    // run with the controller gone.
    c.reset();
    EXPECT_EQ(world->getBulletInstance()->getNumCollisionObjects(), 0);
    substeps(*world, 2);
}

TEST_F(CharacterTest, ProbeRunsOnlyInsideAWorld) {
    VxGroundBody ground(nullptr);
    ground.enter(world, TERRAIN, 0xFFFF);
    auto c = character({0, 0, 30});
    world->update(1.0 / 60.0);
    EXPECT_FALSE(c->onGround());
    c->leave();
    // Outside a world the probe does not run. Moving onto the ground therefore leaves onGround at
    // the value from the last step taken inside.
    c->setPosition({0, 0, 1});
    world->update(1.0 / 60.0);
    EXPECT_FALSE(c->onGround());  // the last known state
    c->enter(world, PLAYER, TERRAIN);
    world->update(1.0 / 60.0);
    // Once it has entered again, the next update probes and finds the ground below.
    EXPECT_TRUE(c->onGround());
}

}  // namespace
