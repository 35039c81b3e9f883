// The generated display lists in a real window (Xvfb): the triangles each
// list draws, read back in feedback mode, and the texture it binds, read
// back from the GL, so that sizes, colours and ray lengths are seen where
// the Lua arguments put them.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "effects_window.hpp"
#include "lua/commands/shapes.hpp"
#include "sfmt/random.hpp"

namespace {

using namespace effectswindow;

constexpr double PI = 3.141592653589793;

// A vertex as feedback reports it: the point in the list's own space, the
// colour in 0..255 and the texture coordinates.
struct Fed {
    double x, y;
    std::array<int, 4> rgba;
    double s, t;
};
using Triangle = std::array<Fed, 3>;

// The triangles that calling the list draws, in order; the list's space
// maps onto -4..4 of the viewport both ways, nothing culled.
std::vector<Triangle> trianglesOf(const VxDisplayListInstance& dl) {
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-4, 4, -4, 4, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_CULL_FACE);
    std::vector<GLfloat> buffer(1 << 14);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    dl.call();
    const GLint n = glRenderMode(GL_RENDER);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();

    std::vector<Triangle> out;
    auto vertex = [&](GLint i) {
        const GLfloat* f = &buffer[size_t(i)];
        Fed v{((f[0] - vp[0]) / vp[2] * 2 - 1) * 4, ((f[1] - vp[1]) / vp[3] * 2 - 1) * 4, {}, f[7], f[8]};
        for (int c = 0; c < 4; ++c) v.rgba[size_t(c)] = int(std::lround(f[3 + c] * 255));
        return v;
    };
    const GLint perVertex = 11;  // x y z, r g b a, s t r q
    for (GLint i = 0; i < n;) {
        EXPECT_EQ(buffer[size_t(i)], GLfloat(GL_POLYGON_TOKEN)) << "only polygons are drawn";
        if (buffer[size_t(i)] != GLfloat(GL_POLYGON_TOKEN)) break;
        const GLint count = GLint(buffer[size_t(i) + 1]);
        EXPECT_EQ(count, 3);
        if (count != 3) break;
        i += 2;
        out.push_back({vertex(i), vertex(i + perVertex), vertex(i + 2 * perVertex)});
        i += 3 * perVertex;
    }
    return out;
}

bool near(const Fed& v, double x, double y) { return std::fabs(v.x - x) < 1e-4 && std::fabs(v.y - y) < 1e-4; }

// Whether the fed vertices, taken as a set, are exactly the expected
// points with their texture coordinates.
::testing::AssertionResult sameVertices(const std::vector<Triangle>& tris, const std::vector<Fed>& want) {
    std::vector<bool> seen(want.size(), false);
    for (const Triangle& t : tris)
        for (const Fed& v : t) {
            bool known = false;
            for (size_t k = 0; k < want.size(); ++k)
                if (near(v, want[k].x, want[k].y) && std::fabs(v.s - want[k].s) < 1e-6 &&
                    std::fabs(v.t - want[k].t) < 1e-6) {
                    known = seen[k] = true;
                }
            if (!known)
                return ::testing::AssertionFailure() << "unexpected vertex " << v.x << " " << v.y << " (" << v.s
                                                     << ", " << v.t << ")";
        }
    for (size_t k = 0; k < want.size(); ++k)
        if (!seen[k]) return ::testing::AssertionFailure() << "missing vertex " << want[k].x << " " << want[k].y;
    return ::testing::AssertionSuccess();
}

// Level 0 of the list's only texture, row 0 first.
std::vector<VxColor> texelsOf(const VxDisplayListInstance& dl) {
    EXPECT_EQ(dl.getTextures().size(), 1u);
    if (dl.getTextures().size() != 1) return {};
    const VxTextureInstance& t = *dl.getTextures()[0];
    t.bind();
    std::vector<uint8_t> bytes(size_t(t.getWidth()) * t.getHeight() * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    std::vector<VxColor> texels;
    for (size_t i = 0; i < bytes.size(); i += 4)
        texels.emplace_back(bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]);
    return texels;
}

// Seeds the shared generator (made first, so that making it cannot seed it
// again) and gives its next n numbers; seeded again to the same state.
std::vector<double> nextRandoms(uint32_t seed, int n) {
    Random::instance();
    Random::seed(seed);
    std::vector<double> u;
    for (int k = 0; k < n; ++k) u.push_back(Random::instance().get());
    Random::seed(seed);
    return u;
}

