/*
 * Builds a Bullet discrete dynamics world and forwards additions, removals and stepping to it. It
 * also answers ray, sweep and contact queries. The ray test returns its own VxRayResult. Sweep and
 * contact tests fill the file-scope collisionResults vector, clear it at the start of each call
 * and return it by reference. The contact test first gathers contact points per touched object in
 * the static ContactTestResult::items, then turns each object's gathered points into one averaged
 * result.
 */
#include "vx/physics/world.hpp"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include <algorithm>
#include <cmath>

#include "vx/physics/convert.hpp"

using vx_physics::fitsFloat;
using vx_physics::fromBullet;
using vx_physics::toBullet;

namespace {

// The closest hit, passing through one body.
struct ClosestNotMe : btCollisionWorld::ClosestRayResultCallback {
    // This is the object the ray passes through, or null to ignore none.
    const btCollisionObject* me;

    ClosestNotMe(const btVector3& from, const btVector3& to, const btCollisionObject* m)
        : ClosestRayResultCallback(from, to), me(m) {}

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
        // Returning 1 leaves the ray's full length in play, so this object never becomes the
        // closest hit and never cuts off farther ones.
        if (result.m_collisionObject == me) return btScalar(1.0);
        return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
    }
};

std::vector<VxCollisionResult> collisionResults;

// Records every hit: the closest fraction stays 1, so nothing is cut off.
struct SweepTestResult : btCollisionWorld::ConvexResultCallback {
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool) override {
        // Bullet reports the hit point in world space despite the name.
        collisionResults.emplace_back(result.m_hitCollisionObject->getUserPointer(),
                                      fromBullet(result.m_hitPointLocal));
        return m_closestHitFraction;
    }
};

// Groups contact points by the object touched.
struct ContactTestResult : btCollisionWorld::ContactResultCallback {
    struct Item {
        const btCollisionObject* receiver;
        unsigned count;
        Vector3d point;
    };
    // Static so contactTest can read the groups after Bullet's callbacks return. It is cleared at
    // the start of every contact test.
    static std::vector<Item> items;

    const btCollisionObject* attacker;

    explicit ContactTestResult(const btCollisionObject* a) : attacker(a) {}

    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        const btCollisionObject* o0 = w0->getCollisionObject();
        // The tested object may be reported as either wrapper, so the touched object is whichever
        // side it is not.
        const btCollisionObject* touched = o0 == attacker ? w1->getCollisionObject() : o0;
        // The sum is twice the midpoint of the pair and is halved later. For example, points
        // (0,0,1) and (0,0,0.9) sum to (0,0,1.9).
        Vector3d sum = fromBullet(cp.getPositionWorldOnA()) + fromBullet(cp.getPositionWorldOnB());
        // The linear search keeps objects in the order they were first reported.
        for (Item& item : items) {
            if (item.receiver == touched) {
                ++item.count;
                item.point += sum;
                return 0;
            }
        }
        items.push_back(Item{touched, 1, sum});
        return 0;
    }
};

std::vector<ContactTestResult::Item> ContactTestResult::items;

}  // namespace

VxDynamicsWorld::VxDynamicsWorld() {
    m_callback = std::make_unique<btGhostPairCallback>();
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 4096;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 4096;
    info.m_customCollisionAlgorithmMaxElementSize = 0;
    info.m_useEpaPenetrationAlgorithm = true;
    collisionConfiguration = std::make_unique<btDefaultCollisionConfiguration>(info);
    dispatcher = std::make_unique<btCollisionDispatcher>(collisionConfiguration.get());
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    // world is declared last among the members, so it is destroyed before the dispatcher,
    // broadphase, solver and configuration it uses.
    world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(),
                                                      solver.get(), collisionConfiguration.get());
    // Without this callback, ghost objects in the world would not have their overlapping pairs
    // kept up to date.
    broadphase->getOverlappingPairCache()->setInternalGhostPairCallback(m_callback.get());
    world->getDispatchInfo().m_useContinuous = true;
    world->getSolverInfo().m_numIterations = 20;
    world->getSolverInfo().m_splitImpulse = 1;
    world->setGravity(btVector3(0, 0, btScalar(-9.8)));
    // Only active bodies get their bounds refreshed each step, which is why
    // VxRigidBody::setPosition refreshes a moved body itself.
    world->setForceUpdateAllAabbs(false);
}

VxDynamicsWorld::~VxDynamicsWorld() = default;

VxDynamicsWorld& VxDynamicsWorld::update(double td) {
    // The negated comparison also rejects NaN.
    if (!(td > 0.0) || !std::isfinite(td)) return *this;
    td = std::min(td, 1.0);
    btScalar step = btScalar(td);
    // A tiny positive double can round to 0 in float.
    if (!(step > 0)) return *this;  // too small for single precision
    // For example, td 0.05 gives fixed substeps of 1/60, and three of them cover it. td 0.005
    // becomes a single substep of 0.005. Beyond 3/60 s per call, Bullet drops the time that three
    // substeps cannot cover.
    world->stepSimulation(step, 3, std::min(btScalar(1.0 / 60.0), step));
    return *this;
}

