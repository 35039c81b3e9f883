#pragma once

#include <memory>

#include <BulletDynamics/Dynamics/btActionInterface.h>

#include "vx/physics/rigidbody.hpp"

// The body of a walking character: an upright cylinder of mass 1 that never
// tips over. Inside every substep a ground probe snaps it onto walkable
// ground (no steeper than 45 degrees) and cancels any rising speed.
//
// Its position is the centre of the body; the cylinder is 0.3 shorter than
// the character and ends 0.15 above its foot level.
class VxCharacterController : public VxRigidBody {
public:
    // w must be finite and not negative, h finite and above 0.3
    // (std::out_of_range otherwise).
    VxCharacterController(double w, double h, void* owner);
    ~VxCharacterController() override;

    void enter(const VxSharedDynamicsWorld& world, std::uint16_t group, std::uint16_t mask) override;
    void leave() override;
    // Whether the last probe found walkable ground (true before the first).
    bool onGround() const override;

    // The ground probe; run by the world once per substep.
    void updateAction();

    double getRadius() const { return radius; }
    double getHalfHeight() const { return halfHeight; }
    const Vector3d& getGroundNormal() const { return groundNormal; }
    // How far below the centre the probe looks for ground.
    double getProbeLength() const;

    class Action : public btActionInterface {
    public:
        explicit Action(VxCharacterController& c) : controller(c) {}
        void updateAction(btCollisionWorld*, btScalar) override { controller.updateAction(); }
        void debugDraw(btIDebugDraw*) override {}

    private:
        VxCharacterController& controller;
    };

private:
    std::unique_ptr<Action> action;
    double radius;
    Vector3d groundNormal;
    double halfHeight;
};
