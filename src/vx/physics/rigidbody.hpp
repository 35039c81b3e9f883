#pragma once

#include <cstdint>
#include <memory>

#include "vx/math/vector.hpp"
#include "vx/physics/shape.hpp"
#include "vx/physics/world.hpp"

class btRigidBody;

// A simulated body (mass > 0) or a static one (mass 0), without friction.
// Its owner (the scene node, kept as an untyped pointer) is what queries
// report as receiver. Non-finite positions and velocities are ignored.
class VxRigidBody {
public:
    VxRigidBody(VxShapePtr shape, double mass, void* owner);
    virtual ~VxRigidBody();
    VxRigidBody(const VxRigidBody&) = delete;
    VxRigidBody& operator=(const VxRigidBody&) = delete;

    // Leaves any world first (through the virtual leave).
    virtual void enter(const VxSharedDynamicsWorld& world, std::uint16_t group, std::uint16_t mask);
    virtual void leave();
    virtual bool onGround() const;
    virtual Vector3d getPosition() const;
    // Moves the body; its rotation and velocity stay. Inside a world it
    // wakes the body, and queries find it at its new place at once.
    virtual void setPosition(const Vector3d& p);
    virtual Vector3d getVelocity() const;
    // Sets the linear velocity and wakes the body.
    virtual void setVelocity(const Vector3d& v);

    std::uint16_t getGroup() const { return m_group; }
    std::uint16_t getMask() const { return m_mask; }
    // Inside a world the mask of the live broadphase entry changes too.
    void setMask(std::uint16_t m);
    const VxSharedDynamicsWorld& getWorld() const { return m_world; }
    btRigidBody* getBody() const { return m_body.get(); }
    const VxShapePtr& getShape() const { return m_shape; }

protected:
    // Moves the body and nothing more (false, unmoved, when p is not finite).
    bool place(const Vector3d& p);

    VxSharedDynamicsWorld m_world;
    VxShapePtr m_shape;
    std::unique_ptr<btRigidBody> m_body;
    std::uint16_t m_group = 0;
    std::uint16_t m_mask = 0;

private:
    void leaveWorld();
};
