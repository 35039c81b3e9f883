/*
 * Tests the world's queries and stepping. rayTest returns the nearest hit that passes the filter,
 * with its receiver, point and normal, skips an optional emitter, and gives a neutral result on a
 * miss. sweepTest and contactTest return references to one shared result vector, which each call
 * refills, so a result must be used or copied before the next query. Every query filters both ways
 * by group and mask and finds nothing for non-finite input. update advances in substeps of 1/60 s,
 * runs at most three per call and does nothing for a step that is not positive.
 */
#include <gtest/gtest.h>

#include <limits>

#include "physics_fixture.hpp"
#include "vx/physics/collisionobject.hpp"
#include "vx/physics/rigidbody.hpp"
#include "vx/physics/trianglesbody.hpp"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

struct WorldTest : ::testing::Test {
    VxSharedDynamicsWorld world = std::make_shared<VxDynamicsWorld>();
    int ownerA = 0, ownerB = 0, ownerC = 0;

    std::unique_ptr<VxRigidBody> sphereAt(const Vector3d& p, double r, void* owner,
                                          std::uint16_t group, std::uint16_t mask) {
        // Mass 0 keeps these spheres static, so stepping or other queries never move them.
        auto body = std::make_unique<VxRigidBody>(std::make_shared<VxSphere>(r), 0.0, owner);
        body->setPosition(p);
        body->enter(world, group, mask);
        return body;
    }
};

TEST_F(WorldTest, RayHitsBodyAtKnownDistance) {
    auto body = sphereAt({10, 0, 0}, 1.0, &ownerA, ENEMY, PLAYER);
    VxRayResult r = world->rayTest({0, 0, 0}, {20, 0, 0}, PLAYER, ENEMY, nullptr);
    EXPECT_EQ(r.receiver, &ownerA);
    // A sphere of radius 1 at x 10 is first met at x 9, and its normal points back along the ray
    // towards -x.
    EXPECT_NEAR(r.point.x, 9.0, 1e-3);
    EXPECT_NEAR(r.point.y, 0.0, 1e-4);
    EXPECT_NEAR(r.normal.x, -1.0, 1e-3);
}

TEST_F(WorldTest, RayHitsTriangleMeshExactly) {
    auto corners = support::slopeCorners(0.0);
    VxTrianglesBody ground(corners.data(), corners.size(), &ownerA);
    ground.setPosition({0, 0, -2.5});
    ground.enter(world, TERRAIN, 0xFFFF);
    VxRayResult r = world->rayTest({3, 4, 10}, {3, 4, -10}, PLAYER, TERRAIN, nullptr);
    EXPECT_EQ(r.receiver, &ownerA);
    EXPECT_NEAR(r.point.x, 3.0, 1e-5);
    EXPECT_NEAR(r.point.y, 4.0, 1e-5);
    // The flat mesh moved to z -2.5 is hit at that height exactly.
    EXPECT_NEAR(r.point.z, -2.5, 1e-5);
    EXPECT_NEAR(r.normal.z, 1.0, 1e-6);
}

TEST_F(WorldTest, RayPassesThroughEmitterAndMissesGiveNeutralResult) {
    auto me = sphereAt({5, 0, 0}, 1.0, &ownerA, PLAYER, 0xFFFF);
    VxRayResult r = world->rayTest({0, 0, 0}, {20, 0, 0}, PLAYER, PLAYER, me->getBody());
    // Passing the only body as emitter makes the ray pass through it. A miss reports a null
    // receiver, the origin as point and +z as normal.
    EXPECT_EQ(r.receiver, nullptr);
    EXPECT_EQ(r.point.x, 0.0);
    EXPECT_EQ(r.point.y, 0.0);
    EXPECT_EQ(r.point.z, 0.0);
    EXPECT_EQ(r.normal.z, 1.0);

    // Something beyond the emitter is found.
    auto other = sphereAt({12, 0, 0}, 1.0, &ownerB, PLAYER, 0xFFFF);
    r = world->rayTest({0, 0, 0}, {20, 0, 0}, PLAYER, PLAYER, me->getBody());
    EXPECT_EQ(r.receiver, &ownerB);
    // The sphere at 12 is met at its near surface, x 11.
    EXPECT_NEAR(r.point.x, 11.0, 1e-3);
}

