// Renderers in a real window (Xvfb, Mesa's software renderer): matrices read
// back from probe children, pixels of drawn models. SDL 1.2 has one window
// per process, so every test shares one game loop.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <filesystem>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "curves.hpp"
#include "support/armature_writer.hpp"
#include "support/gl_test.hpp"
#include "support/png_writer.hpp"
#include "support/qdm_writer.hpp"
#include "support/tempdir.hpp"
#include "vx/file/path.hpp"
#include "vx/system/gameloop.hpp"
#include "vx/model/displaylist.hpp"
#include "vx/model/model.hpp"
#include "zarv/cursor.hpp"
#include "zarv/dlmesh.hpp"
#include "zarv/mesh.hpp"
#include "zarv/particle.hpp"
#include "zarv/shadow.hpp"
#include "zarv/skinned.hpp"

using namespace testsupport;

namespace {

const double PI = 3.141592653589793;

// A column-major 4 x 4 matrix.
struct M4 {
    double m[16];
    static M4 identity() {
        M4 r{};
        r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
        return r;
    }
    // r = this × b, with element (row, c) stored at c * 4 + row, the layout glLoadMatrixf reads.
    // In A * B, the factor B acts on a point first, as with successive glTranslate and glRotate
    // calls.
    M4 operator*(const M4& b) const {
        M4 r{};
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row)
                for (int k = 0; k < 4; ++k) r.m[c * 4 + row] += m[k * 4 + row] * b.m[c * 4 + k];
        return r;
    }
};

// The offset goes into column 3, elements 12 to 14.
M4 translate(double x, double y, double z) {
    M4 r = M4::identity();
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}
M4 scaling(double x, double y, double z) {
    M4 r = M4::identity();
    r.m[0] = x;
    r.m[5] = y;
    r.m[10] = z;
    return r;
}
// Right-handed turn by a about axis 0 (x), 1 (y) or 2 (z).
M4 turn(int axis, double a) {
    M4 r = M4::identity();
    const double c = std::cos(a), s = std::sin(a);
    // i and j are the other two axes in cyclic order. For axis 2 (z), i = 0 and j = 1, so column x
    // becomes (c, s) and column y becomes (-s, c), turning x toward y for a positive angle.
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    r.m[i * 4 + i] = c;
    r.m[i * 4 + j] = s;
    r.m[j * 4 + i] = -s;
    r.m[j * 4 + j] = c;
    return r;
}

// What one draw of a Probe saw.
struct Seen {
    std::array<float, 16> matrix;
    int depth;
};

// Records the model-view matrix and stack depth at each draw.
struct Probe : BasicMeshRenderer {
    void draw() const override {
        Seen s;
        glGetFloatv(GL_MODELVIEW_MATRIX, s.matrix.data());
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.depth);
        seen.push_back(s);
    }
    // mutable because draw is const.
    mutable std::vector<Seen> seen;
};

// Moves the matrix before throwing, so a caller that did not pop on the way out would leave this
// translation behind.
struct Thrower : BasicMeshRenderer {
    void draw() const override {
        glTranslatef(1, 2, 3);
        throw std::runtime_error("child failed");
    }
};

int stackDepth() {
    int d = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &d);
    return d;
}

std::array<float, 16> current() {
    std::array<float, 16> m;
    glGetFloatv(GL_MODELVIEW_MATRIX, m.data());
    return m;
}

// The 1e-5 tolerance allows for GL holding the matrix in floats.
void expectMatrix(const std::array<float, 16>& got, const M4& want, const std::string& label) {
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(got[k], want.m[k], 1e-5) << label << " element " << k;
}

// Loads into the model-view matrix, converted to the floats GL takes.
void load(const M4& m) {
    float f[16];
    for (int k = 0; k < 16; ++k) f[k] = float(m.m[k]);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(f);
}

