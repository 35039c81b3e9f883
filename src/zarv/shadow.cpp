/*
 * Draws a flat black disc as a shadow, scaled to a radius and kept unrotated under a point. All
 * live shadows share one display list.
 */
#include "zarv/shadow.hpp"

#include <cmath>

#include "zarv/dlmesh.hpp"

namespace {
// Weak, so the list is freed with the last shadow and rebuilt by disc() for the next one.
std::weak_ptr<VxDisplayListInstance> sharedDisc;
}  // namespace

// Zig-zag strip order in 30° steps from (1,0): +30°, -30°, +60°, -60° and so on to -150°, ending
// at (-1,0).
void Shadow::discPoints(Vector3 points[12]) {
    const double step = 3.141592653589793 / 6.0;
    points[0] = Vector3(1.0f, 0.0f, 0.0f);
    for (int k = 1; k <= 10; ++k) {
        const double a = ((k % 2) ? 1.0 : -1.0) * step * double((k + 1) / 2);
        points[k] = Vector3(float(std::cos(a)), float(std::sin(a)), 0.0f);
    }
    points[11] = Vector3(-1.0f, 0.0f, 0.0f);
}

VxDisplayList Shadow::disc() {
    VxDisplayList dl = sharedDisc.lock();
    if (!dl) {
        Vector3 points[12];
        discPoints(points);
        const VxPrimitive strip(points, 12);
        dl = std::make_shared<VxDisplayListInstance>(VxColor(0, 0, 0, 255), VxMaterial(), strip);
        sharedDisc = dl;
    }
    return dl;
}

Shadow::Shadow(double radius) : MeshDecorator(nullptr) {
    transform = std::make_shared<NoRotationTransform>(std::make_shared<DLMesh>(disc()));
    transform->scale = Vector3d(radius, radius, radius);
    child = transform;
}

void Shadow::setPosition(const Vector3d& p) { transform->location = Vector3d(p.x, p.y, 0.01); }