TEST_F(WorldTest, RayReportsNearestBodyThatPassesFilter) {
    auto nearItem = sphereAt({4, 0, 0}, 1.0, &ownerA, ITEM, 0xFFFF);
    auto nearEnemy = sphereAt({8, 0, 0}, 1.0, &ownerB, ENEMY, 0xFFFF);
    auto farEnemy = sphereAt({14, 0, 0}, 1.0, &ownerC, ENEMY, 0xFFFF);
    // The item at 4 fails the ENEMY mask, so the nearest enemy, at 8, is reported rather than the
    // one at 14.
    EXPECT_EQ(world->rayTest({0, 0, 0}, {20, 0, 0}, PLAYER, ENEMY, nullptr).receiver, &ownerB);
    EXPECT_EQ(world->rayTest({0, 0, 0}, {20, 0, 0}, PLAYER, ENEMY | ITEM, nullptr).receiver,
              &ownerA);
    // The segment ends before anything.
    EXPECT_EQ(world->rayTest({0, 0, 0}, {2, 0, 0}, PLAYER, 0xFFFF, nullptr).receiver, nullptr);
}

TEST_F(WorldTest, NonFiniteQueriesFindNothing) {
    auto body = sphereAt({0, 0, 0}, 1.0, &ownerA, ENEMY, 0xFFFF);
    EXPECT_EQ(world->rayTest({NaN, 0, 0}, {0, 0, 0}, PLAYER, 0xFFFF, nullptr).receiver, nullptr);
    EXPECT_EQ(world->rayTest({-5, 0, 0}, {Inf, 0, 0}, PLAYER, 0xFFFF, nullptr).receiver, nullptr);
    VxSphere probe(0.5);
    EXPECT_TRUE(world->sweepTest(probe.convex_ptr(), {-5, 0, 0}, {}, {NaN, 0, 0}, {}, PLAYER, 0xFFFF)
                    .empty());
    // A NaN in the rotation is refused just like a NaN in a position.
    EXPECT_TRUE(world->sweepTest(probe.convex_ptr(), {-5, 0, 0}, Quaternion(NaN, 0, 0, 1),
                                 {5, 0, 0}, {}, PLAYER, 0xFFFF)
                    .empty());
    // A null shape gives an empty result rather than a failure.
    EXPECT_TRUE(world->sweepTest(nullptr, {-5, 0, 0}, {}, {5, 0, 0}, {}, PLAYER, 0xFFFF).empty());
}

// Every query filters both ways: the object's group against the query's
// mask, and the query's group against the object's mask.
TEST_F(WorldTest, GroupAndMaskTable) {
    struct Case {
        std::uint16_t bodyGroup, bodyMask, queryGroup, queryMask;
        bool found;
    };
    const Case cases[] = {
        {PLAYER, TERRAIN, TERRAIN, PLAYER, true},
        {PLAYER, TERRAIN, ENEMY, PLAYER, false},   // body does not accept the query's group
        {PLAYER, TERRAIN, TERRAIN, ENEMY, false},  // query does not accept the body's group
        {ENEMY, PLAYER | ITEM, ITEM, ENEMY | TERRAIN, true},
        {ENEMY, 0, PLAYER, 0xFFFF, false},
        {0, 0xFFFF, PLAYER, 0xFFFF, false},
        {TERRAIN, 0xFFFF, PLAYER, TERRAIN, true},
        {0x8000, 0x8000, 0x8000, 0x8000, true},  // the top bit of 16 counts
    };
    VxSphere probeShape(0.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "body " << c.bodyGroup << "/" << c.bodyMask << " query "
                                        << c.queryGroup << "/" << c.queryMask);
        auto body = sphereAt({5, 0, 0}, 1.0, &ownerA, c.bodyGroup, c.bodyMask);
        void* expected = c.found ? &ownerA : nullptr;
        EXPECT_EQ(world->rayTest({0, 0, 0}, {10, 0, 0}, c.queryGroup, c.queryMask, nullptr).receiver,
                  expected);

        // The same filter is checked for a sweep from 0 to 10 past the body at 5.
        auto& swept = world->sweepTest(probeShape.convex_ptr(), {0, 0, 0}, {}, {10, 0, 0}, {},
                                       c.queryGroup, c.queryMask);
        EXPECT_EQ(!swept.empty(), c.found);

        VxCollisionObject sensor(std::make_shared<VxSphere>(1.0), &ownerB);
        // The sensor never enters the world. It sits at 4 with radius 1 and overlaps the body at
        // 5, so only the filter decides the result.
        sensor.setPosition({4, 0, 0});
        auto& touched = world->contactTest(sensor.ptr(), c.queryGroup, c.queryMask);
        // ASSERT stops the loop before a missing hit could be indexed below.
        ASSERT_EQ(touched.size(), c.found ? 1u : 0u);
        if (c.found) {
            EXPECT_EQ(touched[0].receiver, &ownerA);
        }
    }
}

