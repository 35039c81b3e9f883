#pragma once

#include <cstddef>
#include <memory>

#include "vx/math/vector.hpp"

class btBoxShape;
class btBvhTriangleMeshShape;
class btCapsuleShape;
class btCapsuleShapeZ;
class btCollisionShape;
class btConvexShape;
class btCylinderShapeZ;
class btSphereShape;
class btStaticPlaneShape;
class btTriangleMesh;

// A collision shape made from game units (full widths and heights). Sizes
// must be finite and not negative (std::out_of_range otherwise).
class VxShape {
public:
    VxShape() = default;
    VxShape(const VxShape&) = delete;
    VxShape& operator=(const VxShape&) = delete;
    virtual ~VxShape();

    virtual btCollisionShape* ptr() const = 0;
    // The shape as a convex shape (what sweeps take), or null.
    virtual btConvexShape* convex_ptr() const;

    // Non-finite factors are ignored.
    void setLocalScaling(const Vector3d& s);
};

using VxShapePtr = std::shared_ptr<VxShape>;

class VxSphere : public VxShape {
public:
    explicit VxSphere(double r);
    ~VxSphere() override;
    btCollisionShape* ptr() const override;
    btConvexShape* convex_ptr() const override;
    // Changes the radius in place; a non-finite or negative radius is ignored.
    VxSphere& setRadius(double r);

private:
    std::unique_ptr<btSphereShape> shape;
};

// A capsule along Y, w wide and h tall in all (h >= w).
class VxCapsule : public VxShape {
public:
    VxCapsule(double w, double h);
    ~VxCapsule() override;
    btCollisionShape* ptr() const override;
    btConvexShape* convex_ptr() const override;

private:
    std::unique_ptr<btCapsuleShape> shape;
};

// A capsule along Z, w wide and h tall in all (h >= w).
class VxCapsuleZ : public VxShape {
public:
    VxCapsuleZ(double w, double h);
    ~VxCapsuleZ() override;
    btCollisionShape* ptr() const override;
    btConvexShape* convex_ptr() const override;

private:
    std::unique_ptr<btCapsuleShapeZ> shape;
};

// An upright cylinder, w across and h tall.
class VxCylinderZ : public VxShape {
public:
    VxCylinderZ(double w, double h);
    ~VxCylinderZ() override;
    btCollisionShape* ptr() const override;
    btConvexShape* convex_ptr() const override;

private:
    std::unique_ptr<btCylinderShapeZ> shape;
};

// A box with half extents v (not halved).
class VxBox : public VxShape {
public:
    explicit VxBox(const Vector3d& v);
    ~VxBox() override;
    btCollisionShape* ptr() const override;
    // Sets the local scaling; non-finite factors are ignored.
    VxBox& setScale(const Vector3d& v);

private:
    std::unique_ptr<btBoxShape> shape;
};

// The ground z = 0, facing up.
class VxStaticPlane : public VxShape {
public:
    VxStaticPlane();
    ~VxStaticPlane() override;
    btCollisionShape* ptr() const override;

private:
    std::unique_ptr<btStaticPlaneShape> shape;
};

// A static triangle mesh. points holds n corners, three per triangle; they
// are copied. n must be a positive multiple of 3 and every corner finite
// (std::out_of_range otherwise).
class VxBvhTriangleMesh : public VxShape {
public:
    VxBvhTriangleMesh(const Vector3* points, std::size_t n);
    ~VxBvhTriangleMesh() override;
    btCollisionShape* ptr() const override;

private:
    std::unique_ptr<btTriangleMesh> mi;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
};
