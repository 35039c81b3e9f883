// The geometry the motions share with other moves: run velocity towards a
// point, heading of an offset, turning a node towards a point.
#pragma once

#include "vx/math/vector.hpp"
#include "zarv/animator.hpp"

namespace libcommands {

// The run velocity (z = 0) for the horizontal offset d at speed v: standstill
// within 1.0, full speed v from 1.5 on, rising linearly in between.
Vector3d distance2velocity(const Vector3d& d, double v);

// The heading of the horizontal offset d, atan2(d.y, d.x) (not wrapped);
// `fallback` when d is shorter than 0.1.
double distance2angle(const Vector3d& d, double fallback);

// Turns the node to face from a towards b.
void lookat(Animator& node, const Vector3d& a, const Vector3d& b);

}  // namespace libcommands
