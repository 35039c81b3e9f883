/*
 * Keeps a walking character's upright cylinder body on walkable ground. enter registers an Action
 * with the world, which calls updateAction every substep; that casts a ray down from the centre
 * against terrain, snaps the body onto ground no steeper than 45 degrees, and stores the ground
 * normal that onGround reads. leave removes the Action before the body.
 */
#include "vx/physics/charactercontroller.hpp"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "vx/physics/convert.hpp"

namespace {

constexpr std::uint16_t TERRAIN = 1;      // the terrain collision group
constexpr double COS_45 = 0.7071067811865476;
constexpr double PROBE_GAP = 0.3;         // cylinder height below the character's

VxShapePtr makeShape(double w, double h) {
    if (!vx_physics::fitsFloat(w) || w < 0.0)
        throw std::out_of_range("character body width must be a finite number not below 0");
    // The negated comparison also rejects NaN, and the cylinder height h - 0.3 must stay positive.
    if (!vx_physics::fitsFloat(h) || !(h > PROBE_GAP))
        throw std::out_of_range("character body height must be a finite number above 0.3 (the probe gap)");
    return std::make_shared<VxCylinderZ>(w, h - PROBE_GAP);
}

}  // namespace

VxCharacterController::VxCharacterController(double w, double h, void* owner)
    : VxRigidBody(makeShape(w, h), 1.0, owner),
      action(std::make_unique<Action>(*this)),
      radius(w / 2),
      groundNormal(0, 0, 1),
      halfHeight(h / 2) {
    // No damping and no rotation keep the body upright; continuous collision starts once it moves
    // more than its radius in a step.
    m_body->setDamping(0, 0);
    m_body->setAngularFactor(0);
    m_body->setCcdMotionThreshold(btScalar(radius));
    m_body->setCcdSweptSphereRadius(btScalar(0.9 * radius));
}

// The world holds the Action, which refers to this object, so the object must leave before it is
// destroyed.
VxCharacterController::~VxCharacterController() { VxCharacterController::leave(); }

void VxCharacterController::enter(const VxSharedDynamicsWorld& world, std::uint16_t group,
                                  std::uint16_t mask) {
    VxRigidBody::enter(world, group, mask);
    if (m_world) m_world->addAction(action.get());
}

void VxCharacterController::leave() {
    if (!m_world) return;
    m_world->removeAction(action.get());
    VxRigidBody::leave();
}

bool VxCharacterController::onGround() const { return groundNormal.z >= COS_45; }

double VxCharacterController::getProbeLength() const {
    // For radius 0.5 and halfHeight 1 the probe reaches (0.5 * 0.4142 + 1) * 1.05, about 1.27,
    // below the centre.
    return (radius * 0.4142135623730949 + halfHeight) * 1.0499999523162842;
}

void VxCharacterController::updateAction() {
    if (!m_world) return;
    Vector3d p = getPosition();
    btVector3 v = m_body->getLinearVelocity();
    VxRayResult hit(nullptr, Vector3d(), Vector3d());
    bool found = m_world->rayTest(p, p - Vector3d(0, 0, getProbeLength()), m_group, TERRAIN,
                                  m_body.get(), hit);
    if (found && hit.normal.z >= COS_45) {
        // On flat ground the centre is set halfHeight above the hit; on a 45-degree slope a radius
        // of 0.5 adds 0.5 * (1.4142 - 1), about 0.21, so the cylinder's edge clears the slope.
        groundNormal = hit.normal;
        // Inside the step: the world refreshes the bounds itself, and a
        // body resting on the ground may go to sleep.
        place(Vector3d(p.x, p.y, hit.point.z + halfHeight + radius * (1.0 / groundNormal.z - 1.0)));
        v.setZ(0);
    } else {
        // A zero normal makes onGround false; falling speed is kept and rising speed is dropped.
        groundNormal = Vector3d(0, 0, 0);
        v.setZ(std::min(v.z(), btScalar(0)));
    }
    m_body->setLinearVelocity(v);
}
