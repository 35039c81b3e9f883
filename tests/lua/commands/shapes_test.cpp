// The generated effect shapes as the builders give them, before any GL:
// the diamond, the shine, the smoke puff and the ring.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "lua/commands/shapes.hpp"

namespace {

using namespace libcommands;

// Checks that the shape builders return predictable vertex and texel arrays. Each test fixes the
// random inputs as arrays, so every position, colour and texture coordinate can be worked out by
// hand. Positions are compared with `at`, colours and texture coordinates exactly. Closing
// vertices are checked to repeat the first ones, so the strips and fans close with no gap.
constexpr double PI = 3.141592653589793;
constexpr double DEG = PI / 180.0;

::testing::AssertionResult at(const Vector3& v, double x, double y) {
    // Accepts x and y within 1e-6 but demands z exactly 0, so every shape must lie flat in the z =
    // 0 plane. On failure the message shows the actual vector.
    if (std::fabs(v.x - x) < 1e-6 && std::fabs(v.y - y) < 1e-6 && v.z == 0.0f) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

// Given 1 and 2, the points are top (0, 2), left (-1, 0), right (1, 0), bottom (0, -2). So the
// first argument is the sideways reach and the second the vertical reach. Read as a strip, they
// make two triangles that share the left-right edge.
TEST(Shapes, DiamondIsAStripTipSideSideTip) {
    const VxColor side(1, 2, 3, 4), tip(5, 6, 7, 8);
    const auto v = diamondVertices(1.0, 2.0, side, tip);
    EXPECT_TRUE(at(v[0].mesh, 0, 2));
    EXPECT_TRUE(at(v[1].mesh, -1, 0));
    EXPECT_TRUE(at(v[2].mesh, 1, 0));
    EXPECT_TRUE(at(v[3].mesh, 0, -2));
    EXPECT_EQ(v[0].color, tip);
    EXPECT_EQ(v[1].color, side);
    EXPECT_EQ(v[2].color, side);
    EXPECT_EQ(v[3].color, tip);
}

// The random numbers set each tip between 0.9 and 1.1 times the ray length.
TEST(Shapes, ShineRaysPointAlongTheAxesBetweenInnerPoints) {
    // Each u gives a tip of length * (0.9 + 0.2 u). With length 1: 0 → 0.9, 0.5 → 1.0, 1 → 1.1,
    // 0.25 → 0.95, which gives the `tips` array.
    const double u[4] = {0.0, 0.5, 1.0, 0.25};
    const double tips[4] = {0.9, 1.0, 1.1, 0.95};
    const auto v = shineVertices(0.3, 1.0, u);
    EXPECT_TRUE(at(v[0].mesh, 0, 0));
    EXPECT_EQ(v[0].texture.x, 1.0f);
    EXPECT_EQ(v[0].texture.y, 0.0f);
    for (int i = 0; i < 4; ++i) {
        const double a = 90.0 * i;
        // Ray i takes three vertices after the centre: an inner point at radius 0.3 and angle 90i
        // - 15°, the tip at 90i°, and an inner point at 90i + 15°.
        EXPECT_TRUE(at(v[size_t(3 * i + 1)].mesh, 0.3 * std::cos((a - 15) * DEG), 0.3 * std::sin((a - 15) * DEG)))
            << "ray " << i;
        EXPECT_TRUE(at(v[size_t(3 * i + 2)].mesh, tips[i] * std::cos(a * DEG), tips[i] * std::sin(a * DEG)))
            << "ray " << i;
        EXPECT_TRUE(at(v[size_t(3 * i + 3)].mesh, 0.3 * std::cos((a + 15) * DEG), 0.3 * std::sin((a + 15) * DEG)))
            << "ray " << i;
    }
    // Only the centre has texture coordinate (1, 0); every outer vertex has (0, 0), so the texture
    // is sampled from centre to edge along x.
    for (int k = 1; k < SHINE_VERTICES; ++k) {
        EXPECT_EQ(v[size_t(k)].texture.x, 0.0f) << k;
        EXPECT_EQ(v[size_t(k)].texture.y, 0.0f) << k;
    }
    EXPECT_EQ(v[13].mesh.x, v[1].mesh.x) << "the fan closes on vertex 1";
    EXPECT_EQ(v[13].mesh.y, v[1].mesh.y);
}

TEST(Shapes, ShineTextureRunsFromTheBaseToTheSaturatedSum) {
    // With base (200, 100, 0) and added colour (100, 100, 100): mid = base + added / 2 = (250,
    // 150, 50), and top = base + added = (300, 200, 100), clamped to (255, 200, 100). The eight
    // texels are two base, three mid and three top.
    const auto t = shineTexels(VxColor(200, 100, 0, 255), VxColor(100, 100, 100, 255));
    const VxColor base(200, 100, 0, 255), mid(250, 150, 50, 255), top(255, 200, 100, 255);
    const VxColor want[SHINE_TEXELS] = {base, base, mid, mid, mid, top, top, top};
    for (int k = 0; k < SHINE_TEXELS; ++k) EXPECT_EQ(t[size_t(k)], want[k]) << k;
}

// The shade bands of the puff: at or below 0, the first ramp (to 0.125),
// the middle band (to 0.75), the second ramp (to 0.875), the brightest.
TEST(Shapes, SmokeShadeBandsCoverTheTexture) {
    // The five band counts add up to 1024, so every texel of the 32 x 32 puff falls in exactly one
    // band.
    std::map<int, int> bands;
    for (int y = 0; y < SMOKE_SIZE; ++y)
        for (int x = 0; x < SMOKE_SIZE; ++x) {
            const double s = smokeShade(x, y);
            ++bands[s <= 0 ? 0 : s <= 0.125 ? 1 : s <= 0.75 ? 2 : s <= 0.875 ? 3 : 4];
        }
    EXPECT_EQ(bands[0], 283);
    EXPECT_EQ(bands[1], 78);
    EXPECT_EQ(bands[2], 408);
    EXPECT_EQ(bands[3], 149);
    EXPECT_EQ(bands[4], 106);
    // (16, 15) is in the middle band, (6, 25) is in the brightest band, and the corners (0, 0) and
    // (31, 31) have a shade of exactly 0.
    EXPECT_NEAR(smokeShade(16, 15), 0.541, 1e-3) << "next to the pole";
    EXPECT_NEAR(smokeShade(6, 25), 0.999, 1e-3);
    EXPECT_NEAR(smokeShade(0, 0), 0.0, 1e-15) << "a corner, flat and edge-on";
    EXPECT_NEAR(smokeShade(31, 31), 0.0, 1e-15);
}

TEST(Shapes, SmokeTexelsTakeTheColoursOfTheirBands) {
    // Opaque black under white without alpha: every texel stays opaque.
    const auto t = smokeTexels(VxColor(0, 0, 0, 255), VxColor(255, 255, 255, 0));
    auto texel = [&t](int x, int y) { return t[size_t(y * SMOKE_SIZE + x)]; };
    // Shade 0 at the corners gives c0 alone. The middle band at (16, 15) gives c0 + c1 / 2 = 127.
    // The brightest band at (6, 25) gives c0 + c1 = 255. Because c1 has alpha 0, alpha stays 255
    // everywhere.
    EXPECT_EQ(texel(0, 0), VxColor(0, 0, 0, 255));
    EXPECT_EQ(texel(31, 31), VxColor(0, 0, 0, 255));
    EXPECT_EQ(texel(16, 15), VxColor(127, 127, 127, 255)) << "c0 + c1 / 2";
    EXPECT_EQ(texel(6, 25), VxColor(255, 255, 255, 255)) << "c0 + c1";
    for (const VxColor& c : t) ASSERT_EQ(c.a, 255);
    // The ramps: (c1 * s) * 4 on c0, and c1 * ((s - 0.75) * 4 + 0.5).
    for (int y = 0; y < SMOKE_SIZE; ++y)
        for (int x = 0; x < SMOKE_SIZE; ++x) {
            const double s = smokeShade(x, y);
            if (s > 0 && s <= 0.125) {
                // The first ramp truncates before multiplying: s = 0.1 gives int(25.5) = 25, times
                // 4 = 100. The second ramp scales in one step: s = 0.8 gives 255 * 0.7 = 178.5,
                // stored as 178.
                EXPECT_EQ(texel(x, y).r, uint8_t(int(255 * s) * 4)) << x << " " << y;
            } else if (s > 0.75 && s <= 0.875) {
                EXPECT_EQ(texel(x, y).r, uint8_t(255 * ((s - 0.75) * 4 + 0.5))) << x << " " << y;
            }
        }
    // Alpha follows the shade like every channel.
    const auto a = smokeTexels(VxColor(0, 0, 0, 0), VxColor(255, 255, 255, 255));
    EXPECT_EQ(a[0].a, 0);
    EXPECT_EQ(a[size_t(25 * SMOKE_SIZE + 6)].a, 255);
}

// Random numbers are taken for vertex 0, vertex 11, then 1 to 10.
TEST(Shapes, SmokeStripZigZagsAcrossARaggedDisc) {
    double r[SMOKE_VERTICES];
    // Setting r[k] = k / 11 makes each random number show which vertex used it. Vertex 0 takes
    // r[0] = 0 and lies at radius 1 on +x. Vertex 11 takes r[1]. Vertex k from 1 to 10 takes r[k +
    // 1].
    for (int k = 0; k < SMOKE_VERTICES; ++k) r[k] = k / 11.0;
    const auto v = smokeVertices(r);
    EXPECT_TRUE(at(v[0].mesh, 1.0, 0));
    EXPECT_TRUE(at(v[11].mesh, 0.25 / 11 - 1.25, 0));
    EXPECT_EQ(v[0].texture.x, 1.0f);
    EXPECT_EQ(v[0].texture.y, 0.5f);
    EXPECT_EQ(v[11].texture.x, 0.0f);
    EXPECT_EQ(v[11].texture.y, 0.5f);
    // The angles alternate above and below the x axis while moving from +x toward -x, so the strip
    // zig-zags across the disc. For example, vertex 1 has radius 1 + 0.25 * 2/11 ≈ 1.045 at 30°.
    const double degrees[10] = {30, -30, 60, -60, 90, -90, 120, -120, 150, -150};
    for (int k = 1; k <= 10; ++k) {
        const double a = degrees[k - 1] * DEG, radius = r[k + 1] * 0.25 + 1.0;
        EXPECT_TRUE(at(v[size_t(k)].mesh, radius * std::cos(a), radius * std::sin(a))) << k;
        // The texture maps the unit circle onto the unit square: (cos a + 1) / 2 and (sin a + 1) /
        // 2. The texture ignores the ragged radius.
        EXPECT_NEAR(v[size_t(k)].texture.x, (std::cos(a) + 1) * 0.5, 1e-6) << k;
        EXPECT_NEAR(v[size_t(k)].texture.y, (std::sin(a) + 1) * 0.5, 1e-6) << k;
    }
}

TEST(Shapes, RingBandGrowsOutThenThinsAwayAtItsRadius) {
    // With these values the band moves outward at 4 / 20 = 0.2 per unit of time. Outer = min(0.2
    // t, 3) and inner = clamp(0.2 t - 1, 0, 3). At t = 10 this gives inner 1 and outer 2. From t =
    // 20 on, both stay at 3 and the band has no width.
    const RingMeshSource s{3.0, 1.0, 20.0, VxColor(1, 1, 1, 1), VxColor(2, 2, 2, 2), RingMeshSource::Z};
    const struct {
        double time, inner, outer;
    } cases[] = {{0, 0, 0}, {5, 0, 1}, {10, 1, 2}, {15, 2, 3}, {20, 3, 3}, {30, 3, 3}};
    for (const auto& k : cases) {
        const RingRadii r = ringRadii(s, k.time);
        EXPECT_DOUBLE_EQ(r.inner, k.inner) << k.time;
        EXPECT_DOUBLE_EQ(r.outer, k.outer) << k.time;
    }
}

TEST(Shapes, RingPairsCloseOnTheFirstPair) {
    const VxColor outer(10, 20, 30, 40), inner(50, 60, 70, 80);
    const RingMeshSource s{3.0, 1.0, 20.0, outer, inner, RingMeshSource::Z};
    // At time 10 the radii are 1 and 2. Each pair is an inner vertex with the fifth field's colour
    // and an outer vertex with the fourth field's colour, at i * 22.5°. Pair 16 (vertices 32 and
    // 33) repeats pair 0, which closes the strip.
    const auto v = ringVertices(s, 10.0);
    for (int i = 0; i < RING_SEGMENTS; ++i) {
        const double a = i * PI / 8;
        EXPECT_TRUE(at(v[size_t(2 * i)].mesh, std::cos(a), std::sin(a))) << i;
        EXPECT_TRUE(at(v[size_t(2 * i + 1)].mesh, 2 * std::cos(a), 2 * std::sin(a))) << i;
        EXPECT_EQ(v[size_t(2 * i)].color, inner);
        EXPECT_EQ(v[size_t(2 * i + 1)].color, outer);
    }
    EXPECT_EQ(v[32].mesh.x, v[0].mesh.x);
    EXPECT_EQ(v[32].mesh.y, v[0].mesh.y);
    EXPECT_EQ(v[33].mesh.x, v[1].mesh.x);
    EXPECT_EQ(v[33].mesh.y, v[1].mesh.y);
    EXPECT_EQ(v[33].color, outer);
}

}  // namespace
