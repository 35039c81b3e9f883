#pragma once

#include <cstdint>
#include <memory>

#include "vx/math/quaternion.hpp"
#include "vx/math/vector.hpp"
#include "vx/physics/shape.hpp"
#include "vx/physics/world.hpp"

class btCollisionObject;

// A sensor: reports overlaps, never pushes nor is pushed. Its owner (the
// scene node, kept as an untyped pointer) is what queries report as receiver.
class VxCollisionObject {
public:
    VxCollisionObject(VxShapePtr shape, void* owner);
    ~VxCollisionObject();
    VxCollisionObject(const VxCollisionObject&) = delete;
    VxCollisionObject& operator=(const VxCollisionObject&) = delete;

    btCollisionObject* ptr() const { return obj.get(); }
    const VxShapePtr& getShape() const { return shape; }

    Vector3d getPosition() const;
    Quaternion getRotation() const;
    // A non-finite position is ignored.
    VxCollisionObject& setPosition(const Vector3d& p);
    // A zero quaternion is the identity; a non-finite one is ignored.
    VxCollisionObject& setRotation(const Quaternion& q);

    // Leaves any world first.
    void enter(const VxSharedDynamicsWorld& world, std::uint16_t group, std::uint16_t mask);
    void leave();

private:
    VxShapePtr shape;
    std::unique_ptr<btCollisionObject> obj;
    VxSharedDynamicsWorld world;
};