// A window of identity projection and model-view: -1..1 on both axes.
class MeshGL : public ::testing::Test {
protected:
    // sharedLoop gives every test the one window and game loop. depth0 is taken after the reset,
    // so TearDown can catch a pushed matrix that was never popped.
    void SetUp() override {
        sharedLoop();
        resetFlatGL();
        depth0 = stackDepth();
    }
    void TearDown() override { EXPECT_EQ(stackDepth(), depth0) << "the matrix stack is left deeper"; }

    // The pixel under window coordinates (x, y) in -1..1.
    std::array<int, 4> at(double x, double y) {
        const auto p = pixelAt(x, y);
        return {p[0], p[1], p[2], p[3]};
    }
    static std::array<int, 4> rgb(int r, int g, int b) { return {r, g, b, 255}; }

    int depth0 = 0;
};

}  // namespace

TEST_F(MeshGL, EachRotationKindMultipliesOntoTheMatrix) {
    // Every kind gets the same location, scale and angle, so only the turn differs between cases.
    const Vector3d l(1, 2, 3), s(2, 3, 4);
    const double a = 0.6;
    // The camera has its own turn, which shows that each transform multiplies onto the loaded
    // matrix instead of replacing it.
    const M4 base = turn(0, -0.4) * translate(0, 0, -10);  // some camera
    const M4 T = translate(1, 2, 3), S = scaling(2, 3, 4);
    struct Case {
        const char* label;
        // Captureless lambdas convert to this function pointer type.
        std::shared_ptr<MeshTransform> (*make)(std::shared_ptr<BasicMeshRenderer>);
        M4 local;
    };
    const Case cases[] = {
        {"none", [](std::shared_ptr<BasicMeshRenderer> c) -> std::shared_ptr<MeshTransform> {
             return std::make_shared<NoRotationTransform>(c);
         }, T * S},
        {"x", [](std::shared_ptr<BasicMeshRenderer> c) -> std::shared_ptr<MeshTransform> {
             return std::make_shared<XRotationTransform>(c);
         }, T * turn(0, a) * S},
        {"y", [](std::shared_ptr<BasicMeshRenderer> c) -> std::shared_ptr<MeshTransform> {
             return std::make_shared<YRotationTransform>(c);
         }, T * turn(1, a) * S},
        {"z", [](std::shared_ptr<BasicMeshRenderer> c) -> std::shared_ptr<MeshTransform> {
             return std::make_shared<ZRotationTransform>(c);
         }, T * turn(2, a) * S},
        // The axis-angle quaternion about z.
        {"quaternion", [](std::shared_ptr<BasicMeshRenderer> c) -> std::shared_ptr<MeshTransform> {
             return std::make_shared<QuaternionRotationTransform>(c);
         }, T * turn(2, a) * S},
    };
    for (const Case& c : cases) {
        auto probe = std::make_shared<Probe>();
        auto t = c.make(probe);
        t->location = l;
        t->scale = s;
        t->rotation->setAngle(a);
        load(base);
        t->draw();
        ASSERT_EQ(probe->seen.size(), 1u) << c.label;
        // The child sees base × translate × turn × scale: scaled first, then turned, then moved to
        // the location.
        expectMatrix(probe->seen[0].matrix, base * c.local, c.label);
        // The transform pushed exactly one matrix.
        EXPECT_EQ(probe->seen[0].depth, depth0 + 1) << c.label;
        // After draw returns, the matrix is popped and the loaded camera is back.
        expectMatrix(current(), base, std::string(c.label) + " after");
    }
}