TEST_F(WorldTest, SweepThroughTwoBodiesReturnsBoth) {
    auto first = sphereAt({5, 0, 0}, 1.0, &ownerA, ENEMY, 0xFFFF);
    auto second = sphereAt({10, 0, 0}, 1.0, &ownerB, ENEMY, 0xFFFF);
    auto aside = sphereAt({7, 5, 0}, 1.0, &ownerC, ENEMY, 0xFFFF);
    VxSphere blade(0.5);
    const auto& hits = world->sweepTest(blade.convex_ptr(), {0, 0, 0}, {}, {15, 0, 0},
                                        Quaternion(0, 0, 0.7071068f, 0.7071068f), PLAYER, ENEMY);
    std::vector<void*> receivers;
    for (const auto& h : hits) receivers.push_back(h.receiver);
    EXPECT_NE(std::find(receivers.begin(), receivers.end(), &ownerA), receivers.end());
    EXPECT_NE(std::find(receivers.begin(), receivers.end(), &ownerB), receivers.end());
    EXPECT_EQ(std::find(receivers.begin(), receivers.end(), &ownerC), receivers.end());
    for (const auto& h : hits) {
        // The hit point lies on the surface facing the sweep.
        double centre = h.receiver == &ownerA ? 5.0 : 10.0;
        // Each hit lies on the near surface of its sphere, one radius before its centre.
        EXPECT_NEAR(h.point.x, centre - 1.0, 1e-2);
    }
}

TEST_F(WorldTest, ContactTestOutsideTheWorldAveragesPointsPerObject) {
    // A trough of two 45-degree triangles; a sphere resting in it touches
    // each at one point, at (+-0.6536, 0, 0.5464) midway between the surfaces.
    const std::vector<Vector3> trough = {
        {0, -10, 0}, {10, 0, 10}, {0, 10, 0},
        {0, 10, 0}, {-10, 0, 10}, {0, -10, 0},
    };
    VxTrianglesBody ground(trough.data(), trough.size(), &ownerA);
    ground.enter(world, TERRAIN, 0xFFFF);
    // A second body touching the sensor once, on its side.
    auto ball = sphereAt({1.5, 0, 2.5}, 1.0, &ownerB, ENEMY, 0xFFFF);

    VxCollisionObject sensor(std::make_shared<VxSphere>(1.0), &ownerC);
    sensor.setPosition({0, 0, 1.2});
    const auto& hits = world->contactTest(sensor.ptr(), PLAYER, TERRAIN | ENEMY);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_NE(hits[0].receiver, hits[1].receiver);
    const double s2 = std::sqrt(0.5);
    for (const auto& h : hits) {
        if (h.receiver == &ownerA) {
            // The mean of the two midpoints.
            EXPECT_NEAR(h.point.x, 0.0, 1e-4);
            // The right triangle lies in the plane z = x. From the sensor centre (0, 0, 1.2), its
            // nearest point is (0.6, 0, 0.6), and the sphere's deepest point is (s2, 0, 1.2 - s2).
            // Their midpoint z is 0.5464, and the mirrored point on the left triangle has the same
            // z. The one averaged point per object therefore has x 0 and this z.
            EXPECT_NEAR(h.point.z, 0.5 * ((1.2 - 1.2 / 2) + (1.2 - s2)), 1e-4);
        } else {
            EXPECT_EQ(h.receiver, &ownerB);
            // Centres 1.5 apart in x and 1.3 in z, both radius 1.
            Vector3d mid = (Vector3d(0, 0, 1.2) + Vector3d(1.5, 0, 2.5)) * 0.5;
            EXPECT_NEAR(h.point.x, mid.x, 1e-4);
            EXPECT_NEAR(h.point.z, mid.z, 1e-4);
        }
    }

    // Only the ground passes this filter; the sensor is still in no world.
    const auto& groundOnly = world->contactTest(sensor.ptr(), PLAYER, TERRAIN);
    ASSERT_EQ(groundOnly.size(), 1u);
    EXPECT_EQ(groundOnly[0].receiver, &ownerA);
    // Only the ground and the ball are in the world; contactTest did not add the sensor.
    EXPECT_EQ(world->getBulletInstance()->getNumCollisionObjects(), 2);
}

