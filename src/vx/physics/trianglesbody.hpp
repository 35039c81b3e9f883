#pragma once

#include <cstddef>

#include "vx/physics/rigidbody.hpp"

// A static triangle mesh: n corners, three per triangle, copied (see
// VxBvhTriangleMesh for what is refused).
class VxTrianglesBody : public VxRigidBody {
public:
    VxTrianglesBody(const Vector3* points, std::size_t n, void* owner);
    ~VxTrianglesBody() override;
};
