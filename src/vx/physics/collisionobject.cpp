/*
 * Wraps a Bullet collision object as a sensor with no contact response, owning both the object and
 * its shape. The position and rotation setters write the object's world transform in place. enter
 * and leave add the object to a world and remove it, one world at a time.
 */
#include "vx/physics/collisionobject.hpp"

#include <btBulletDynamicsCommon.h>

#include <stdexcept>

#include "vx/physics/convert.hpp"

VxCollisionObject::VxCollisionObject(VxShapePtr s, void* owner) : shape(std::move(s)) {
    // Checked first, because the Bullet object takes the shape's pointer.
    if (!shape) throw std::out_of_range("collision object without a shape");
    obj = std::make_unique<btCollisionObject>();
    obj->setCollisionShape(shape->ptr());
    obj->setWorldTransform(btTransform::getIdentity());
    obj->setUserPointer(owner);
    obj->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
}

// Removes the object from its world, so the world keeps no pointer to it.
VxCollisionObject::~VxCollisionObject() { leave(); }

Vector3d VxCollisionObject::getPosition() const {
    const btVector3& o = obj->getWorldTransform().getOrigin();
    return Vector3d(o.x(), o.y(), o.z());
}

Quaternion VxCollisionObject::getRotation() const {
    btQuaternion q = obj->getWorldTransform().getRotation();
    return Quaternion(q.x(), q.y(), q.z(), q.w());
}

VxCollisionObject& VxCollisionObject::setPosition(const Vector3d& p) {
    if (vx_physics::fitsFloat(p)) obj->getWorldTransform().setOrigin(vx_physics::toBullet(p));
    return *this;
}

VxCollisionObject& VxCollisionObject::setRotation(const Quaternion& q) {
    if (!vx_physics::isFinite(q)) return *this;
    // Normalised so that the transform always gets a unit rotation.
    Quaternion u = vx_physics::unitRotation(q);
    obj->getWorldTransform().setRotation(btQuaternion(u.x, u.y, u.z, u.w));
    return *this;
}

void VxCollisionObject::enter(const VxSharedDynamicsWorld& w, std::uint16_t group,
                              std::uint16_t mask) {
    // Leaving first keeps the object in one world only; a null world leaves it outside every
    // world.
    leave();
    if (!w) return;
    w->addCollisionObject(obj.get(), group, mask);
    world = w;
}

void VxCollisionObject::leave() {
    if (!world) return;
    world->removeCollisionObject(obj.get());
    world.reset();
}
