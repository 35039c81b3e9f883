#pragma once

#include <memory>

#include "vx/math/vector.hpp"
#include "vx/model/displaylist.hpp"
#include "zarv/mesh.hpp"

// A black disc lying just above the ground under a point:
// Shadow -> NoRotationTransform -> DLMesh over the shared disc list.
class Shadow : public MeshDecorator {
public:
    // Needs the OpenGL context while no other shadow is alive.
    explicit Shadow(double radius);

    // The disc goes to (p.x, p.y, 0.01) whatever p.z is.
    void setPosition(const Vector3d& p);

    // The disc list every live shadow shares; built anew when none is alive.
    static VxDisplayList disc();
    // The twelve points of the unit disc in strip order.
    static void discPoints(Vector3 points[12]);

    std::shared_ptr<NoRotationTransform> transform;
};
