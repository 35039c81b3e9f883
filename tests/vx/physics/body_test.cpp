/*
 * Exercises the body types that wrap Bullet collision objects: sensors, rigid bodies, the ground
 * plane and triangle bodies. Each object is built detached, then joins a world with enter(group,
 * mask) and is removed by leave() or by its destructor. rayFinds serves as a presence probe: it
 * casts a short vertical ray through a point and reports whether the nearest hit belongs to the
 * shared owner. Before enter, after leave and after destruction the probe misses, and the world's
 * object count returns to zero. Setters are fed NaN, infinite and single-precision-overflowing
 * values to show that they keep the previous state.
 */
#include <gtest/gtest.h>

#include <limits>

#include "physics_fixture.hpp"
#include "vx/physics/collisionobject.hpp"
#include "vx/physics/groundbody.hpp"
#include "vx/physics/rigidbody.hpp"
#include "vx/physics/trianglesbody.hpp"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Only the address of this variable matters: it is passed as the user pointer of each object that
// should be found, and rays compare hit receivers against it.
int owner = 0;

// The ray runs from 10 above to 10 below the point, so only objects within that span are found.
// The default group and mask set all 16 bits, so filtering can fail only when a caller narrows
// them. Passing nullptr as the emitter skips nothing.
bool rayFinds(VxDynamicsWorld& world, const Vector3d& at, std::uint16_t group = 0xFFFF,
              std::uint16_t mask = 0xFFFF) {
    return world.rayTest(at + Vector3d(0, 0, 10), at - Vector3d(0, 0, 10), group, mask, nullptr)
               .receiver == &owner;
}

TEST(CollisionObjectTest, IsASensorInNoWorldUntilItEnters) {
    auto world = std::make_shared<VxDynamicsWorld>();
    VxCollisionObject sensor(std::make_shared<VxSphere>(1.0), &owner);
    EXPECT_EQ(sensor.ptr()->getUserPointer(), &owner);
    // The flag is exactly CF_NO_CONTACT_RESPONSE and nothing more, so Bullet reports overlaps with
    // the sensor but never pushes bodies away from it.
    EXPECT_EQ(sensor.ptr()->getCollisionFlags(), btCollisionObject::CF_NO_CONTACT_RESPONSE);
    sensor.setPosition({1, 2, 3});
    // The position is already set, but the sensor has not entered the world, so the ray finds
    // nothing.
    EXPECT_FALSE(rayFinds(*world, {1, 2, 0}));
    sensor.enter(world, ITEM, PLAYER);
    // The filter must pass both ways. The query group PLAYER must lie in the sensor's mask PLAYER,
    // and the sensor's group ITEM must lie in the query mask ITEM.
    EXPECT_TRUE(rayFinds(*world, {1, 2, 0}, PLAYER, ITEM));
    sensor.leave();
    sensor.leave();  // outside a world: nothing
    EXPECT_FALSE(rayFinds(*world, {1, 2, 0}));
    // A count of zero shows that the first leave removed the Bullet object and the second leave
    // did not corrupt the world.
    EXPECT_EQ(world->getBulletInstance()->getNumCollisionObjects(), 0);
}

TEST(CollisionObjectTest, EnteringASecondWorldLeavesTheFirst) {
    auto first = std::make_shared<VxDynamicsWorld>();
    auto second = std::make_shared<VxDynamicsWorld>();
    std::weak_ptr<VxDynamicsWorld> firstAlive = first;
    {
        VxCollisionObject sensor(std::make_shared<VxSphere>(1.0), &owner);
        sensor.enter(first, ITEM, 0xFFFF);
        // The test's last owning handle is dropped here, so only the sensor's reference keeps the
        // first world from expiring.
        first.reset();  // the object keeps the world alive
        EXPECT_FALSE(firstAlive.expired());
        sensor.enter(second, ITEM, 0xFFFF);
        // Expiry proves that entering the second world released the sensor's reference to the
        // first one.
        EXPECT_TRUE(firstAlive.expired());
        EXPECT_EQ(second->getBulletInstance()->getNumCollisionObjects(), 1);
    }
    // Leaving the scope destroys the sensor, and its destructor removes it from the world it is
    // in.
    EXPECT_EQ(second->getBulletInstance()->getNumCollisionObjects(), 0);
}

