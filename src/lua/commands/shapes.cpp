// Generated effect shapes: pure builders and the makers that compile them.
#include "lua/commands/shapes.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "sfmt/random.hpp"

namespace libcommands {

namespace {

constexpr double PI = 3.141592653589793;

// Lifts a 2D point onto the z = 0 plane, narrowing both coordinates to float.
Vector3 point(double x, double y) { return Vector3(float(x), float(y), 0.0f); }

// The centre of cell i of n mapped to (-1, 1).
double normalizeInteger(int i, int n) { return (2.0 * (i + 0.5) - n) / n; }

}  // namespace

std::array<VxColoredVertex, 4> diamondVertices(double w, double h, VxColor side, VxColor tip) {
    return {{{point(0, h), tip}, {point(-w, 0), side}, {point(w, 0), side}, {point(0, -h), tip}}};
}

std::array<VxTexturedVertex, SHINE_VERTICES> shineVertices(double r0, double r1, const double u[4]) {
    const double side = 0.2617993877991494;  // 15 degrees
    std::array<VxTexturedVertex, SHINE_VERTICES> v;
    v[0] = {point(0, 0), Vector2(1.0f, 0.0f)};
    for (int i = 0; i < 4; ++i) {
        // Rays point every 90 degrees. The tip radius scales r1 by 0.9 at u = 0, by 1.0 at u = 0.5
        // and by 1.1 at u = 1.
        const double a = i * 1.5707963267948966;
        const double r = ((u[i] - 0.5) * 0.2 + 1.0) * r1;
        v[size_t(3 * i + 1)] = {point(std::cos(a - side) * r0, std::sin(a - side) * r0), Vector2(0.0f, 0.0f)};
        v[size_t(3 * i + 2)] = {point(std::cos(a) * r, std::sin(a) * r), Vector2(0.0f, 0.0f)};
        v[size_t(3 * i + 3)] = {point(std::cos(a + side) * r0, std::sin(a + side) * r0), Vector2(0.0f, 0.0f)};
    }
    // The loop fills indices 1 to 12. Repeating the first inner point closes the fan back onto ray
    // 0.
    v[13] = v[1];
    return v;
}

std::array<VxColor, SHINE_TEXELS> shineTexels(VxColor c0, VxColor c1) {
    const VxColor m = c0 + c1 * 0.5, s = c0 + c1;
    return {{c0, c0, m, m, m, s, s, s}};
}

double smokeShade(int x, int y) {
    const double nx = normalizeInteger(x, SMOKE_SIZE), ny = normalizeInteger(y, SMOKE_SIZE);
    const double r2 = nx * nx + ny * ny;
    double n[3];
    // For SMOKE_SIZE 32, texel 16 maps to (2 * 16.5 - 32) / 32 = 1/32. Corner texels fall outside
    // the unit circle and take a horizontal rim normal.
    if (1.0 - r2 >= 0.0) {
        n[0] = nx;
        n[1] = ny;
        n[2] = std::sqrt(1.0 - r2);
    } else {
        const double r = std::sqrt(r2);
        n[0] = nx / r;
        n[1] = ny / r;
        n[2] = 0.0;
    }
    // A unit vector: each component is 1/sqrt(3).
    const double light[3] = {0.5773502691896258, -0.5773502691896258, -0.5773502691896258};
    // At the centre the normal is close to (0, 0, 1), so the shade is about 0.577, which falls in
    // the flat c0 + c1 / 2 band.
    return -(n[0] * light[0] + n[1] * light[1] + n[2] * light[2]);
}

std::vector<VxColor> smokeTexels(VxColor c0, VxColor c1) {
    const VxColor half = c0 + c1 * 0.5, full = c0 + c1;
    std::vector<VxColor> texels(SMOKE_SIZE * SMOKE_SIZE);
    for (int y = 0; y < SMOKE_SIZE; ++y) {
        for (int x = 0; x < SMOKE_SIZE; ++x) {
            const double s = smokeShade(x, y);
            VxColor c;
            // The ramps join their neighbours. s = 0.125 gives c0 + c1 * 0.5, and s = 0.875 gives
            // (0.125 * 4 + 0.5) = 1, so c0 + c1. Texels facing away from the light (s <= 0) stay
            // c0.
            if (s <= 0.0)
                c = c0;
            else if (s <= 0.125)
                c = c0 + (c1 * s) * 4.0;
            else if (s <= 0.75)
                c = half;
            else if (s <= 0.875)
                c = c0 + c1 * ((s - 0.75) * 4.0 + 0.5);
            else
                c = full;
            texels[size_t(y * SMOKE_SIZE + x)] = c;
        }
    }
    return texels;
}

std::array<VxTexturedVertex, SMOKE_VERTICES> smokeVertices(const double r[SMOKE_VERTICES]) {
    std::array<VxTexturedVertex, SMOKE_VERTICES> v;
    v[0] = {point(r[0] * 0.25 + 1.0, 0), Vector2(1.0f, 0.5f)};
    // For r in 0..1 this lands between -1.25 and -1.0 on the x axis, mirroring vertex 0.
    v[11] = {point(r[1] * 0.25 - 1.25, 0), Vector2(0.0f, 0.5f)};
    for (int k = 1; k <= 10; ++k) {
        // Integer halving pairs the vertices above and below the x axis. k = 1 gives +30 degrees,
        // k = 2 gives -30, k = 3 gives +60, and k = 10 gives -150.
        const double a = ((k + 1) / 2) * 0.5235987755982988 * (k % 2 ? 1.0 : -1.0);
        const double radius = r[k + 1] * 0.25 + 1.0;
        const double c = std::cos(a), s = std::sin(a);
        v[size_t(k)] = {point(radius * c, radius * s), Vector2(float((c + 1.0) * 0.5), float((s + 1.0) * 0.5))};
    }
    return v;
}

VxTexture createSmokeTexture(VxColor c0, VxColor c1) {
    const std::vector<VxColor> texels = smokeTexels(c0, c1);
    return std::make_shared<VxTextureInstance>(SMOKE_SIZE, SMOKE_SIZE, texels.data(), VxTextureInstance::PF_RGBA, 0u);
}

VxDisplayList createSmokeDLFromTexture(const VxTexture& texture) {
    Random& random = Random::instance();
    double r[SMOKE_VERTICES];
    // The values are drawn in array order, which is the order smokeVertices expects.
    for (double& x : r) x = random.get();
    const auto v = smokeVertices(r);
    return std::make_shared<VxDisplayListInstance>(VxMaterial(texture), VxPrimitive(v.data(), SMOKE_VERTICES));
}

RingRadii ringRadii(const RingMeshSource& s, double time) {
    // R grows linearly to radius + width at time == life. With radius 10, width 2 and life 12:
    // time 6 gives band 4..6, and time 12 gives 10..10, which has no width.
    const double R = time / s.life * (s.radius + s.width);
    const double outer = std::min(R, s.radius);
    return {std::min(std::max(R - s.width, 0.0), outer), outer};
}

std::array<VxColoredVertex, RING_VERTICES> ringVertices(const RingMeshSource& s, double time) {
    const RingRadii r = ringRadii(s, time);
    std::array<VxColoredVertex, RING_VERTICES> v;
    for (int i = 0; i < RING_SEGMENTS; ++i) {
        // Sixteen steps of 22.5 degrees cover 0 to 337.5. The closing pair below supplies 360.
        const double a = i * (PI / 8.0), c = std::cos(a), sn = std::sin(a);
        v[size_t(2 * i)] = {point(r.inner * c, r.inner * sn), s.inner};
        v[size_t(2 * i + 1)] = {point(r.outer * c, r.outer * sn), s.outer};
    }
    v[RING_VERTICES - 2] = v[0];
    v[RING_VERTICES - 1] = v[1];
    return v;
}

}  // namespace libcommands
