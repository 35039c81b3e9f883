/*
 * Wraps a btRigidBody built from a shared shape and a mass, and tracks the one world it is in
 * along with its filter group and mask. enter and leave add the body to that world and remove it,
 * and the destructor removes it too. The setters for position and velocity go through
 * toFiniteBullet, so values that do not fit in single precision change nothing. The shape pointer
 * is kept for the body's lifetime because the btRigidBody uses the same Bullet shape.
 */
#include "vx/physics/rigidbody.hpp"

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "vx/physics/convert.hpp"

namespace {

// out is left untouched when the check fails, so callers can return before using it.
bool toFiniteBullet(const Vector3d& v, btVector3& out) {
    if (!vx_physics::fitsFloat(v)) return false;
    out = vx_physics::toBullet(v);
    return true;
}

}  // namespace

VxRigidBody::VxRigidBody(VxShapePtr shape, double mass, void* owner) : m_shape(std::move(shape)) {
    // A null shape is refused here, so every later ptr() call has a shape to use.
    if (!m_shape) throw std::out_of_range("rigid body without a shape");
    // Negative or non-finite masses throw. A mass of 0 makes Bullet treat the body as static.
    if (!vx_physics::fitsFloat(mass) || mass < 0.0)
        throw std::out_of_range("rigid body mass must be a finite number not below 0");
    btVector3 inertia(0, 0, 0);
    // Static bodies keep zero inertia, because Bullet would otherwise compute inertia from mass 0.
    if (mass > 0.0) m_shape->ptr()->calculateLocalInertia(btScalar(mass), inertia);
    // There is no motion state, so getPosition and place read and write the body's world transform
    // directly.
    btRigidBody::btRigidBodyConstructionInfo info(btScalar(mass), nullptr, m_shape->ptr(), inertia);
    info.m_linearDamping = 0;
    info.m_angularDamping = 0;
    info.m_friction = 0;
    info.m_rollingFriction = 0;
    info.m_restitution = 0;
    info.m_linearSleepingThreshold = btScalar(0.8);
    info.m_angularSleepingThreshold = btScalar(1.0);
    info.m_additionalDamping = false;
    info.m_additionalDampingFactor = btScalar(0.005);
    info.m_additionalLinearDampingThresholdSqr = btScalar(0.01);
    info.m_additionalAngularDampingThresholdSqr = btScalar(0.01);
    info.m_additionalAngularDampingFactor = btScalar(0.01);
    m_body = std::make_unique<btRigidBody>(info);
    // World queries report this owner as receiver through getUserPointer.
    m_body->setUserPointer(owner);
}

// This calls the non-virtual leaveWorld, because during destruction a virtual call would not reach
// a derived override.
VxRigidBody::~VxRigidBody() { leaveWorld(); }

void VxRigidBody::enter(const VxSharedDynamicsWorld& world, std::uint16_t group,
                        std::uint16_t mask) {
    // Leaving first means entering the same world again removes and re-adds the body. A null world
    // leaves it in no world, with group and mask unchanged.
    leave();
    if (!world) return;
    world->addRigidBody(m_body.get(), group, mask);
    m_world = world;
    m_group = group;
    m_mask = mask;
}

void VxRigidBody::leave() { leaveWorld(); }

void VxRigidBody::leaveWorld() {
    // Outside a world this does nothing. m_group and m_mask keep their last values.
    if (!m_world) return;
    m_world->removeRigidBody(m_body.get());
    m_world.reset();
}

bool VxRigidBody::onGround() const { return false; }

Vector3d VxRigidBody::getPosition() const {
    const btVector3& o = m_body->getWorldTransform().getOrigin();
    return Vector3d(o.x(), o.y(), o.z());
}

void VxRigidBody::setPosition(const Vector3d& p) {
    // Outside a world only the transform changes, because there are no cached bounds to refresh.
    if (!place(p) || !m_world) return;
    // The world refreshes the bounds of awake bodies only, and queries look
    // for bodies by their bounds: a sleeping body moved without this would
    // be missed at its new place.
    m_body->activate();
    m_world->getBulletInstance()->updateSingleAabb(m_body.get());
}

bool VxRigidBody::place(const Vector3d& p) {
    btVector3 o;
    if (!toFiniteBullet(p, o)) return false;
    btTransform t(m_body->getWorldTransform().getBasis(), o);
    m_body->setCenterOfMassTransform(t);
    return true;
}

Vector3d VxRigidBody::getVelocity() const {
    const btVector3& v = m_body->getLinearVelocity();
    return Vector3d(v.x(), v.y(), v.z());
}

void VxRigidBody::setVelocity(const Vector3d& v) {
    btVector3 b;
    if (!toFiniteBullet(v, b)) return;
    m_body->setLinearVelocity(b);
    // Forced activation wakes the body even when it is static or kinematic.
    m_body->activate(true);
}

void VxRigidBody::setMask(std::uint16_t m) {
    // Outside a world only the stored value changes, and the next enter replaces it with its own
    // mask argument.
    m_mask = m;
    if (m_world && m_body->getBroadphaseHandle())
        m_body->getBroadphaseHandle()->m_collisionFilterMask = m;
}