TEST_F(MeshGL, QuaternionFormulaUsesTheStoredValue) {
    auto probe = std::make_shared<Probe>();
    QuaternionRotationTransform t(probe);
    t.qr.rotation = Quaternion(0.3f, -0.5f, 0.7f, 1.2f);  // not normalised
    t.location = Vector3d(1, -2, 3);
    t.scale = Vector3d(2, 0.5, -1.5);
    t.draw();
    // The expected block is the usual quaternion-to-matrix formula on the raw components, written
    // column by column. Normalising the quaternion first would give a different block.
    const double x = 0.3f, y = -0.5f, z = 0.7f, w = 1.2f;
    M4 r = M4::identity();
    const double cols[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
                               {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
                               {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)}};
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k) r.m[c * 4 + k] = cols[c][k];
    expectMatrix(probe->seen.at(0).matrix, translate(1, -2, 3) * r * scaling(2, 0.5, -1.5), "quaternion");
}

TEST_F(MeshGL, BillboardReplacesTheTurnAndKeepsThePosition) {
    const M4 base = turn(0, -1.0) * turn(2, 0.3) * translate(0, 0, -10);
    auto probe = std::make_shared<Probe>();
    auto b = std::make_shared<BillboardTransform>(probe);
    b->location = Vector3d(1, 2, 3);
    b->scale = Vector3d(2, 3, 4);
    b->rotation->setAngle(0.5);
    load(base);
    b->draw();
    // base times the location keeps the position the camera gives. The upper 3 × 3 block is then
    // overwritten: the camera's turns are dropped, leaving only the transform's own z turn by 0.5,
    // with columns scaled by 2, 3 and 4.
    M4 want = base * translate(1, 2, 3);
    const double c = std::cos(0.5), s = std::sin(0.5);
    const double block[3][3] = {{c * 2, s * 2, 0}, {-s * 3, c * 3, 0}, {0, 0, 4}};
    for (int col = 0; col < 3; ++col)
        for (int k = 0; k < 3; ++k) want.m[col * 4 + k] = block[col][k];
    expectMatrix(probe->seen.at(0).matrix, want, "billboard");
}

TEST_F(MeshGL, BillboardInsideARotatedAndScaledTransform) {
    const M4 base = turn(0, -1.0) * translate(0, 0, -10);
    auto probe = std::make_shared<Probe>();
    auto b = std::make_shared<BillboardTransform>(probe);
    b->location = Vector3d(1, 0, 0);
    ZRotationTransform outer(b);
    outer.location = Vector3d(1, 0, 0);
    outer.scale = Vector3d(2, 2, 2);
    outer.rotation->setAngle(0.7);
    load(base);
    outer.draw();
    // Placed where the outer transform takes (1, 0, 0), neither turned nor
    // scaled by it.
    M4 want = base * translate(1, 0, 0) * turn(2, 0.7) * scaling(2, 2, 2) * translate(1, 0, 0);
    for (int col = 0; col < 3; ++col)
        for (int k = 0; k < 3; ++k) want.m[col * 4 + k] = col == k ? 1.0 : 0.0;
    expectMatrix(probe->seen.at(0).matrix, want, "nested billboard");
    // Two pushes: one by the outer transform and one by the billboard inside it.
    EXPECT_EQ(probe->seen[0].depth, depth0 + 2);
}

