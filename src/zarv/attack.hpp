#pragma once

#include <vector>

#include "vx/math/vector.hpp"
#include "vx/physics/world.hpp"
#include "zarv/animator.hpp"

namespace commands {

// Sends RECEIVE, through execute, to each receiver of `hits` in order,
// skipping those the attacker's hasAttacked refuses, those in safe time and
// hits on a body without an owner. The hits are copied first, so receivers
// may query the world again.
void onAttackCollisions(NodeAnimator* attacker, const std::vector<VxCollisionResult>& hits);

// Sends an event of `type` (attacker: the sender, receiver; point: the hit's
// point when `withPoint`, else null) to each receiver of `hits` in order,
// through execute, as onAttackCollisions does but without its tests.
void sendToCollisions(NodeAnimator* sender, const std::vector<VxCollisionResult>& hits,
                      Animator::Event::Type type, bool withPoint);

// Where a movement from a towards b stops: c short of the first terrain on
// the way (a when the terrain is nearer than c), b when nothing is hit.
Vector3d getGoalByRayTest(const Vector3d& a, const Vector3d& b, double c,
                          const VxSharedDynamicsWorld& world);

}  // namespace commands
