/*
 * Builds the ground and triangle bodies. Each passes a newly made shape and mass 0 to VxRigidBody,
 * so Bullet treats both as static.
 */
#include "vx/physics/groundbody.hpp"
#include "vx/physics/trianglesbody.hpp"

VxGroundBody::VxGroundBody(void* owner)
    : VxRigidBody(std::make_shared<VxStaticPlane>(), 0.0, owner) {}
VxGroundBody::~VxGroundBody() = default;

VxTrianglesBody::VxTrianglesBody(const Vector3* points, std::size_t n, void* owner)
    : VxRigidBody(std::make_shared<VxBvhTriangleMesh>(points, n), 0.0, owner) {}
VxTrianglesBody::~VxTrianglesBody() = default;
