/*
 * Draws the marker mesh at the aim point, turning with the game loop's clock. trailDots gives the
 * dot distances and drawAtPhase places the marker and the half-size dots along the line back to
 * the owner.
 */
#include "zarv/cursor.hpp"

#include <cmath>

#include "vx/system/gameloop.hpp"
#include "vx/model/displaylist.hpp"
#include "zarv/dlmesh.hpp"

Cursor::Cursor() : MeshDecorator(std::make_shared<DLMesh>(VxDisplayList_load("$LIB/cursor/cursor.qdm"))) {}

Cursor::Cursor(std::shared_ptr<BasicMeshRenderer> marker) : MeshDecorator(std::move(marker)) {}

int Cursor::trailDots(const Vector3d& owner, const Vector3d& input, double t, double* distances, int max) {
    const double length = (input - owner).length();
    if (!std::isfinite(length) || !(length >= 0.5)) return 0;
    int count = 0;
    for (; count < max; ++count) {
        // The dots are 0.5 apart and shift outward by up to 0.5 over one turn. At t = 0.5 over a
        // length of 1.2 they sit at 0.25 and 0.75; the next, 1.25, stops the loop.
        const double s = t * 0.5 + 0.5 * count;
        if (!(s < length)) break;
        distances[count] = s;
    }
    return count;
}

void Cursor::drawAtPhase(double t) const {
    const double a = 2.0 * 3.141592653589793 * t;
    if (layer == VxGLL_FRONT) {
        const BillboardRotation billboard(a);
        {
            MatrixSetter m(inputPosition, billboard, Vector3d(1.0, 1.0, 1.0));
            MeshDecorator::draw();
        }
        double distances[MAX_TRAIL_DOTS];
        const int n = trailDots(ownerPosition, inputPosition, t, distances, MAX_TRAIL_DOTS);
        if (n == 0) return;
        const Vector3d d = inputPosition - ownerPosition;
        // Here d is at least 0.5 long, since trailDots returns dots only then.
        const Vector3d u = d * (1.0 / d.length());
        for (int k = 0; k < n; ++k) {
            MatrixSetter m(ownerPosition + u * distances[k], billboard, Vector3d(0.5, 0.5, 0.5));
            MeshDecorator::draw();
        }
    } else {
        const ZRotation turn(a);
        MatrixSetter m(inputPosition, turn, Vector3d(0.2, 0.2, 0.2));
        MeshDecorator::draw();
    }
}

void Cursor::draw() const { drawAtPhase(phaseOf(VxGameLoop().getTicks())); }
