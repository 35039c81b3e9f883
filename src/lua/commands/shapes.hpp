// Generated effect shapes: the diamond, the shine, the smoke puff and the
// ring. The builders are pure (random numbers come in as arguments); the
// makers below them compile their output.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "vx/video/color.hpp"
#include "vx/model/displaylist.hpp"
#include "vx/video/mesh.hpp"
#include "vx/video/texture.hpp"

namespace libcommands {

// ---- diamond --------------------------------------------------------------

// The strip (0, h), (-w, 0), (w, 0), (0, -h): tips in `tip`, sides in `side`.
std::array<VxColoredVertex, 4> diamondVertices(double w, double h, VxColor side, VxColor tip);

// ---- shine ----------------------------------------------------------------

enum { SHINE_VERTICES = 14, SHINE_TEXELS = 8 };

// The fan of a four-pointed star: the centre, then per ray i (along +x, +y,
// -x, -y) the inner point 15 degrees before it at r0, the tip at
// ((u[i] - 0.5) * 0.2 + 1) * r1 and the inner point 15 degrees after it;
// the last vertex repeats vertex 1. The centre has u = 1, the rest u = 0.
std::array<VxTexturedVertex, SHINE_VERTICES> shineVertices(double r0, double r1, const double u[4]);

// The gradient along u: c0, c0, then c0 + c1 / 2 three times, then c0 + c1
// three times (sums capped at 255).
std::array<VxColor, SHINE_TEXELS> shineTexels(VxColor c0, VxColor c1);

// ---- smoke ----------------------------------------------------------------

enum { SMOKE_SIZE = 32, SMOKE_VERTICES = 12 };

// How much texel (x, y) of the puff faces the light: -(n . light) for the
// normal n of a half-sphere over the texel's centre (flat outside the unit
// circle) and the light along (1, -1, -1).
double smokeShade(int x, int y);

// The 32 x 32 puff, rows in order, in five bands by shade: c0; a ramp
// towards c0 + c1 / 2; c0 + c1 / 2; a ramp towards c0 + c1; c0 + c1.
std::vector<VxColor> smokeTexels(VxColor c0, VxColor c1);

// The strip that zig-zags across the puff's disc. r holds the twelve
// random numbers in the order they are drawn: for vertex 0, vertex 11,
// then vertices 1 to 10. Rim radii run from 1 to 1.25; the texture
// coordinates lie on the inscribed circle.
std::array<VxTexturedVertex, SMOKE_VERTICES> smokeVertices(const double r[SMOKE_VERTICES]);

// The puff's texture (not cached) and its display list, which draws twelve
// fresh random numbers from the shared generator.
VxTexture createSmokeTexture(VxColor c0, VxColor c1);
VxDisplayList createSmokeDLFromTexture(const VxTexture& texture);

// ---- ring -----------------------------------------------------------------

// An expanding ring: its band grows out to `radius`, then thins away there.
struct RingMeshSource {
    enum Direction : int32_t { Y = 0, Z = 1 };  // upright; flat

    double radius;
    double width;
    double life;
    VxColor outer;
    VxColor inner;
    int32_t direction;
};

enum { RING_SEGMENTS = 16, RING_VERTICES = 2 * (RING_SEGMENTS + 1) };

struct RingRadii {
    double inner;
    double outer;
};

// The band at `time` frames of the ring's life.
RingRadii ringRadii(const RingMeshSource& source, double time);

// Inner and outer vertex per 22.5 degrees in strip order, the first pair
// repeated at the end to close the ring.
std::array<VxColoredVertex, RING_VERTICES> ringVertices(const RingMeshSource& source, double time);

}  // namespace libcommands
