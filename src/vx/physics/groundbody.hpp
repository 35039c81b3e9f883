#pragma once

#include "vx/physics/rigidbody.hpp"

// The static ground plane z = 0.
class VxGroundBody : public VxRigidBody {
public:
    explicit VxGroundBody(void* owner);
    ~VxGroundBody() override;
};
