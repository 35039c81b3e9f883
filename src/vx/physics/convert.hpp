#pragma once

// Conversions between the engine's doubles and Bullet's single precision.
// Private to the physics sources.

#include <LinearMath/btVector3.h>

#include <cmath>
#include <limits>

#include "vx/math/quaternion.hpp"
#include "vx/math/vector.hpp"

namespace vx_physics {

// Finite in single precision as well.
inline bool fitsFloat(double v) {
    return std::isfinite(v) && std::fabs(v) <= double(std::numeric_limits<float>::max());
}

inline bool fitsFloat(const Vector3d& v) { return fitsFloat(v.x) && fitsFloat(v.y) && fitsFloat(v.z); }

// Only for values that fit (see fitsFloat).
inline btVector3 toBullet(const Vector3d& v) {
    return btVector3(btScalar(v.x), btScalar(v.y), btScalar(v.z));
}

inline Vector3d fromBullet(const btVector3& v) { return Vector3d(v.x(), v.y(), v.z()); }

inline bool isFinite(const Quaternion& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// q scaled to unit length, or the identity when q is zero; q must be finite.
// (Bullet would divide by the squared length.)
inline Quaternion unitRotation(const Quaternion& q) {
    double d = double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w;
    if (!(d > 0.0)) return Quaternion();
    double s = 1.0 / std::sqrt(d);
    return Quaternion(float(q.x * s), float(q.y * s), float(q.z * s), float(q.w * s));
}

}  // namespace vx_physics