TEST_F(WorldTest, SweepAndContactShareOneResultVector) {
    auto body = sphereAt({5, 0, 0}, 1.0, &ownerA, ENEMY, 0xFFFF);
    VxSphere blade(0.5);
    const auto& swept = world->sweepTest(blade.convex_ptr(), {0, 0, 0}, {}, {10, 0, 0}, {}, PLAYER,
                                         ENEMY);
    ASSERT_FALSE(swept.empty());
    VxCollisionObject sensor(std::make_shared<VxSphere>(0.5), nullptr);
    sensor.setPosition({-10, 0, 0});
    const auto& touched = world->contactTest(sensor.ptr(), PLAYER, ENEMY);
    // Both calls return the same vector. The contact query, which touches nothing, emptied the
    // sweep's earlier hits.
    EXPECT_EQ(&swept, &touched);
    EXPECT_TRUE(swept.empty());
}

TEST_F(WorldTest, SubstepsCountedByAnAction) {
    StepCounter counter;
    world->addAction(&counter);
    world->update(1.0 / 60.0);
    // One update of 1/60 s is exactly one substep.
    EXPECT_EQ(counter.steps, 1);

    counter.steps = 0;
    for (int i = 0; i < 30; ++i) world->update(1.0 / 30.0);
    // Two substeps per frame; a single-precision remainder may hold one back.
    EXPECT_GE(counter.steps, 59);
    // 30 updates of 1/30 s make two substeps each. Single-precision leftovers can hold one back,
    // giving 59.
    EXPECT_LE(counter.steps, 60);

    counter.steps = 0;
    world->update(0.5);  // beyond three substeps: the rest is dropped
    EXPECT_EQ(counter.steps, 3);
    counter.steps = 0;
    world->update(1e30);
    // 0.5 s would need 30 substeps and 1e30 far more, but each call is capped at three; time
    // beyond that is dropped.
    EXPECT_EQ(counter.steps, 3);
    world->removeAction(&counter);
    counter.steps = 0;
    world->update(1.0 / 60.0);
    // Once the action is removed it is no longer called.
    EXPECT_EQ(counter.steps, 0);
}

TEST_F(WorldTest, StepThatIsNotPositiveDoesNothing) {
    StepCounter counter;
    world->addAction(&counter);
    auto ball = std::make_unique<VxRigidBody>(std::make_shared<VxSphere>(0.5), 1.0, &ownerA);
    ball->setPosition({0, 0, 10});
    ball->enter(world, ENEMY, 0xFFFF);
    // Zero, negative, NaN and infinite steps are refused. 1e-50 is positive but rounds to zero in
    // single precision, so it runs no substep either.
    for (double td : {0.0, -1.0 / 30.0, -Inf, NaN, Inf, 1e-50}) world->update(td);
    EXPECT_EQ(counter.steps, 0);
    // The dynamic ball neither moved nor gained speed, which shows that no substep ran.
    EXPECT_EQ(ball->getPosition().z, 10.0);
    EXPECT_EQ(ball->getVelocity().z, 0.0);
    world->removeAction(&counter);
}

}  // namespace