TEST_F(MeshGL, LookatTable) {
    struct Case {
        const char* label;
        int kind;  // 0 x, 1 y, 2 z, 3 billboard
        Vector3d d;
        double angle;
    };
    // Only the direction counts, not its length: "z 1.5" matches "z +x". For the z kind, +y and -y
    // both give angle 0.
    const Case cases[] = {
        {"z down", 2, {0, -1, 0}, 0.0},   {"z up", 2, {0, 1, 0}, 0.0},       {"z +x", 2, {1, 0, 0}, -PI / 2},
        {"z -x", 2, {-1, 0, 0}, PI / 2},  {"z 1.5", 2, {1.5, 0, 0}, -PI / 2}, {"y +x", 1, {1, 0, 0}, -PI / 2},
        {"y -y", 1, {0, -1, 0}, 0.0},     {"x +z", 0, {0, 0, 1}, PI / 2},     {"x +x", 0, {1, 0, 0}, 0.0},
        {"x -z", 0, {0, 0, -1}, -PI / 2}, {"billboard +x", 3, {1, 0, 0}, -PI / 2},
    };
    for (const Case& c : cases) {
        auto probe = std::make_shared<Probe>();
        std::shared_ptr<MeshTransform> t;
        switch (c.kind) {
        case 0: t = std::make_shared<XRotationTransform>(probe); break;
        case 1: t = std::make_shared<YRotationTransform>(probe); break;
        case 2: t = std::make_shared<ZRotationTransform>(probe); break;
        default: t = std::make_shared<BillboardTransform>(probe); break;
        }
        // An angle is set first so that lookat has one to replace.
        t->rotation->setAngle(3.0);
        t->rotation->lookat(c.d);
        glLoadIdentity();
        t->draw();
        // The base is the identity, so the billboard's replaced block is just its z turn, which is
        // why it is compared with the z kind.
        expectMatrix(probe->seen.at(0).matrix, turn(c.kind == 3 ? 2 : c.kind, c.angle), c.label);
    }
}

TEST_F(MeshGL, NoRotationIgnoresLookatAndAngle) {
    auto probe = std::make_shared<Probe>();
    NoRotationTransform t(probe);
    t.location = Vector3d(1, 2, 3);
    t.rotation->lookat(Vector3d(1, 0, 0));
    t.rotation->setAngle(1.0);
    t.draw();
    // lookat and the angle have no effect, leaving a pure translation.
    expectMatrix(probe->seen.at(0).matrix, translate(1, 2, 3), "no rotation");
}

TEST_F(MeshGL, StackDepthAfterAThrowingChild) {
    const M4 base = translate(4, 5, 6);
    load(base);
    auto inner = std::make_shared<ZRotationTransform>(std::make_shared<Thrower>());
    inner->location = Vector3d(1, 1, 1);
    BillboardTransform outer(inner);
    // The exception passes through the z transform and the billboard around it.
    EXPECT_THROW(outer.draw(), std::runtime_error);
    // Both transforms' pushes were undone on the way out, and the loaded matrix is back.
    EXPECT_EQ(stackDepth(), depth0);
    expectMatrix(current(), base, "after the throw");

    // A throwing curve inside a particle's billboard.
    struct BadColor : ParticleColor {
        VxColor get(int, double) const override { throw std::runtime_error("curve failed"); }
    };
    ParticleMesh p(nullptr, 1, 10, 3, nullptr, nullptr, nullptr, std::make_shared<BadColor>());
    p.setTime(2);
    // The colour curve throws while the particle's billboard matrix is pushed.
    EXPECT_THROW(p.draw(), std::runtime_error);
    EXPECT_EQ(stackDepth(), depth0);
    expectMatrix(current(), base, "after the curve");
}

TEST_F(MeshGL, ParticlesLeaveTheMatrixAndSetTheirColour) {
    CurveLog log;
    auto pos = std::make_shared<RecVector>(&log, "p", [](int i, double) { return Vector3d(i, 0, 0); });
    auto scale = std::make_shared<RecVector>(&log, "s", [](int, double) { return Vector3d(0.5, 0.5, 0.5); });
    auto dl = std::make_shared<VxDisplayListInstance>(nullptr, [](const void*) {});
    ParticleMesh m(dl, 10, 20, 3, pos, std::make_shared<RecAngle>(&log, "a", 0.0), scale,
                   std::make_shared<RecColor>(&log, "c", VxColor(0, 255, 0, 255)));
    m.setTime(25);
    const M4 base = turn(0, -1.0) * translate(0, 0, -10);
    load(base);
    m.draw();
    // Particle 2 was the last: its billboard matrix is gone, the colour stays.
    GLfloat color[4];
    // The green colour (0, 255, 0) reads back from GL as the floats (0, 1, 0).
    glGetFloatv(GL_CURRENT_COLOR, color);
    EXPECT_FLOAT_EQ(color[1], 1.0f);
    EXPECT_FLOAT_EQ(color[0], 0.0f);
    expectMatrix(current(), base, "after the particles");
    // The log shows which particles were drawn at time 25, each reading scale, angle, position and
    // colour in that order.
    EXPECT_EQ(log.order(), "s1 a1 p1 c1 s2 a2 p2 c2 ");
}