TEST(CollisionObjectTest, RotationAndPosition) {
    VxCollisionObject sensor(std::make_shared<VxBox>(Vector3d(1, 1, 1)), nullptr);
    // The constructor arguments are x, y, z, w. Normalising (0, 0, 2, 0) gives (0, 0, 1, 0), a
    // half turn about z. The fabs accepts either sign, because q and -q describe the same
    // rotation.
    sensor.setRotation(Quaternion(0, 0, 2, 0));  // not unit: normalised
    Quaternion q = sensor.getRotation();
    EXPECT_NEAR(std::fabs(q.z), 1.0, 1e-6);
    EXPECT_NEAR(q.w, 0.0, 1e-6);

    sensor.setRotation(Quaternion(0, 0, 0, 0));  // zero: the identity
    q = sensor.getRotation();
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_EQ(q.w, 1.0f);
    // The zero quaternion is replaced by the identity in the Bullet transform as well, not only in
    // what getRotation reports.
    EXPECT_TRUE(sensor.ptr()->getWorldTransform().getBasis() == btMatrix3x3::getIdentity());

    sensor.setRotation(Quaternion(0, 0, 1, 1));
    sensor.setRotation(Quaternion(std::numeric_limits<float>::quiet_NaN(), 0, 0, 1));  // ignored
    q = sensor.getRotation();
    // The earlier (0, 0, 1, 1) normalises to 0.7071 in z and w, and the NaN rotation left it
    // unchanged.
    EXPECT_NEAR(q.z, 0.70710678, 1e-6);
    EXPECT_NEAR(q.w, 0.70710678, 1e-6);

    sensor.setPosition({4, 5, 6});
    sensor.setPosition({NaN, 0, 0});  // ignored
    sensor.setPosition({1, Inf, 0});  // ignored
    Vector3d p = sensor.getPosition();
    // Exact equality holds because 4, 5 and 6 are exact in single precision and both rejected
    // positions left the stored one untouched.
    EXPECT_EQ(p.x, 4.0);
    EXPECT_EQ(p.y, 5.0);
    EXPECT_EQ(p.z, 6.0);
}

TEST(RigidBodyTest, StaticBodyStaysAndDynamicBodyFallsAndSlides) {
    auto world = std::make_shared<VxDynamicsWorld>();
    VxRigidBody wall(std::make_shared<VxBox>(Vector3d(1, 1, 1)), 0.0, &owner);
    // Mass 0 makes the body static, which shows up as zero local inertia.
    EXPECT_EQ(wall.getBody()->getLocalInertia(), btVector3(0, 0, 0));
    EXPECT_EQ(wall.getBody()->getFriction(), 0);
    EXPECT_EQ(wall.getBody()->getUserPointer(), &owner);
    wall.setPosition({0, 0, 5});
    wall.enter(world, TERRAIN, 0xFFFF);

    VxRigidBody ball(std::make_shared<VxSphere>(0.5), 1.0, nullptr);
    // A mass of 1 gives a sphere positive inertia, so it can both fall and spin.
    EXPECT_GT(ball.getBody()->getLocalInertia().x(), 0);
    ball.setPosition({10, 0, 20});
    ball.enter(world, ENEMY, 0xFFFF);
    // 60 updates of 1/60 s add up to one second of simulated time.
    substeps(*world, 60);
    EXPECT_EQ(wall.getPosition().z, 5.0);
    // One second of free fall: 4.9 units.
    EXPECT_NEAR(ball.getPosition().z, 20.0 - 4.9, 0.1);
    // After one second the speed is -9.8, so gravity is 9.8 along -z.
    EXPECT_NEAR(ball.getVelocity().z, -9.8, 1e-3);
    EXPECT_FALSE(ball.onGround());

    // On the ground without friction a push is kept.
    VxGroundBody ground(nullptr);
    // The ground plane lies at z = 0, and a ball of radius 0.5 placed at z 0.5 rests exactly on
    // it.
    ground.enter(world, TERRAIN, 0xFFFF);
    ball.setPosition({10, 0, 0.5});
    ball.setVelocity({2, 0, 0});
    substeps(*world, 60);
    // A speed of 2 units per second held for one second moves the ball from x 10 to 12.
    EXPECT_NEAR(ball.getPosition().x, 12.0, 0.05);
    EXPECT_NEAR(ball.getVelocity().x, 2.0, 0.01);
    EXPECT_NEAR(ball.getPosition().z, 0.5, 0.05);
}

TEST(RigidBodyTest, NonFiniteStateNeverReachesBullet) {
    VxRigidBody ball(std::make_shared<VxSphere>(0.5), 1.0, nullptr);
    ball.setPosition({1, 2, 3});
    ball.setVelocity({4, 5, 6});
    ball.setPosition({NaN, 0, 0});
    ball.setPosition({0, 0, -Inf});
    // 1e300 is finite as a double but overflows a float. The check must therefore be made on the
    // single-precision value.
    ball.setPosition({1e300, 0, 0});  // infinite in single precision
    ball.setVelocity({0, NaN, 0});
    EXPECT_EQ(ball.getPosition().x, 1.0);
    EXPECT_EQ(ball.getPosition().z, 3.0);
    EXPECT_EQ(ball.getVelocity().y, 5.0);
    // A NaN mass and a null shape are both refused at construction with out_of_range.
    EXPECT_THROW(VxRigidBody(std::make_shared<VxSphere>(1.0), NaN, nullptr), std::out_of_range);
    EXPECT_THROW(VxRigidBody(nullptr, 1.0, nullptr), std::out_of_range);
}