VxDynamicsWorld& VxDynamicsWorld::addRigidBody(btRigidBody* body, std::uint16_t group,
                                               std::uint16_t mask) {
    world->addRigidBody(body, group, mask);
    return *this;
}

VxDynamicsWorld& VxDynamicsWorld::removeRigidBody(btRigidBody* body) {
    world->removeRigidBody(body);
    return *this;
}

VxDynamicsWorld& VxDynamicsWorld::addCollisionObject(btCollisionObject* object, std::uint16_t group,
                                                     std::uint16_t mask) {
    world->addCollisionObject(object, group, mask);
    return *this;
}

VxDynamicsWorld& VxDynamicsWorld::removeCollisionObject(btCollisionObject* object) {
    world->removeCollisionObject(object);
    return *this;
}

VxDynamicsWorld& VxDynamicsWorld::addAction(btActionInterface* action) {
    world->addAction(action);
    return *this;
}

VxDynamicsWorld& VxDynamicsWorld::removeAction(btActionInterface* action) {
    world->removeAction(action);
    return *this;
}

VxRayResult VxDynamicsWorld::rayTest(const Vector3d& from, const Vector3d& to, std::uint16_t group,
                                     std::uint16_t mask, const btRigidBody* emitter) const {
    VxRayResult result(nullptr, Vector3d(0, 0, 0), Vector3d(0, 0, 1));
    rayTest(from, to, group, mask, emitter, result);
    return result;
}

bool VxDynamicsWorld::rayTest(const Vector3d& from, const Vector3d& to, std::uint16_t group,
                              std::uint16_t mask, const btRigidBody* emitter,
                              VxRayResult& result) const {
    // Resetting first means a false return always leaves the default result.
    result = VxRayResult(nullptr, Vector3d(0, 0, 0), Vector3d(0, 0, 1));
    if (!fitsFloat(from) || !fitsFloat(to)) return false;
    btVector3 f = toBullet(from), t = toBullet(to);
    ClosestNotMe callback(f, t, emitter);
    // Bullet applies the two-way group and mask test from these fields of the callback.
    callback.m_collisionFilterGroup = group;
    callback.m_collisionFilterMask = mask;
    world->rayTest(f, t, callback);
    if (!callback.hasHit()) return false;
    result = VxRayResult(callback.m_collisionObject->getUserPointer(),
                         fromBullet(callback.m_hitPointWorld), fromBullet(callback.m_hitNormalWorld));
    return true;
}

const std::vector<VxCollisionResult>& VxDynamicsWorld::sweepTest(
    const btConvexShape* shape, const Vector3d& from, const Quaternion& fromRotation,
    const Vector3d& to, const Quaternion& toRotation, std::uint16_t group,
    std::uint16_t mask) const {
    // Clearing first means an early return gives an empty vector.
    collisionResults.clear();
    if (!shape || !fitsFloat(from) || !fitsFloat(to) || !vx_physics::isFinite(fromRotation) ||
        !vx_physics::isFinite(toRotation))
        return collisionResults;
    btVector3 f = toBullet(from), t = toBullet(to);
    // Normalising here keeps Bullet from dividing by a zero length, since a zero quaternion
    // becomes the identity.
    Quaternion qf = vx_physics::unitRotation(fromRotation);
    Quaternion qt = vx_physics::unitRotation(toRotation);
    btTransform start(btQuaternion(qf.x, qf.y, qf.z, qf.w), f);
    btTransform end(btQuaternion(qt.x, qt.y, qt.z, qt.w), t);
    SweepTestResult callback;
    callback.m_collisionFilterGroup = group;
    callback.m_collisionFilterMask = mask;
    world->convexSweepTest(shape, start, end, callback, 0);
    return collisionResults;
}

const std::vector<VxCollisionResult>& VxDynamicsWorld::contactTest(btCollisionObject* object,
                                                                   std::uint16_t group,
                                                                   std::uint16_t mask) const {
    // Both vectors are cleared before the null check, so a null object also yields an empty
    // result.
    ContactTestResult::items.clear();
    collisionResults.clear();
    if (!object) return collisionResults;
    ContactTestResult callback(object);
    callback.m_collisionFilterGroup = group;
    callback.m_collisionFilterMask = mask;
    world->contactTest(object, callback);
    for (const ContactTestResult::Item& item : ContactTestResult::items) {
        // 0.5/count halves the summed pairs and averages them. For example, sums (0,0,1.9) and
        // (2,0,1.9) with count 2 give (0.5,0,0.95).
        collisionResults.emplace_back(item.receiver->getUserPointer(),
                                      item.point * (0.5 / item.count));
    }
    return collisionResults;
}