TEST_F(MeshGL, DisplayListMeshDrawsInItsColour) {
    const Vector3 quad[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}};
    auto dl = std::make_shared<VxDisplayListInstance>(VxMaterial(), VxPrimitive(quad, 4));
    DLMesh m(dl);
    m.color = VxColor(0, 0, 255, 255);
    m.draw();
    // The quad spans -0.5 to 0.5, so the centre is covered and (0.8, 0.8) stays background.
    EXPECT_EQ(at(0, 0), rgb(0, 0, 255));
    EXPECT_EQ(at(0.8, 0.8), rgb(0, 0, 0));
    m.color = VxColor(255, 255, 0, 0);  // alpha 0 still draws: blending is off
    m.draw();
    EXPECT_EQ(at(0, 0), rgb(255, 255, 0));
}

// Models and an armature in a temporary folder.
class MeshSkinned : public MeshGL {
protected:
    void SetUp() override {
        MeshGL::SetUp();
        writeFile(dir.file("a.arm"), writeArmature(makeArmature(1, {3})));
        armature = VxArmatureInstance::load(dir.file("a.arm").c_str());
        // A green 0.5 square, used as the small model by BufferOnlyGrows and
        // SubMeshOutlivesItsOwnersHandle.
        model = modelOf("green.qdm", 0.5f, {0, 255, 0, 255});
    }
    VxMesh modelOf(const std::string& name, float size, std::array<uint8_t, 4> color, int copies = 1) {
        std::vector<QdmSubMesh> subs;
        for (int k = 0; k < copies; ++k) {
            QdmSubMesh s = makeSquare(QDM_COLOR | QDM_WEIGHTS, "sq" + std::to_string(k), size);
            // Every vertex gets the one flat colour.
            for (auto& v : s.vertices)
                for (int c = 0; c < 4; ++c) v.color[c] = color[size_t(c)];
            subs.push_back(s);
        }
        writeFile(dir.file(name), writeQdm(subs));
        return VxMeshInstance::load(dir.file(name).c_str());
    }
    // Textured (green) and lit: its material would never give a flat colour.
    VxMesh texturedModel(int copies = 1) {
        writeFile(dir.file("g.png"), makeSolidPng(4, 4, 0, 255, 0, 255));
        std::vector<QdmSubMesh> subs;
        for (int k = 0; k < copies; ++k) {
            QdmSubMesh s = makeSquare(QDM_TEXTURE | QDM_NORMAL | QDM_WEIGHTS, "t" + std::to_string(k), 0.5f);
            s.texture = "g.png";
            subs.push_back(s);
        }
        writeFile(dir.file("lit.qdm"), writeQdm(subs));
        return VxMeshInstance::load(dir.file("lit.qdm").c_str());
    }
    static bool enabled(GLenum cap) { return glIsEnabled(cap) == GL_TRUE; }

    TempDir dir;
    VxArmature armature;
    VxMesh model;
};

struct CountingChooser : VxDynamicMaterial {
    // Records the sub-mesh's index and name, then returns the sub-mesh's own material, so drawing
    // looks as it would without a chooser.
    const VxMaterial& operator()(int index, const char* name, const VxMaterial& own) override {
        calls.push_back(std::to_string(index) + name);
        return own;
    }
    std::vector<std::string> calls;
};

