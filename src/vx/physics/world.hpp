#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vx/math/quaternion.hpp"
#include "vx/math/vector.hpp"

class btActionInterface;
class btBroadphaseInterface;
class btCollisionDispatcher;
class btCollisionObject;
class btConvexShape;
class btDefaultCollisionConfiguration;
class btDiscreteDynamicsWorld;
class btGhostPairCallback;
class btRigidBody;
class btSequentialImpulseConstraintSolver;

// The closest hit of a ray; receiver is null when nothing was hit.
struct VxRayResult {
    void* receiver;
    Vector3d point;
    Vector3d normal;

    VxRayResult(void* r, const Vector3d& p, const Vector3d& n) : receiver(r), point(p), normal(n) {}
};

// One object touched by a sweep or contact test; receiver is its owner.
struct VxCollisionResult {
    void* receiver = nullptr;
    Vector3d point;

    VxCollisionResult() = default;
    VxCollisionResult(void* r, const Vector3d& p) : receiver(r), point(p) {}
};

// A Bullet discrete dynamics world with Z up and gravity 9.8 downwards.
//
// Group and mask filter every object and query both ways: an object takes
// part when (its group & query mask) != 0 and (query group & its mask) != 0.
class VxDynamicsWorld {
public:
    VxDynamicsWorld();
    ~VxDynamicsWorld();
    VxDynamicsWorld(const VxDynamicsWorld&) = delete;
    VxDynamicsWorld& operator=(const VxDynamicsWorld&) = delete;

    // Advances by td seconds in at most three substeps of min(1/60, td).
    // A step that is not a positive finite number does nothing; a step
    // beyond one second counts as one second (three substeps either way).
    VxDynamicsWorld& update(double td);

    VxDynamicsWorld& addRigidBody(btRigidBody* body, std::uint16_t group, std::uint16_t mask);
    VxDynamicsWorld& removeRigidBody(btRigidBody* body);
    VxDynamicsWorld& addCollisionObject(btCollisionObject* object, std::uint16_t group,
                                        std::uint16_t mask);
    VxDynamicsWorld& removeCollisionObject(btCollisionObject* object);
    // An action is called once per internal substep while registered.
    VxDynamicsWorld& addAction(btActionInterface* action);
    VxDynamicsWorld& removeAction(btActionInterface* action);

    // The closest hit on the segment, passing through emitter (may be null).
    // Non-finite ends give no hit.
    VxRayResult rayTest(const Vector3d& from, const Vector3d& to, std::uint16_t group,
                        std::uint16_t mask, const btRigidBody* emitter) const;
    // The same, telling whether anything was hit, even an object without
    // an owner (whose receiver is null too).
    bool rayTest(const Vector3d& from, const Vector3d& to, std::uint16_t group, std::uint16_t mask,
                 const btRigidBody* emitter, VxRayResult& result) const;

    // Every hit of the shape swept from one pose to the other, in the order
    // Bullet reports them. The vector is shared by all sweep and contact
    // tests of every world and is overwritten by the next one.
    const std::vector<VxCollisionResult>& sweepTest(const btConvexShape* shape,
                                                    const Vector3d& from,
                                                    const Quaternion& fromRotation,
                                                    const Vector3d& to,
                                                    const Quaternion& toRotation,
                                                    std::uint16_t group,
                                                    std::uint16_t mask) const;

    // One result per object touching the given one (which need not be in the
    // world), in the order first reported; the point is the mean of the
    // midpoints of its contact points. Same shared vector as sweepTest.
    const std::vector<VxCollisionResult>& contactTest(btCollisionObject* object,
                                                      std::uint16_t group,
                                                      std::uint16_t mask) const;

    btDiscreteDynamicsWorld* getBulletInstance() const { return world.get(); }

private:
    std::unique_ptr<btGhostPairCallback> m_callback;
    std::unique_ptr<btDefaultCollisionConfiguration> collisionConfiguration;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btBroadphaseInterface> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
};

using VxSharedDynamicsWorld = std::shared_ptr<VxDynamicsWorld>;