// Half width 1 and half height 2: the tips (0, +-2) blue, the sides
// (+-1, 0) red, in the strip's two triangles.
TEST_F(EffectsGL, TheDiamondTakesItsHalfSizesThenItsSideAndTipColours) {
    host->ok("d = commands.createDiamondDL(1, 2, 0xFF0000FF, 0x0000FFFF)");
    const auto tris = trianglesOf(*host->shared<VxDisplayListInstance>("d"));
    ASSERT_EQ(tris.size(), 2u);
    const std::array<int, 4> red = {255, 0, 0, 255}, blue = {0, 0, 255, 255};
    struct Corner {
        double x, y;
        std::array<int, 4> rgba;
    };
    const Corner top{0, 2, blue}, left{-1, 0, red}, right{1, 0, red}, bottom{0, -2, blue};
    const std::vector<Corner> want[2] = {{top, left, right}, {left, right, bottom}};
    for (size_t t = 0; t < 2; ++t)
        for (const Corner& c : want[t]) {
            bool found = false;
            for (const Fed& v : tris[t]) found = found || (near(v, c.x, c.y) && v.rgba == c.rgba);
            EXPECT_TRUE(found) << "triangle " << t << " lacks " << c.x << " " << c.y;
        }
}

// Inner radius 0.5, rays of 3 (0.9 to 1.1 times that by the four random
// numbers, in ray order +X, +Y, -X, -Y), base colour (200, 100, 0) and
// highlight (100, 100, 100).
TEST_F(EffectsGL, TheShineTakesItsRadiiThenItsBaseAndHighlightColours) {
    const std::vector<double> u = nextRandoms(17, 4);
    host->ok("s = commands.createShineDL(0.5, 3, 0xC86400FF, 0x646464FF)");
    const auto& list = *host->shared<VxDisplayListInstance>("s");
    const auto tris = trianglesOf(list);
    EXPECT_EQ(tris.size(), 12u) << "a fan of 14 vertices";
    std::vector<Fed> want = {{0, 0, {}, 1, 0}};
    const double side = 15 * PI / 180;
    for (int i = 0; i < 4; ++i) {
        const double a = i * PI / 2, tip = ((u[size_t(i)] - 0.5) * 0.2 + 1.0) * 3;
        want.push_back({0.5 * std::cos(a - side), 0.5 * std::sin(a - side), {}, 0, 0});
        want.push_back({tip * std::cos(a), tip * std::sin(a), {}, 0, 0});
        want.push_back({0.5 * std::cos(a + side), 0.5 * std::sin(a + side), {}, 0, 0});
    }
    EXPECT_TRUE(sameVertices(tris, want));
    const VxColor base(200, 100, 0, 255), mid(250, 150, 50, 255), top(255, 200, 100, 255);
    EXPECT_EQ(texelsOf(list), (std::vector<VxColor>{base, base, mid, mid, mid, top, top, top}));
}

// Opaque black under white without alpha: the shade bands of the first
// colour, not the second, and the ragged disc of the twelve random numbers.
TEST_F(EffectsGL, TheSmokeTakesItsFirstColourThenItsSecond) {
    const std::vector<double> r = nextRandoms(23, libcommands::SMOKE_VERTICES);
    host->ok("p = commands.createSmokeDL(0x000000FF, 0xFFFFFF00)");
    const auto& list = *host->shared<VxDisplayListInstance>("p");
    const VxColor c0(0, 0, 0, 255), c1(255, 255, 255, 0);
    const std::vector<VxColor> texels = texelsOf(list);
    ASSERT_EQ(texels.size(), size_t(libcommands::SMOKE_SIZE * libcommands::SMOKE_SIZE));
    EXPECT_EQ(texels[0], c0) << "a corner has the first colour";
    EXPECT_EQ(texels, libcommands::smokeTexels(c0, c1));
    const auto tris = trianglesOf(list);
    EXPECT_EQ(tris.size(), 10u) << "a strip of 12 vertices";
    std::vector<Fed> want;
    for (const VxTexturedVertex& v : libcommands::smokeVertices(r.data()))
        want.push_back({v.mesh.x, v.mesh.y, {}, v.texture.x, v.texture.y});
    EXPECT_TRUE(sameVertices(tris, want));
}

}  // namespace