TEST_F(MeshSkinned, SingleColourModeIgnoresMaterials) {
    SkinnedMesh m(armature, texturedModel());
    m.setAnimation(0, 0.0);
    glTranslatef(0, 0, -0.5);  // the pose lifts the square to z = 0.5
    m.color = VxColor(255, 0, 0, 255);
    m.draw();
    // Standard mode leaves texturing and lighting on, and the pixel is neither background nor the
    // flat red.
    EXPECT_TRUE(enabled(GL_TEXTURE_2D));
    EXPECT_TRUE(enabled(GL_LIGHTING));
    const auto standard = at(0, 0);
    EXPECT_NE(standard, rgb(0, 0, 0));
    EXPECT_NE(standard, rgb(255, 0, 0));
    m.mode = SkinnedMesh::SINGLE_COLOR;
    m.draw();
    // Single-colour mode turns both off and draws in m.color alone.
    EXPECT_FALSE(enabled(GL_TEXTURE_2D));
    EXPECT_FALSE(enabled(GL_LIGHTING));
    EXPECT_EQ(at(0, 0), rgb(255, 0, 0));
    m.mode = SkinnedMesh::STANDARD;
    m.draw();
    // Back in standard mode, the first pixel returns exactly.
    EXPECT_EQ(at(0, 0), standard);
    // Undoes the glTranslatef above.
    glLoadIdentity();
}

TEST_F(MeshSkinned, ChooserIsAskedPerSubMeshOnlyInStandardMode) {
    auto chooser = std::make_shared<CountingChooser>();
    DynamicMaterialSkinnedMesh m(armature, texturedModel(2), chooser);
    m.setAnimation(0, 0.0);
    glTranslatef(0, 0, -0.5);
    m.draw();
    // One call per sub-mesh, recorded as index followed by name.
    EXPECT_EQ(chooser->calls, (std::vector<std::string>{"0t0", "1t1"}));
    EXPECT_TRUE(enabled(GL_TEXTURE_2D));
    m.mode = SkinnedMesh::SINGLE_COLOR;
    m.color = VxColor(255, 0, 255, 255);
    m.draw();
    // Single-colour mode makes no new calls.
    EXPECT_EQ(chooser->calls.size(), 2u);
    EXPECT_EQ(at(0, 0), rgb(255, 0, 255));
    glLoadIdentity();
}

TEST_F(MeshSkinned, BufferOnlyGrows) {
    writeFile(dir.file("grid.qdm"), writeQdm({makeGrid(QDM_COLOR | QDM_WEIGHTS, 20, 1)}));
    VxMesh grid = VxMeshInstance::load(dir.file("grid.qdm").c_str());
    // bytesPerVertex / 4 counts 4-byte units per vertex, and a 20-cell grid has 21 × 21 = 441
    // vertices.
    const size_t big = size_t(VxPrimitive::bytesPerVertex(VxPrimitive::HAS_COLOR) / 4) * 21 * 21;
    SkinnedMesh large(armature, grid), small(armature, model);
    const size_t before = skinningBuffer().size();
    large.draw();
    // max, because an earlier test in the same process may already have grown the buffer past this
    // size.
    EXPECT_EQ(skinningBuffer().size(), std::max(before, big));
    const size_t grown = skinningBuffer().size();
    small.draw();
    // The small model needs less room, and the buffer keeps its size.
    EXPECT_EQ(skinningBuffer().size(), grown);
}

TEST_F(MeshSkinned, SubMeshOutlivesItsOwnersHandle) {
    auto owner = std::make_shared<SkinnedMesh>(armature, model);
    owner->setAnimation(0, 0.0);
    auto place = std::make_shared<NoRotationTransform>(nullptr);
    place->location = Vector3d(0, 0, -0.5);
    auto sub = std::make_shared<SubSkinnedMesh>(modelOf("blue.qdm", 0.25f, {0, 0, 255, 255}), owner, place);
    std::weak_ptr<SkinnedMesh> watch = owner;
    owner.reset();  // the script dropped the owner first
    // The sub-mesh's reference keeps the owner alive.
    ASSERT_FALSE(watch.expired());
    sub->draw();
    EXPECT_EQ(at(0, 0), rgb(0, 0, 255));
    EXPECT_EQ(at(0.4, 0.4), rgb(0, 0, 0));
    // Follows the owner's pose with no call of its own.
    watch.lock()->setAnimation(0, 2.0);  // location x = 2: off the window
    glClear(GL_COLOR_BUFFER_BIT);
    sub->draw();
    EXPECT_EQ(at(0, 0), rgb(0, 0, 0));
    sub.reset();
    // The sub-mesh held the last reference.
    EXPECT_TRUE(watch.expired());
}

