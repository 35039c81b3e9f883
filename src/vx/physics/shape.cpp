/*
 * Wraps Bullet collision shapes, each owned through a unique_ptr by a VxShape subclass. Sizes
 * given in game units are checked by checkSize before any Bullet shape is built, then converted:
 * full widths become radii or half extents. The triangle mesh copies the corners into a
 * btTriangleMesh that its Bullet shape refers to, so the two must be destroyed in order.
 */
#include "vx/physics/shape.hpp"

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "vx/physics/convert.hpp"

namespace {

using vx_physics::fitsFloat;
using vx_physics::toBullet;

// Errors name the shape and the size in words ("sphere radius must be ..."):
// a script that gives a size meets them after the name of its function.
double checkSize(const char* shape, const char* what, double v) {
    // NaN, infinity and magnitudes beyond float range all fail fitsFloat. Zero passes, and so does
    // -0.0, since it does not compare below 0.
    if (!fitsFloat(v) || v < 0.0)
        throw std::out_of_range(std::string(shape) + " " + what + " must be a finite number not below 0");
    // The value is returned so the check can sit inside a constructor's initializer list, as in
    // VxSphere.
    return v;
}

void checkCapsule(double w, double h) {
    checkSize("capsule", "width", w);
    checkSize("capsule", "height", h);
    // h equal to w is allowed and gives a capsule with no straight part, which is a sphere.
    if (h < w) throw std::out_of_range("capsule height is below its width");
}

}  // namespace

VxShape::~VxShape() = default;

btConvexShape* VxShape::convex_ptr() const {
    btCollisionShape* s = ptr();
    // Subclasses holding a convex Bullet type override this. VxBox relies on the runtime test
    // instead. The plane and the mesh are not convex, so they get null.
    return s && s->isConvex() ? static_cast<btConvexShape*>(s) : nullptr;
}

void VxShape::setLocalScaling(const Vector3d& s) {
    if (!fitsFloat(s)) return;
    // For a sphere this scaling multiplies the radius set by setRadius.
    ptr()->setLocalScaling(toBullet(s));
}

VxSphere::VxSphere(double r)
    : shape(std::make_unique<btSphereShape>(
          btScalar(checkSize("sphere", "radius", r)))) {}
VxSphere::~VxSphere() = default;
btCollisionShape* VxSphere::ptr() const { return shape.get(); }
btConvexShape* VxSphere::convex_ptr() const { return shape.get(); }

VxSphere& VxSphere::setRadius(double r) {
    // Invalid radii are ignored silently here, whereas the constructor throws for them.
    if (fitsFloat(r) && r >= 0.0) shape->setUnscaledRadius(btScalar(r));
    return *this;
}

VxCapsule::VxCapsule(double w, double h) {
    checkCapsule(w, h);
    // Bullet takes the radius and the length of the straight part. For example, w 1 and h 3 give
    // radius 0.5 and length 2, which is 3 tall in all.
    shape = std::make_unique<btCapsuleShape>(btScalar(w / 2), btScalar(h - w));
}
VxCapsule::~VxCapsule() = default;
btCollisionShape* VxCapsule::ptr() const { return shape.get(); }
btConvexShape* VxCapsule::convex_ptr() const { return shape.get(); }

VxCapsuleZ::VxCapsuleZ(double w, double h) {
    checkCapsule(w, h);
    shape = std::make_unique<btCapsuleShapeZ>(btScalar(w / 2), btScalar(h - w));
}
VxCapsuleZ::~VxCapsuleZ() = default;
btCollisionShape* VxCapsuleZ::ptr() const { return shape.get(); }
btConvexShape* VxCapsuleZ::convex_ptr() const { return shape.get(); }

VxCylinderZ::VxCylinderZ(double w, double h) {
    checkSize("cylinder", "width", w);
    checkSize("cylinder", "height", h);
    // The width is halved on both horizontal axes and the height on Z. For example, w 2 and h 4
    // give half extents (1, 1, 2).
    shape = std::make_unique<btCylinderShapeZ>(
        btVector3(btScalar(w / 2), btScalar(w / 2), btScalar(h / 2)));
}
VxCylinderZ::~VxCylinderZ() = default;
btCollisionShape* VxCylinderZ::ptr() const { return shape.get(); }
btConvexShape* VxCylinderZ::convex_ptr() const { return shape.get(); }

// Unlike the other shapes, the box takes half extents directly.
VxBox::VxBox(const Vector3d& v) {
    checkSize("box", "half extent x", v.x);
    checkSize("box", "half extent y", v.y);
    checkSize("box", "half extent z", v.z);
    shape = std::make_unique<btBoxShape>(toBullet(v));
}
VxBox::~VxBox() = default;
btCollisionShape* VxBox::ptr() const { return shape.get(); }

VxBox& VxBox::setScale(const Vector3d& v) {
    setLocalScaling(v);
    return *this;
}

VxStaticPlane::VxStaticPlane()
    : shape(std::make_unique<btStaticPlaneShape>(btVector3(0, 0, 1), btScalar(0))) {}
VxStaticPlane::~VxStaticPlane() = default;
btCollisionShape* VxStaticPlane::ptr() const { return shape.get(); }

VxBvhTriangleMesh::VxBvhTriangleMesh(const Vector3* points, std::size_t n) {
    const char* f = "triangle mesh";
    if (n == 0) throw std::out_of_range(std::string(f) + ": no triangles");
    if (n % 3 != 0)
        throw std::out_of_range(std::string(f) + ": corner count " + std::to_string(n) +
                                " is not a multiple of 3");
    // preallocateVertices takes an int, so counts beyond int range are refused before the cast.
    if (n > std::size_t(std::numeric_limits<int>::max()))
        throw std::out_of_range(std::string(f) + ": too many corners");
    if (!points) throw std::out_of_range(std::string(f) + ": no corners given");
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y) ||
            !std::isfinite(points[i].z))
            throw std::out_of_range(std::string(f) + ": corner " + std::to_string(i) +
                                    " is not finite");
    }
    // The arguments request 32-bit indices and four-component vertices.
    mi = std::make_unique<btTriangleMesh>(true, true);
    mi->preallocateVertices(int(n));
    // n is a multiple of 3 here, so this loop uses every corner exactly once.
    for (std::size_t i = 0; i + 2 < n; i += 3) {
        const Vector3* p = points + i;
        // Duplicate removal is off, so each corner is stored separately and the n preallocated
        // vertices are exactly enough.
        mi->addTriangle(btVector3(p[0].x, p[0].y, p[0].z), btVector3(p[1].x, p[1].y, p[1].z),
                        btVector3(p[2].x, p[2].y, p[2].z), false);
    }
    // The shape keeps a pointer to mi, so mi must outlive it.
    shape = std::make_unique<btBvhTriangleMeshShape>(mi.get(), true, true);
}
VxBvhTriangleMesh::~VxBvhTriangleMesh() {
    // The shape goes first because it still refers to the mesh data in mi.
    shape.reset();
    mi.reset();
}
btCollisionShape* VxBvhTriangleMesh::ptr() const { return shape.get(); }
