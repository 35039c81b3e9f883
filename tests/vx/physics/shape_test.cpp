/*
 * Tests the shape wrappers. Each builds a Bullet shape from game-unit sizes and checks its
 * axis-aligned bounds at the identity transform. Convex shapes expose the same object through both
 * convex_ptr and ptr, while the ground plane and triangle meshes return a null convex_ptr.
 * Constructors refuse non-finite or inconsistent sizes with out_of_range and exact messages; later
 * resizing calls ignore such input and keep the previous size. The triangle mesh accepts only
 * whole triangles of finite corners and keeps its own copy of them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "physics_fixture.hpp"
#include "vx/physics/shape.hpp"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Bounds are compared with a tolerance of 1e-5 because Bullet computes them in single precision.
void expectBox(const VxShape& shape, const Vector3d& lo, const Vector3d& hi) {
    btVector3 mn, mx;
    shape.ptr()->getAabb(btTransform::getIdentity(), mn, mx);
    EXPECT_NEAR(mn.x(), lo.x, 1e-5);
    EXPECT_NEAR(mn.y(), lo.y, 1e-5);
    EXPECT_NEAR(mn.z(), lo.z, 1e-5);
    EXPECT_NEAR(mx.x(), hi.x, 1e-5);
    EXPECT_NEAR(mx.y(), hi.y, 1e-5);
    EXPECT_NEAR(mx.z(), hi.z, 1e-5);
}

// Six corners, two triangles. Together they span (0, 0, 0) to (6, 7, 3).
const std::vector<Vector3> twoTriangles = {
    {0, 0, 0}, {1, 0, 0}, {0, 1, 0},     // one at the origin
    {5, 5, 2}, {6, 5, 2}, {5, 7, 3},     // one apart from it
};

TEST(ShapeTest, BoundingBoxesFromGameUnits) {
    struct Case {
        const char* name;
        std::function<VxShapePtr()> make;
        Vector3d lo, hi;
        bool convex;
    };
    // Sphere sizes are radii, while capsule and cylinder sizes are full width and height. A
    // capsule 1 by 3 along y gives half extents 0.5 and 1.5. Box sizes are half extents, so (1, 1,
    // 1) is 2 wide.
    const Case cases[] = {
        {"sphere r 0.75", [] { return std::make_shared<VxSphere>(0.75); }, Vector3d(-0.75),
         Vector3d(0.75), true},
        {"capsule 1 x 3 (along y)", [] { return std::make_shared<VxCapsule>(1, 3); },
         {-0.5, -1.5, -0.5}, {0.5, 1.5, 0.5}, true},
        {"capsule 1 x 1 is a sphere", [] { return std::make_shared<VxCapsule>(1, 1); },
         Vector3d(-0.5), Vector3d(0.5), true},
        {"capsule z 2 x 5", [] { return std::make_shared<VxCapsuleZ>(2, 5); }, {-1, -1, -2.5},
         {1, 1, 2.5}, true},
        {"cylinder z 2 x 4", [] { return std::make_shared<VxCylinderZ>(2, 4); }, {-1, -1, -2},
         {1, 1, 2}, true},
        {"box (1, 1, 1) is 2 wide", [] { return std::make_shared<VxBox>(Vector3d(1, 1, 1)); },
         Vector3d(-1), Vector3d(1), true},
        {"box (1, 2, 3)", [] { return std::make_shared<VxBox>(Vector3d(1, 2, 3)); },
         {-1, -2, -3}, {1, 2, 3}, true},
        {"triangle mesh", [] { return std::make_shared<VxBvhTriangleMesh>(twoTriangles.data(), 6); },
         {0, 0, 0}, {6, 7, 3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VxShapePtr s = c.make();
        expectBox(*s, c.lo, c.hi);
        EXPECT_EQ(s->convex_ptr() != nullptr, c.convex);
        if (c.convex) {
            // For a convex shape, convex_ptr and ptr must be the same Bullet object, not two
            // separate shapes.
            EXPECT_EQ(static_cast<btCollisionShape*>(s->convex_ptr()), s->ptr());
        }
    }
}

TEST(ShapeTest, StaticPlaneIsTheGroundAndNotConvex) {
    VxStaticPlane plane;
    auto* bt = static_cast<btStaticPlaneShape*>(plane.ptr());
    // A +z normal with constant 0 puts the plane at z = 0.
    EXPECT_EQ(bt->getPlaneNormal(), btVector3(0, 0, 1));
    EXPECT_EQ(bt->getPlaneConstant(), 0);
    EXPECT_EQ(plane.convex_ptr(), nullptr);
}

TEST(ShapeTest, ResizingInPlace) {
    VxSphere sphere(1.0);
    sphere.setRadius(2.5);
    expectBox(sphere, Vector3d(-2.5), Vector3d(2.5));
    // setRadius returns the shape itself, which allows the chain. NaN, negative and
    // float-overflowing radii all leave the 2.5 radius in place.
    sphere.setRadius(NaN).setRadius(-1.0).setRadius(1e300);  // ignored
    expectBox(sphere, Vector3d(-2.5), Vector3d(2.5));

    VxBox box(Vector3d(1, 1, 1));
    box.setScale({2, 3, 4});
    // setScale multiplies the unit half extents, giving 2, 3 and 4.
    expectBox(box, {-2, -3, -4}, {2, 3, 4});
    box.setScale({NaN, 1, 1});  // ignored
    expectBox(box, {-2, -3, -4}, {2, 3, 4});

    VxCapsule capsule(1, 3);
    capsule.setLocalScaling({2, 2, 2});
    // Scaling a 1 by 3 capsule by 2 gives 2 by 6, so half extents are 1 and 3.
    expectBox(capsule, {-1, -3, -1}, {1, 3, 1});
}

TEST(ShapeTest, CapsuleShorterThanItsWidthIsRefused) {
    try {
        // A height of 1.5 is below the width of 2, so construction is refused.
        VxCapsule(2, 1.5);
        FAIL() << "no error";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "capsule height is below its width");
    }
    EXPECT_THROW(VxCapsuleZ(1, 0.5), std::out_of_range);
    EXPECT_THROW(VxCapsule(NaN, 1), std::out_of_range);
    EXPECT_THROW(VxCylinderZ(1, -1), std::out_of_range);
    EXPECT_THROW(VxSphere(std::numeric_limits<double>::infinity()), std::out_of_range);
    // 1e300 is finite as a double but infinite as a float, so it is refused like infinity.
    EXPECT_THROW(VxSphere(1e300), std::out_of_range);  // infinite in single precision
    EXPECT_THROW(VxBox(Vector3d(1, NaN, 1)), std::out_of_range);
}

TEST(ShapeTest, TriangleMeshTakesWholeTrianglesOnly) {
    const std::string f = "triangle mesh: ";
    struct Case {
        std::size_t n;
        std::string message;
    };
    const Case cases[] = {
        {0, f + "no triangles"},
        {1, f + "corner count 1 is not a multiple of 3"},
        {4, f + "corner count 4 is not a multiple of 3"},
        {5, f + "corner count 5 is not a multiple of 3"},
    };
    // Zero corners gets its own message. Any other count that is not a multiple of 3 names the
    // count in the message.
    for (const Case& c : cases) {
        try {
            VxBvhTriangleMesh mesh(twoTriangles.data(), c.n);
            ADD_FAILURE() << c.n << " corners accepted";
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    std::vector<Vector3> bad = twoTriangles;
    bad[4].y = std::numeric_limits<float>::quiet_NaN();
    try {
        VxBvhTriangleMesh mesh(bad.data(), bad.size());
        ADD_FAILURE() << "NaN corner accepted";
    } catch (const std::out_of_range& e) {
        // Corner indices in the message start at 0, so bad[4] is reported as corner 4.
        EXPECT_EQ(e.what(), f + "corner 4 is not finite");
    }
    EXPECT_THROW(VxBvhTriangleMesh(nullptr, 3), std::out_of_range);

    // The corners are copied: the mesh outlives the caller's array.
    auto copy = std::make_unique<std::vector<Vector3>>(twoTriangles);
    VxBvhTriangleMesh mesh(copy->data(), 3);
    copy.reset();
    // Only the first three corners were used, so the bounds are those of the first triangle. They
    // are read after the caller's vector has been freed.
    expectBox(mesh, {0, 0, 0}, {1, 1, 0});
}

}  // namespace