TEST_F(MeshGL, ShadowIsABlackDiscOnTheGround) {
    glMatrixMode(GL_PROJECTION);
    glOrtho(0, 8, 0, 8, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    Shadow s(0.5);
    s.setPosition(Vector3d(3, 4, 2));
    // The given height 2 becomes 0.01, just above the ground.
    EXPECT_DOUBLE_EQ(s.getPosition().z, 0.01);
    EXPECT_EQ(s.getLayer(), VxGLL_MIDDLE);
    s.draw();
    // Window coordinates of world (x, y): x / 4 - 1.
    EXPECT_EQ(at(3.0 / 4 - 1, 4.0 / 4 - 1), rgb(0, 0, 0));
    EXPECT_EQ(at(3.4 / 4 - 1, 4.0 / 4 - 1), rgb(0, 0, 0));
    EXPECT_EQ(at(3.0 / 4 - 1, 4.42 / 4 - 1), rgb(0, 0, 0));
    EXPECT_EQ(at(3.7 / 4 - 1, 4.0 / 4 - 1), rgb(255, 255, 255));
    // (3.4, 4.0) and (3.0, 4.42) lie 0.4 and 0.42 from the centre and are black. (3.4, 4.4) lies
    // √0.32 ≈ 0.57 away and stays white, so the disc is round rather than square.
    EXPECT_EQ(at(3.4 / 4 - 1, 4.4 / 4 - 1), rgb(255, 255, 255));
}

TEST_F(MeshGL, ShadowsShareOneDiscWhileAnyIsAlive) {
    std::weak_ptr<VxDisplayListInstance> first;
    {
        Shadow a(1.0), b(2.0);
        // disc() hands out the shared disc, and the weak reference shows when the last shadow
        // drops it.
        first = Shadow::disc();
        EXPECT_EQ(std::static_pointer_cast<DLMesh>(a.transform->child)->dl,
                  std::static_pointer_cast<DLMesh>(b.transform->child)->dl);
        // The shadow's size sets the transform's scale.
        EXPECT_DOUBLE_EQ(b.transform->scale.y, 2.0);
    }
    // With both shadows gone, nothing holds the disc.
    EXPECT_TRUE(first.expired());
    Shadow c(1.0);
    // A new shadow makes a fresh disc.
    EXPECT_NE(std::static_pointer_cast<DLMesh>(c.transform->child)->dl, nullptr);
}

TEST_F(MeshGL, WorldCursorDrawsMarkerAndDotsFacingTheViewer) {
    auto probe = std::make_shared<Probe>();
    Cursor c(probe);
    c.setOwnerPosition(Vector3d(1, 0, 0));
    c.setInputPosition(Vector3d(1, 2, 0));
    const M4 base = turn(0, -1.0) * translate(0, 0, -10);
    load(base);
    c.drawAtPhase(0.5);  // half a turn; dots at 0.25, 0.75, 1.25, 1.75
    // One marker and four dots.
    ASSERT_EQ(probe->seen.size(), 5u);
    // The marker sits at the input position with its block set to a half turn about z, diag(-1,
    // -1, 1). The camera's x turn is dropped, so the marker faces the viewer.
    M4 marker = base * translate(1, 2, 0);
    marker.m[0] = -1;
    marker.m[1] = marker.m[2] = marker.m[4] = marker.m[6] = marker.m[8] = marker.m[9] = 0;
    marker.m[5] = -1;
    marker.m[10] = 1;
    expectMatrix(probe->seen[0].matrix, marker, "marker");
    for (int k = 1; k < 5; ++k) {
        // The dots step 0.5 along the line from the owner at y 0 to the input at y 2, each with
        // the marker's block halved.
        M4 dot = base * translate(1, 0.25 + 0.5 * (k - 1), 0);
        for (int col = 0; col < 3; ++col)
            for (int r = 0; r < 3; ++r) dot.m[col * 4 + r] = marker.m[col * 4 + r] * 0.5;
        expectMatrix(probe->seen[size_t(k)].matrix, dot, "dot " + std::to_string(k));
    }
    expectMatrix(current(), base, "after the cursor");

    // Through the game loop's clock: 1024 ms is half a turn.
    FixedTicks ticks;
    // A turn takes 2048 ms, so seven whole turns plus 1024 ms leave phase 0.5, giving the same
    // marker as above.
    ticks.ticks = 1024 + 2048 * 7;
    VxGameLoop::setTickSource(&ticks);
    probe->seen.clear();
    load(base);
    c.draw();
    // Unset so later tests don't read the fixed ticks.
    VxGameLoop::setTickSource(nullptr);
    ASSERT_EQ(probe->seen.size(), 5u);
    expectMatrix(probe->seen[0].matrix, marker, "marker by the clock");
}

TEST_F(MeshGL, ScreenCursorTurnsInTheScreenPlane) {
    auto probe = std::make_shared<Probe>();
    Cursor c(probe);
    c.layer = VxGLL_SCREEN;
    c.setOwnerPosition(Vector3d(-50, 0, 0));
    c.setInputPosition(Vector3d(3, 4, 0));
    c.drawAtPhase(0.25);
    ASSERT_EQ(probe->seen.size(), 1u);
    // On the screen layer only the marker is drawn. It sits at the input position, turned by π/2
    // about z for a quarter phase and scaled to 0.2.
    expectMatrix(probe->seen[0].matrix, translate(3, 4, 0) * turn(2, PI / 2) * scaling(0.2, 0.2, 0.2), "screen");
}

TEST_F(MeshGL, CursorLoadsItsModelFromTheDataFolder) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("cursor"));
    writeFile(dir.file("cursor/cursor.qdm"), writeQdm({makeSquare(0, "c", 0.5f)}));
    // Data files are looked up under this folder, where the default cursor finds
    // cursor/cursor.qdm.
    VxPath_setExeDirForTesting(dir.path());
    Cursor c;
    auto dl = std::dynamic_pointer_cast<DLMesh>(c.getChild());
    ASSERT_NE(dl, nullptr);
    EXPECT_NE(dl->dl, nullptr);
    // A default cursor starts at the origin on the front layer.
    EXPECT_DOUBLE_EQ(c.getPosition().length(), 0.0);
    EXPECT_EQ(c.getLayer(), VxGLL_FRONT);
}

TEST_F(MeshGL, ShowQueuesForThisFrameOnly) {
    VxGameLoop& l = sharedLoop();
    l.clearRendererList();
    auto probe = std::make_shared<Probe>();
    auto shown = std::make_shared<MeshLayer>(probe, VxGLL_SCREEN);
    auto dropped = std::make_shared<Probe>();
    mesh::show(shown);
    mesh::show(dropped);
    dropped.reset();  // the list keeps only a weak reference
    // One frame: the MeshLayer draws the probe once, and the dropped renderer is skipped.
    l.leave();
    EXPECT_EQ(probe->seen.size(), 1u);
    l.clearRendererList();
    l.leave();
    // After the list is cleared, a further frame draws nothing from the earlier show.
    EXPECT_EQ(probe->seen.size(), 1u);
    // TearDown compares against the depth after the frames rather than the one SetUp saw.
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth0);
}