TEST(RigidBodyTest, SetVelocityWakesASleepingBody) {
    auto world = std::make_shared<VxDynamicsWorld>();
    VxRigidBody ball(std::make_shared<VxSphere>(0.5), 1.0, nullptr);
    ball.enter(world, ENEMY, 0xFFFF);
    // Bullet does not integrate a sleeping body. The test forces sleep to check that setVelocity
    // reactivates the body itself.
    ball.getBody()->setActivationState(ISLAND_SLEEPING);
    ball.setVelocity({1, 0, 0});
    EXPECT_TRUE(ball.getBody()->isActive());
}

TEST(RigidBodyTest, GroupAndMask) {
    auto world = std::make_shared<VxDynamicsWorld>();
    VxRigidBody body(std::make_shared<VxSphere>(1.0), 0.0, &owner);
    // Group and mask are both 0 until the first enter.
    EXPECT_EQ(body.getGroup(), 0);
    EXPECT_EQ(body.getMask(), 0);
    body.setMask(ENEMY);  // outside a world: only stored
    EXPECT_EQ(body.getMask(), ENEMY);
    body.enter(world, PLAYER, TERRAIN);  // replaced by enter's mask
    EXPECT_EQ(body.getGroup(), PLAYER);
    EXPECT_EQ(body.getMask(), TERRAIN);
    EXPECT_EQ(body.getWorld(), world);
    // TERRAIN is in the body's mask and the body's group PLAYER is in the query mask PLAYER, so
    // the ray hits. With ENEMY as the query group the first condition fails.
    EXPECT_TRUE(rayFinds(*world, {0, 0, 0}, TERRAIN, PLAYER));
    EXPECT_FALSE(rayFinds(*world, {0, 0, 0}, ENEMY, PLAYER));
    // The live entry takes the new mask without leaving.
    body.setMask(ENEMY);
    EXPECT_FALSE(rayFinds(*world, {0, 0, 0}, TERRAIN, PLAYER));
    EXPECT_TRUE(rayFinds(*world, {0, 0, 0}, ENEMY, PLAYER));
    // Changing the mask in place does not add a second entry to the world.
    EXPECT_EQ(world->getBulletInstance()->getNumCollisionObjects(), 1);

    auto other = std::make_shared<VxDynamicsWorld>();
    // Entering another world with a new group and mask moves the single object there.
    body.enter(other, ITEM, ITEM);
    EXPECT_EQ(world->getBulletInstance()->getNumCollisionObjects(), 0);
    EXPECT_EQ(other->getBulletInstance()->getNumCollisionObjects(), 1);
    body.leave();
    // After leave, getWorld reports no world at all.
    EXPECT_EQ(body.getWorld(), nullptr);
    EXPECT_EQ(other->getBulletInstance()->getNumCollisionObjects(), 0);
}

TEST(StaticBodyTest, GroundAndTrianglesNeverMove) {
    auto world = std::make_shared<VxDynamicsWorld>();
    // The slope angle is given in radians here; the character tests convert degrees before
    // calling.
    auto corners = support::slopeCorners(0.3);
    {
        VxGroundBody ground(&owner);
        VxTrianglesBody slope(corners.data(), corners.size(), &owner);
        ground.enter(world, TERRAIN, 0xFFFF);
        slope.setPosition({0, 0, 3});
        slope.enter(world, TERRAIN, 0xFFFF);
        substeps(*world, 30);
        EXPECT_EQ(ground.getPosition().z, 0.0);
        EXPECT_EQ(slope.getPosition().z, 3.0);
        // The ground's inverse mass is 0, so Bullet treats it as immovable.
        EXPECT_EQ(ground.getBody()->getInvMass(), 0);
        EXPECT_TRUE(rayFinds(*world, {50, 50, 0}));  // the plane has no edge
        // Destroyed while inside: both leave the world.
    }
    EXPECT_EQ(world->getBulletInstance()->getNumCollisionObjects(), 0);
    // Four corners are not whole triangles, so construction throws.
    EXPECT_THROW(VxTrianglesBody(corners.data(), 4, nullptr), std::out_of_range);
}

}  // namespace
