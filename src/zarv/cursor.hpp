#pragma once

#include <cstdint>
#include <memory>

#include "vx/math/vector.hpp"
#include "zarv/mesh.hpp"

// The spinning aim marker. In the world (VxGLL_FRONT) it faces the camera
// at inputPosition with a trail of dots back to ownerPosition; on the
// screen (any other layer) it turns in the screen plane. One turn every
// 2048 ms.
class Cursor : public MeshDecorator {
public:
    // The most trail dots one draw makes: 128 units of trail, beyond the
    // camera's far plane, so a far or broken aim point costs a bounded
    // frame.
    static constexpr int MAX_TRAIL_DOTS = 256;

    // Over the display list of "$LIB/cursor/cursor.qdm" (cached by path).
    Cursor();
    // Over any marker renderer.
    explicit Cursor(std::shared_ptr<BasicMeshRenderer> marker);

    void setOwnerPosition(const Vector3d& p) { ownerPosition = p; }
    void setInputPosition(const Vector3d& p) { inputPosition = p; }

    VxGLLayer getLayer() const override { return layer; }
    Vector3d getPosition() const override { return inputPosition; }

    // Draws at the phase of the game loop's tick count.
    void draw() const override;
    // Draws at phase t in [0, 1) of the turn.
    void drawAtPhase(double t) const;

    // The phase of a millisecond tick count.
    static double phaseOf(uint32_t ticks) { return double(ticks & 2047u) * 0.00048828125; }
    // The distances from the owner of the trail dots at phase t, at most
    // `max` of them; returns their count. None when the two points are
    // closer than 0.5 or their distance is not a finite number.
    static int trailDots(const Vector3d& owner, const Vector3d& input, double t, double* distances, int max);

    Vector3d inputPosition{0.0, 0.0, 0.0};
    Vector3d ownerPosition{0.0, 0.0, 0.0};
    VxGLLayer layer = VxGLL_FRONT;
};
