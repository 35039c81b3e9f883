// Renderers without a window: timing, geometry and placement rules, read
// through recording curves and probe children. Drawing calls reach no
// OpenGL context here and do nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "curves.hpp"
#include "support/armature_writer.hpp"
#include "vx/file/path.hpp"
#include "vx/math/matrix.hpp"
#include "zarv/cursor.hpp"
#include "zarv/dlmesh.hpp"
#include "zarv/mesh.hpp"
#include "zarv/particle.hpp"
#include "zarv/trail.hpp"

using namespace testsupport;

namespace {

const double PI = 3.141592653589793;

// Counter's draw is const, so draws is mutable. When a log is given, each draw also appends tag,
// which lets a test read the order in which several renderers were drawn.
struct Counter : BasicMeshRenderer {
    explicit Counter(std::vector<int>* l = nullptr, int t = 0) : log(l), tag(t) {}
    void draw() const override {
        ++draws;
        if (log) log->push_back(tag);
    }
    mutable int draws = 0;
    std::vector<int>* log;
    int tag;
};

// Placed has a fixed, non-default layer and position, so a test can tell whether a wrapper
// forwards its child's values or reports its own defaults.
struct Placed : BasicMeshRenderer {
    void draw() const override {}
    VxGLLayer getLayer() const override { return VxGLL_SCREEN; }
    Vector3d getPosition() const override { return Vector3d(7, 8, 9); }
};

// All four curves record into one CurveLog under the names "p", "a", "s" and "c", so a test can
// see which particle was asked at which u.
struct Particles {
    CurveLog log;
    std::shared_ptr<ParticleMesh> mesh;
    Particles(int n, double interval, double life) {
        mesh = std::make_shared<ParticleMesh>(nullptr, interval, life, n, std::make_shared<RecVector>(&log, "p"),
                                              std::make_shared<RecAngle>(&log, "a"),
                                              std::make_shared<RecVector>(&log, "s"),
                                              std::make_shared<RecColor>(&log, "c"));
    }
    // (i, u) of every particle drawn at time t.
    std::vector<std::pair<int, double>> drawnAt(double t) {
        // The log keeps entries from earlier calls. Without this clear, a second drawnAt would
        // also report the particles drawn at the previous time.
        log.entries.clear();
        mesh->setTime(t).draw();
        std::vector<std::pair<int, double>> r;
        // "s" is the first curve each particle asks (see AsksCurvesInOrderPerParticle), so there
        // is exactly one "s" entry per drawn particle. Its i is the particle index and its t is
        // that particle's u.
        for (const auto& e : log.of("s")) r.push_back({e.i, e.t});
        return r;
    }
};

using Drawn = std::vector<std::pair<int, double>>;

}  // namespace

TEST(MeshParticleTiming, TableOfTimes) {
    struct Case {
        int n;
        double interval, life, time;
        Drawn drawn;
    };
    // The rows fit particle i starting at i × interval, with u = (t − i × interval) / life, drawn
    // only while u is in [0, 1). For example, at t = 25 particle 1 has u = 15/20 = 0.75, particle
    // 2 has 0.25, and particle 0 has 1.25 and is dropped. A count of zero or less, a life of zero
    // or less, or a NaN time draws nothing.
    const Case cases[] = {
        {3, 10, 20, 25, {{1, 0.75}, {2, 0.25}}},
        {3, 10, 20, 0, {{0, 0.0}}},
        {3, 10, 20, 20, {{1, 0.5}, {2, 0.0}}},  // particle 0 ends at u = 1
        {3, 10, 20, 39.5, {{2, 0.975}}},
        {3, 10, 20, 40, {}},
        {3, 10, 20, -1, {}},
        {3, 0, 20, 5, {{0, 0.25}, {1, 0.25}, {2, 0.25}}},  // no interval: all together
        {0, 10, 20, 5, {}},
        {-4, 10, 20, 5, {}},
        {3, 10, 0, 0, {}},  // life 0: u is never in [0, 1)
        {3, 10, 0, 10, {}},
        {3, 10, -20, 5, {}},  // a life below 0: never shown either
        {3, 0, -20, -5, {}},
        {3, 10, 20, std::nan(""), {}},
        // A huge count examines only the particles near the time.
        {std::numeric_limits<int>::max(), 1, 2, 1e6, {{999999, 0.5}, {1000000, 0.0}}},
    };
    // Each row builds a fresh Particles, so no log or time carries over from the row before.
    for (const Case& c : cases) {
        Particles p(c.n, c.interval, c.life);
        EXPECT_EQ(p.drawnAt(c.time), c.drawn) << "n " << c.n << " interval " << c.interval << " life " << c.life
                                              << " time " << c.time;
    }
}

TEST(MeshParticleTiming, PlayTimeAndEnds) {
    Particles p(3, 10, 20);
    // 40 = (3 − 1) × 10 + 20: the last particle starts at 20 and lives for 20.
    EXPECT_DOUBLE_EQ(p.mesh->getPlayTime(), 40.0);
    EXPECT_FALSE(p.mesh->setTime(39.9).ends());
    // addTime adds to the current 39.9, and ends() turns true exactly when the play time is
    // reached.
    EXPECT_TRUE(p.mesh->addTime(0.1).ends());
}

TEST(MeshParticles, AsksCurvesInOrderPerParticle) {
    Particles p(3, 10, 20);
    p.drawnAt(25);
    // At t = 25 only particles 1 and 2 are drawn. Each asks s, a, p and c in that order before the
    // next particle starts.
    EXPECT_EQ(p.log.order(), "s1 a1 p1 c1 s2 a2 p2 c2 ");
}

TEST(MeshParticles, NullCurvesAnswerTheBase) {
    // With all four curves null, draw must skip every curve query.
    ParticleMesh m(nullptr, 1, 10, 2, nullptr, nullptr, nullptr, nullptr);
    m.setTime(1).draw();  // neither crashes nor asks anything
    // The base curve classes answer constants whatever the index or u: red for colour, 0 for angle
    // and a zero vector.
    EXPECT_EQ(ParticleColor().get(0, 0.5), VxColor(255, 0, 0, 255));
    EXPECT_DOUBLE_EQ(ParticleAngle().get(3, 0.5), 0.0);
    EXPECT_DOUBLE_EQ(ParticleVector3d().get(3, 0.5).length(), 0.0);
}

TEST(MeshPolyline, HeadAndTail) {
    struct Case {
        double u, v, head, tail;
    };
    // The rows fit head = u / v and tail = (u − (1 − v)) / v, each clamped to [0, 1]. For u 0.9
    // and v 0.25, head is 3.6, clamped to 1, and tail is 0.15 / 0.25 = 0.6. A velocity of 0 or NaN
    // gives the whole curve.
    const Case cases[] = {
        {0.1, 0.25, 0.4, 0.0}, {0.5, 0.25, 1.0, 0.0}, {0.9, 0.25, 1.0, 0.6},
        {0.0, 0.25, 0.0, 0.0}, {0.5, 0.0, 1.0, 0.0},  // velocity 0: the whole curve
        {0.99, 0.0, 1.0, 0.0}, {0.5, std::nan(""), 1.0, 0.0},
    };
    for (const Case& c : cases) {
        double head, tail;
        PolylineParticleMesh::headAndTail(c.u, c.v, head, tail);
        EXPECT_NEAR(head, c.head, 1e-12) << "u " << c.u << " v " << c.v;
        EXPECT_NEAR(tail, c.tail, 1e-12) << "u " << c.u << " v " << c.v;
    }
}

TEST(MeshPolyline, RibbonPointsRunFromTailToHead) {
    CurveLog log;
    // With life 20 and 0.25 as headAndTail's v, time 18 gives u = 18/20 = 0.9, so head is 1 and
    // tail is 0.6.
    PolylineParticleMesh m(VxMaterial(), 10, 20, 0.25, 5, 1, std::make_shared<RecVector>(&log, "p"),
                           std::make_shared<RecAngle>(&log, "w", 0.5), std::make_shared<RecColor>(&log, "c"));
    m.setTime(18).draw();  // u = 0.9: from t = 0.6 to t = 1
    const auto points = log.of("p");
    ASSERT_EQ(points.size(), 5u);
    // Five points are spread evenly from tail to head, with a step of (1 − 0.6) / (5 − 1) = 0.1.
    for (int j = 0; j < 5; ++j) EXPECT_NEAR(points[j].t, 0.6 + 0.1 * j, 1e-12);
    // For each particle, all ribbon points are asked first, then the colour once, then "w" once.
    EXPECT_EQ(log.order(), "p0 p0 p0 p0 p0 c0 w0 ");
    // The colour is asked at the particle's own u, not at a point along the ribbon.
    EXPECT_NEAR(log.of("c")[0].t, 0.9, 1e-12);
}

TEST(MeshPolyline, ResolutionOutsideTwoToThirtyTwoBuildsNoPointsButSetsTheColour) {
    // At time 12 both particles are alive (u 0.6 and 0.1), so two colours are asked even when no
    // points are built. 1 << 30 checks that a huge resolution is refused like the small ones.
    for (int resolution : {1, 33, 0, -5, 1 << 30}) {
        CurveLog log;
        PolylineParticleMesh m(VxMaterial(), 10, 20, 0.25, resolution, 2, std::make_shared<RecVector>(&log, "p"),
                               std::make_shared<RecAngle>(&log, "w"), std::make_shared<RecColor>(&log, "c"));
        m.setTime(12).draw();
        EXPECT_TRUE(log.of("p").empty()) << resolution;
        EXPECT_EQ(log.of("c").size(), 2u) << resolution;
    }
    // Both bounds, 2 and 32, are accepted and give exactly that many points.
    for (int resolution : {2, 32}) {
        CurveLog log;
        PolylineParticleMesh m(VxMaterial(), 10, 20, 0.25, resolution, 1, std::make_shared<RecVector>(&log, "p"),
                               std::make_shared<RecAngle>(&log, "w"), std::make_shared<RecColor>(&log, "c"));
        m.setTime(5).draw();
        EXPECT_EQ(log.of("p").size(), size_t(resolution));
    }
}

TEST(MeshCreatePlane, SpreadsAcrossTheViewAndFallsBackToX) {
    struct Case {
        const char* label;
        Vector3d view, p0, p1;
        Vector3d m;  // the expected spread direction
    };
    const double nan = std::nan("");
    // With the view along z and the segment along x, the spread is y, perpendicular to both. It
    // falls back to x when the segment is parallel to the view, has zero length, or contains NaN.
    // A 1e-300 segment still counts as having a direction.
    const Case cases[] = {
        {"across", {0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {"tiny segment", {0, 0, 1}, {0, 0, 0}, {1e-300, 0, 0}, {0, 1, 0}},
        {"parallel to the view", {0, 0, 1}, {0, 0, 0}, {0, 0, 3}, {1, 0, 0}},
        {"zero length", {0, 0, 1}, {2, 2, 2}, {2, 2, 2}, {1, 0, 0}},
        {"not a number", {0, 0, 1}, {0, 0, 0}, {nan, 0, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        VxColoredVertex v[4];
        // The colours are preset so the test can check that createPlane writes only positions and
        // leaves colours alone.
        for (auto& x : v) x.color = VxColor(1, 2, 3, 4);
        createPlane(c.view, c.p0, c.p1, 0.5, 0.25, v);
        // For a NaN end, only the first two vertices, at p0, are compared.
        const Vector3d q1 = std::isnan(c.p1.x) ? c.p0 : c.p1;
        // Vertices 0 and 1 lie at p0 minus and plus the spread × 0.5, and vertices 2 and 3 at the
        // far end with 0.25. Each width is the half-spread at its end.
        const Vector3d expect[4] = {c.p0 - c.m * 0.5, c.p0 + c.m * 0.5, q1 - c.m * 0.25, q1 + c.m * 0.25};
        for (int k = 0; k < (std::isnan(c.p1.x) ? 2 : 4); ++k) {
            EXPECT_NEAR(v[k].mesh.x, expect[k].x, 1e-6) << c.label << " " << k;
            EXPECT_NEAR(v[k].mesh.y, expect[k].y, 1e-6) << c.label << " " << k;
            EXPECT_NEAR(v[k].mesh.z, expect[k].z, 1e-6) << c.label << " " << k;
            EXPECT_EQ(v[k].color, VxColor(1, 2, 3, 4));
        }
    }
}

TEST(MeshTexturedPolyline, TwoPointsMakeOneQuadWithTextureCoordinates) {
    const Vector3d points[2] = {{0, 0, 0}, {2, 0, 0}};
    VxTexturedVertex v[64];
    // Each point gives two vertices, so two points give 4.
    ASSERT_EQ(buildTexturedPolyline(points, 2, 1.0, Vector3d(0, 0, 1), 0, v), 4u);
    // Width 1 offsets each point by ±1 across the segment. Texture u runs from 0 at the first
    // point to 1 at the last, and v is 0 on the minus side and 1 on the plus side.
    const float expect[4][4] = {{0, -1, 0, 0}, {0, 1, 0, 1}, {2, -1, 1, 0}, {2, 1, 1, 1}};  // x, y, u, v
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(v[k].mesh.x, expect[k][0]) << k;
        EXPECT_FLOAT_EQ(v[k].mesh.y, expect[k][1]) << k;
        EXPECT_FLOAT_EQ(v[k].texture.x, expect[k][2]) << k;
        EXPECT_FLOAT_EQ(v[k].texture.y, expect[k][3]) << k;
    }
}

TEST(MeshTexturedPolyline, CountsOutsideTwoToThirtyTwoDrawNothing) {
    Vector3d points[40];
    VxTexturedVertex v[64];
    // Counts 0, 1, 33 and 40 return 0. A count of 32 returns 64, two per point, which fills the
    // buffer exactly.
    for (size_t n : {0u, 1u, 33u, 40u}) EXPECT_EQ(buildTexturedPolyline(points, n, 1.0, Vector3d(0, 0, 1), 0, v), 0u);
    EXPECT_EQ(buildTexturedPolyline(points, 32, 1.0, Vector3d(0, 0, 1), 0, v), 64u);
    // A null point array returns 0 even when the count is valid.
    EXPECT_EQ(buildTexturedPolyline(nullptr, 4, 1.0, Vector3d(0, 0, 1), 0, v), 0u);
    // The drawing variant, given an out-of-range count, must simply return. No GL context exists
    // here.
    drawTexturedPolyline(points, 33, 1.0, VxMaterial(), 0);
}

TEST(MeshTexturedPolyline, JointsLieHalfwayBetweenSegmentEdges) {
    // A right angle: (0,0) -> (1,0) -> (1,1), seen from +z.
    const Vector3d points[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    VxTexturedVertex v[64];
    // Three points give six vertices: two per point, with the middle pair forming the joint.
    ASSERT_EQ(buildTexturedPolyline(points, 3, 0.5, Vector3d(0, 0, 1), 0, v), 6u);
    // First segment's far edge (1, -0.5), (1, 0.5); second's near edge
    // (1.5, 0), (0.5, 0): the joint takes the means.
    EXPECT_FLOAT_EQ(v[2].mesh.x, 1.25f);
    EXPECT_FLOAT_EQ(v[2].mesh.y, -0.25f);
    EXPECT_FLOAT_EQ(v[3].mesh.x, 0.75f);
    EXPECT_FLOAT_EQ(v[3].mesh.y, 0.25f);
    // The last point has no joint. It sits at the end of the second segment, offset by +0.5 in x,
    // giving (1.5, 1).
    EXPECT_FLOAT_EQ(v[4].mesh.x, 1.5f);
    EXPECT_FLOAT_EQ(v[4].mesh.y, 1.0f);
}

TEST(MeshTexturedPolyline, RingStartReadsOldestFirstForAnyCount) {
    // Three points (not a power of two) as a ring whose oldest is at 2.
    const Vector3d points[3] = {{10, 0, 0}, {20, 0, 0}, {0, 0, 0}};
    // The start index is taken modulo the count, so 5 acts as 2 with three points, and both runs
    // read points 2, 0, 1.
    for (size_t k0 : {2u, 5u}) {
        VxTexturedVertex v[64];
        ASSERT_EQ(buildTexturedPolyline(points, 3, 1.0, Vector3d(0, 0, 1), k0, v), 6u);
        EXPECT_FLOAT_EQ(v[0].mesh.x, 0.0f) << k0;   // points[2]
        EXPECT_FLOAT_EQ(v[2].mesh.x, 10.0f) << k0;  // points[0] (a straight joint)
        EXPECT_FLOAT_EQ(v[4].mesh.x, 20.0f) << k0;  // points[1]
    }
}

TEST(MeshStraightLine, AsksBothEndsInOrderAndColoursTheQuad) {
    CurveLog log;
    StraightLineMesh m(2, 10, 20);
    // Each end of the line has position, width and colour curves. The lambdas pin end 0 at the
    // origin and end 1 at (4, 0, 0).
    m.points[0] = {std::make_shared<RecVector>(&log, "q0", [](int, double) { return Vector3d(0, 0, 0); }),
                   std::make_shared<RecAngle>(&log, "w0", 0.5), std::make_shared<RecColor>(&log, "c0", VxColor(1, 1, 1, 1))};
    m.points[1] = {std::make_shared<RecVector>(&log, "q1", [](int, double) { return Vector3d(4, 0, 0); }),
                   std::make_shared<RecAngle>(&log, "w1", 1.0), std::make_shared<RecColor>(&log, "c1", VxColor(2, 2, 2, 2))};
    VxColoredVertex quad[4];
    // The log suffix is the band index, so "c01" means curve c0 asked for band 1.
    m.makeQuad(1, 0.25, Vector3d(0, 0, 1), quad);
    // Both colours are asked first, then the widths in reverse (w1 before w0), then the positions
    // q1 before q0. Any change to this order breaks the expected string.
    EXPECT_EQ(log.order(), "c01 c11 w11 w01 q11 q01 ");
    // Width 0.5 at the near end gives y = −0.5 at the origin. Width 1.0 at the far end gives y = 1
    // at x = 4.
    EXPECT_FLOAT_EQ(quad[0].mesh.y, -0.5f);
    EXPECT_FLOAT_EQ(quad[3].mesh.y, 1.0f);
    EXPECT_FLOAT_EQ(quad[3].mesh.x, 4.0f);
    // The inner vertices 1 and 2 carry the colours of end 0 and end 1 respectively.
    EXPECT_EQ(quad[1].color, VxColor(1, 1, 1, 1));
    EXPECT_EQ(quad[2].color, VxColor(2, 2, 2, 2));

    log.entries.clear();
    // At time 25, band 0 (start 0) is at u = 25/20 and is over, while band 1 (start 10) is at
    // 0.75. So only band 1 is drawn and q0 is asked once, with i = 1.
    EXPECT_FALSE(m.addTime(25));
    m.draw();  // band 0 at u 1.25 is over, band 1 at 0.75
    ASSERT_EQ(log.of("q0").size(), 1u);
    EXPECT_EQ(log.of("q0")[0].i, 1);
    EXPECT_TRUE(m.addTime(5));  // 30 = (2 - 1) * 10 + 20

    log.entries.clear();
    // getPosition asks q0 of band 0 at u = 0.5, even though the mesh's time is 30.
    EXPECT_DOUBLE_EQ(m.getPosition().length(), 0.0);
    ASSERT_EQ(log.of("q0").size(), 1u);
    EXPECT_EQ(log.of("q0")[0].i, 0);
    EXPECT_DOUBLE_EQ(log.of("q0")[0].t, 0.5);
    // The constructor sets the material to colour-only.
    EXPECT_EQ(m.material.attribute, uint32_t(VxMaterial::USE_COLOR));
}

TEST(MeshLayers, DefaultsDecoratorsAndPairs) {
    auto plain = std::make_shared<Counter>();
    // A renderer that overrides nothing reports the middle layer and the origin.
    EXPECT_EQ(plain->getLayer(), VxGLL_MIDDLE);
    EXPECT_DOUBLE_EQ(plain->getPosition().length(), 0.0);

    auto t = std::make_shared<ZRotationTransform>(plain);
    t->location = Vector3d(1, 2, 3);
    // MeshLayer replaces the layer but forwards the position from the transform's location.
    MeshLayer layer(t, VxGLL_ALPHA);
    EXPECT_EQ(layer.getLayer(), VxGLL_ALPHA);
    EXPECT_DOUBLE_EQ(layer.getPosition().y, 2.0);
    EXPECT_EQ(layer.getChild(), t);

    // MeshDecorator forwards both the child's layer and its position.
    MeshDecorator over(std::make_shared<Placed>());
    EXPECT_EQ(over.getLayer(), VxGLL_SCREEN);
    EXPECT_DOUBLE_EQ(over.getPosition().z, 9.0);
    EXPECT_EQ(NoRotationTransform(std::make_shared<Placed>()).getLayer(), VxGLL_SCREEN);
}

TEST(MeshPair, HoldsBothRenderersAndDrawsThemInOrder) {
    std::vector<int> order;
    auto a = std::make_shared<Counter>(&order, 0);
    auto b = std::make_shared<Counter>(&order, 1);
    auto t = std::make_shared<NoRotationTransform>(a);
    t->location = Vector3d(5, 0, 0);
    auto ml = std::make_shared<MeshLayer>(t, VxGLL_FRONT);
    // Ownership runs through two chains: pair → ml → t → a, and pair → b.
    auto pair = std::make_shared<MeshPair>(ml, b);
    std::weak_ptr<Counter> wa = a, wb = b;
    a.reset();
    b.reset();
    t.reset();
    ml.reset();
    // Once the local pointers are released, the pair's chain alone keeps a alive.
    ASSERT_FALSE(wa.expired());
    EXPECT_EQ(pair->getLayer(), VxGLL_FRONT);
    EXPECT_DOUBLE_EQ(pair->getPosition().x, 5.0);
    pair->draw();
    // The first renderer of the pair draws before the second.
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
    pair.reset();
    // The pair was the last owner, so resetting it frees both leaves.
    EXPECT_TRUE(wa.expired());
    EXPECT_TRUE(wb.expired());
}

TEST(MeshRotation, LookatTable) {
    struct Case {
        Vector3d d;
        double angle;
    };
    // Z, Y and Billboard rotations must agree on every row. The angle depends only on direction,
    // so (1.5, 0) acts as (1, 0). Both +y and −y give 0, so opposite directions share an angle.
    // For example, (0.5, √3/2) gives π/3 − π/2 = −π/6.
    const Case sideways[] = {
        {{0, -1, 0}, 0.0}, {{0, 1, 0}, 0.0}, {{1, 0, 0}, -PI / 2}, {{-1, 0, 0}, PI / 2}, {{1.5, 0, 0}, -PI / 2},
        {{-2, 0, 0}, PI / 2}, {{0.5, 0.8660254037844386, 0}, PI / 3 - PI / 2},
    };
    for (const Case& c : sideways) {
        // Fresh objects are built for each row, so a result cannot depend on an earlier lookat.
        ZRotation z(9);
        YRotation y(9);
        BillboardRotation b(9);
        z.lookat(c.d);
        y.lookat(c.d);
        b.lookat(c.d);
        EXPECT_NEAR(z.angle, c.angle, 1e-12) << c.d.x << " " << c.d.y;
        EXPECT_NEAR(y.angle, c.angle, 1e-12) << c.d.x << " " << c.d.y;
        EXPECT_NEAR(b.angle, c.angle, 1e-12) << c.d.x << " " << c.d.y;
    }
    // XRotation takes the elevation: +z gives π/2, a horizontal direction gives 0, and 45° up
    // gives π/4.
    const Case elevation[] = {{{0, 0, 1}, PI / 2}, {{1, 0, 0}, 0.0}, {{0, 0, -1}, -PI / 2}, {{0, 0.7071067811865476, 0.7071067811865476}, PI / 4}};
    for (const Case& c : elevation) {
        XRotation x(9);
        x.lookat(c.d);
        EXPECT_NEAR(x.angle, c.angle, 1e-12) << c.d.x << " " << c.d.z;
    }
}

TEST(MeshRotation, QuaternionAngleAndLookat) {
    QuaternionRotation q;
    q.rotation = Quaternion(1, 2, 3, 4);
    // setAngle rebuilds the whole quaternion and discards (1, 2, 3, 4). Angle 0 gives the
    // identity.
    q.setAngle(0.0);
    EXPECT_EQ(q.rotation.x, 0.0f);
    EXPECT_EQ(q.rotation.y, 0.0f);
    EXPECT_EQ(q.rotation.z, 0.0f);
    EXPECT_EQ(q.rotation.w, 1.0f);
    // π gives z = sin(π/2) = 1 and w = cos(π/2) = 0, a half-angle turn about z.
    q.setAngle(PI);
    EXPECT_NEAR(q.rotation.z, 1.0f, 1e-7);
    EXPECT_NEAR(q.rotation.w, 0.0f, 1e-7);

    // lookat must turn +y onto d. The cases include directions off the xy plane and (0.01,
    // −0.99995), nearly opposite +y.
    for (const Vector3d d : {Vector3d(1, 0, 0), Vector3d(0, 0, 1), Vector3d(0, -1, 0), Vector3d(0.6, 0.0, -0.8),
                             Vector3d(0.01, -0.99995, 0)}) {
        q.lookat(d);
        const Vector4 turned = q.rotation * Vector4(0.0f, 1.0f, 0.0f);
        EXPECT_NEAR(turned.x, d.x, 1e-4) << d.x << " " << d.y << " " << d.z;
        EXPECT_NEAR(turned.y, d.y, 1e-4) << d.x << " " << d.y << " " << d.z;
        EXPECT_NEAR(turned.z, d.z, 1e-4) << d.x << " " << d.y << " " << d.z;
    }
}

TEST(MeshRotation, QuaternionMatrixMatchesTheAffineMatrix) {
    // Not normalised on purpose: the formula uses q as stored.
    const Quaternion q(0.3f, -0.5f, 0.7f, 1.2f);
    const Vector3d l(1, -2, 3), s(2, 0.5, -1.5);
    float m[16];
    // m is column-major: m[4c + r] holds row r, column c of the affine matrix. The translation
    // sits in m[12..14] and the bottom row is 0 0 0 1.
    QuaternionRotation::makeMatrix(q, l, s, m);
    const Matrix a(Vector3(float(l.x), float(l.y), float(l.z)), q, Vector3(float(s.x), float(s.y), float(s.z)));
    const Vector4* rows[3] = {&a.r0, &a.r1, &a.r2};
    for (int r = 0; r < 3; ++r) {
        EXPECT_FLOAT_EQ(m[0 + r], rows[r]->x) << r;
        EXPECT_FLOAT_EQ(m[4 + r], rows[r]->y) << r;
        EXPECT_FLOAT_EQ(m[8 + r], rows[r]->z) << r;
        EXPECT_FLOAT_EQ(m[12 + r], rows[r]->w) << r;
    }
    EXPECT_EQ(m[3], 0.0f);
    EXPECT_EQ(m[7], 0.0f);
    EXPECT_EQ(m[11], 0.0f);
    EXPECT_EQ(m[15], 1.0f);
}

TEST(MeshTransforms, AnglesAndTheirRanges) {
    auto c = std::make_shared<Counter>();
    BillboardTransform b(c);
    ZRotationTransform z(c);
    XRotationTransform x(c);
    YRotationTransform y(c);
    for (MeshTransform* t : {static_cast<MeshTransform*>(&b), static_cast<MeshTransform*>(&z),
                             static_cast<MeshTransform*>(&x), static_cast<MeshTransform*>(&y)})
        t->rotation->setAngle(7.0);
    // Billboard keeps 7 as given. The other three wrap it by 2π, to 7 − 2π ≈ 0.717, and their
    // getAngle result is called with () to read the value.
    EXPECT_DOUBLE_EQ(b.getAngle(), 7.0);
    EXPECT_NEAR(z.getAngle()(), 7.0 - 2 * PI, 1e-12);
    EXPECT_NEAR(x.getAngle()(), 7.0 - 2 * PI, 1e-12);
    EXPECT_NEAR(y.getAngle()(), 7.0 - 2 * PI, 1e-12);
    z.rotation = std::make_shared<NoRotation>();
    // Once z's rotation is swapped for NoRotation, getAngle throws logic_error.
    EXPECT_THROW(z.getAngle(), std::logic_error);

    QuaternionRotationTransform q(c);
    // qr is a member of the transform. setAngle(1) gives z = sin(1/2).
    q.qr.setAngle(1.0);
    // Resetting the rotation pointer leaves the qr member itself intact and usable.
    q.rotation.reset();  // qr stays usable
    EXPECT_NEAR(q.qr.rotation.z, std::sin(0.5), 1e-7);
}

TEST(MeshTransforms, ThrowingChildPropagates) {
    struct Thrower : BasicMeshRenderer {
        void draw() const override { throw std::runtime_error("child failed"); }
    };
    ZRotationTransform t(std::make_shared<Thrower>());
    // The transform's draw does not catch exceptions from its child.
    EXPECT_THROW(t.draw(), std::runtime_error);
}

TEST(MeshCursor, TrailDotCounts) {
    struct Case {
        double length, phase;
        std::vector<double> dots;
    };
    // The rows fit floor(length / 0.5) dots at distances (k + phase) × 0.5. Length 2 with phase
    // 0.5 gives 0.25, 0.75, 1.25 and 1.75. Length 0.4 gives none, and 0.5 gives one dot at 0. NaN
    // and infinite lengths give none.
    const Case cases[] = {
        {0.4, 0.0, {}},
        {0.5, 0.0, {0.0}},
        {2.0, 0.0, {0.0, 0.5, 1.0, 1.5}},
        {2.0, 0.5, {0.25, 0.75, 1.25, 1.75}},
        {2.0, 0.999, {0.4995, 0.9995, 1.4995, 1.9995}},
        {std::nan(""), 0.0, {}},
        {std::numeric_limits<double>::infinity(), 0.0, {}},
    };
    for (const Case& c : cases) {
        double d[Cursor::MAX_TRAIL_DOTS];
        // The two ends differ only by length in y, so each dot's value is its distance along the
        // segment.
        const int n = Cursor::trailDots(Vector3d(1, 1, 1), Vector3d(1, 1 + c.length, 1), c.phase, d, Cursor::MAX_TRAIL_DOTS);
        ASSERT_EQ(n, int(c.dots.size())) << c.length << " at " << c.phase;
        for (int k = 0; k < n; ++k) EXPECT_NEAR(d[k], c.dots[k], 1e-9);
    }
}

TEST(MeshCursor, FarAimPointDrawsABoundedTrail) {
    double d[Cursor::MAX_TRAIL_DOTS];
    // A length of 1e12 would give 2e12 dots, so the count is capped at MAX_TRAIL_DOTS.
    EXPECT_EQ(Cursor::trailDots(Vector3d(0, 0, 0), Vector3d(1e12, 0, 0), 0.0, d, Cursor::MAX_TRAIL_DOTS),
              Cursor::MAX_TRAIL_DOTS);
    EXPECT_EQ(Cursor::trailDots(Vector3d(0, 0, 0), Vector3d(1e300, 1e300, 0), 0.0, d, Cursor::MAX_TRAIL_DOTS),
              0);  // the length overflows to infinity
    // The last argument caps the count too: length 3 would give 6 dots but returns 2.
    EXPECT_EQ(Cursor::trailDots(Vector3d(0, 0, 0), Vector3d(3, 0, 0), 0.0, d, 2), 2);

    auto marker = std::make_shared<Counter>();
    Cursor c(marker);
    c.setOwnerPosition(Vector3d(0, 0, 0));
    c.setInputPosition(Vector3d(0, 1e9, 0));
    c.drawAtPhase(0.0);
    // The marker is drawn once, plus once per capped dot.
    EXPECT_EQ(marker->draws, 1 + Cursor::MAX_TRAIL_DOTS);
}

TEST(MeshCursor, PhaseLayersAndMarkerCounts) {
    // The rows fit phase = (x mod 2048) / 2048. For example, 2560 gives 512 / 2048 = 0.25.
    EXPECT_DOUBLE_EQ(Cursor::phaseOf(1024), 0.5);
    EXPECT_DOUBLE_EQ(Cursor::phaseOf(2048), 0.0);
    EXPECT_DOUBLE_EQ(Cursor::phaseOf(2048 + 512), 0.25);

    auto marker = std::make_shared<Counter>();
    Cursor c(marker);
    EXPECT_EQ(c.getLayer(), VxGLL_FRONT);
    c.setOwnerPosition(Vector3d(0, 0, 0));
    c.setInputPosition(Vector3d(2, 0, 0));
    // The cursor's position is the input position, not the owner's.
    EXPECT_DOUBLE_EQ(c.getPosition().x, 2.0);
    c.drawAtPhase(0.0);
    // Length 2 gives floor(2 / 0.5) = 4 dots, as in TrailDotCounts.
    EXPECT_EQ(marker->draws, 5);  // the marker and four dots

    marker->draws = 0;
    c.layer = VxGLL_SCREEN;
    EXPECT_EQ(c.getLayer(), VxGLL_SCREEN);
    c.drawAtPhase(0.0);
    // On the screen layer only the marker is drawn.
    EXPECT_EQ(marker->draws, 1);  // no trail on the screen
}

// Trails over a one-bone armature (animation 0 of 30 frames).
class MeshTrail : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string bytes = writeArmature(makeArmature(1, {30}));
        armature = std::make_shared<VxArmatureInstance>(std::make_shared<VxFileData>(static_cast<const void*>(bytes.data()), bytes.size()));
    }
    // The period holds the sampling count, animation 0 (BadSources shows that 1 is refused) and
    // the begin and length in frames. edge1 lies one unit along the bone's y.
    SwordTrajectoryMesh::Source source(int sampling, double begin, double length, const VxMaterial& m) {
        SwordTrajectoryMesh::Source s;
        s.location.armature = armature;
        s.location.edge0 = Vector3d(0, 0, 0);
        s.location.edge1 = Vector3d(0, 1, 0);
        s.location.indexOfBone = 0;
        s.period = {sampling, 0, {begin, length}};
        s.material = m;
        // The transform has a null child. It only supplies the trail's position: VisibleRunAndEnds
        // reads y = 5.
        s.transform = std::make_shared<NoRotationTransform>(nullptr);
        s.transform->location = Vector3d(4, 5, 6);
        s.color = VxColor(10, 20, 30, 200);
        return s;
    }
    // blended returns a material with the given blend mode and attribute, colour-only unless told
    // otherwise.
    static VxMaterial blended(VxMaterial::BlendMode mode, unsigned attribute = VxMaterial::USE_COLOR) {
        VxMaterial m(attribute);
        m.blendMode = mode;
        return m;
    }
    VxArmature armature;
};

TEST_F(MeshTrail, FadeTable) {
    // Nine samples, one every 2 frames from 0 to 16.
    struct Case {
        double t;
        int begin, length;
        std::vector<std::pair<int, int>> shade;  // pair, f
    };
    // The rows fit an 8-frame window ending at t. The samples inside it form the run (begin,
    // length), and each has f = 255 × (frame − (t − 8)) / 8, truncated. At t = 8.5, pair 1 (frame
    // 2) gets 255 × 1.5 / 8 = 47.8, which becomes 47. At t = 100 the run is empty and begin is 9,
    // the count.
    const Case cases[] = {
        {8.0, 0, 5, {{0, 0}, {1, 63}, {2, 127}, {3, 191}, {4, 255}}},
        {8.5, 1, 4, {{1, 47}, {4, 239}}},
        {16.0, 4, 5, {{4, 0}, {8, 255}}},
        {-1.0, 0, 0, {}},
        {100.0, 9, 0, {}},
    };
    for (auto mode : {VxMaterial::MIX, VxMaterial::ADD}) {
        for (const Case& c : cases) {
            SwordTrajectoryMesh trail(source(9, 0, 16, blended(mode)));
            trail.setTime(c.t);
            EXPECT_EQ(trail.getIndex().begin, c.begin) << c.t;
            EXPECT_EQ(trail.getIndex().length, c.length) << c.t;
            for (const auto& s : c.shade) {
                const auto& p = trail.vertexPairs[size_t(s.first)];
                // MIX writes f into alpha and keeps the source rgb. ADD writes f into rgb and
                // keeps the source alpha, 200.
                const VxColor expect = mode == VxMaterial::MIX ? VxColor(10, 20, 30, uint8_t(s.second))
                                                               : VxColor(uint8_t(s.second), uint8_t(s.second),
                                                                         uint8_t(s.second), 200);
                EXPECT_EQ(p.v0.color, expect) << "t " << c.t << " pair " << s.first;
                EXPECT_EQ(p.v1.color, expect) << "t " << c.t << " pair " << s.first;
            }
        }
    }
}

TEST_F(MeshTrail, VisibleRunAndEnds) {
    SwordTrajectoryMesh trail(source(9, 0, 16, blended(VxMaterial::MIX)));
    // countVertices reports one per sample pair, so 9 here.
    EXPECT_EQ(trail.countVertices(), 9);
    EXPECT_EQ(trail.getLayer(), VxGLL_ALPHA);
    EXPECT_DOUBLE_EQ(trail.getPosition().y, 5.0);
    int n = -1;
    trail.setTime(8.0);
    const VxColoredVertex* v = trail.getVertices(n);
    // n counts vertices, two per pair, so 5 pairs give 10. The pointer is the first pair's v0, so
    // the pairs must be laid out contiguously.
    EXPECT_EQ(n, 10);
    EXPECT_EQ(v, &trail.vertexPairs[0].v0);
    // A colour-only material has no textured vertices.
    EXPECT_EQ(trail.getTexturedVertices(n), nullptr);
    EXPECT_FALSE(trail.ends());
    trail.setTime(2.0);  // only pairs 0 and 1
    EXPECT_NE(trail.getVertices(n), nullptr);
    trail.setTime(0.0);  // pair 0 alone
    // A single pair cannot form a strip, so the pointer is null, though n still reports 2.
    EXPECT_EQ(trail.getVertices(n), nullptr);
    EXPECT_EQ(n, 2);
    // At 21.9 the run holds pairs 7 and 8, at frames 14 and 16.
    trail.setTime(21.9);  // pair 7 still visible
    EXPECT_FALSE(trail.ends());
    // At 22.5 only pair 8 remains in the run.
    trail.setTime(22.5);  // the run starts at the last pair
    EXPECT_TRUE(trail.ends());
    trail.setTime(24.5);  // nothing left
    EXPECT_TRUE(trail.ends());
    // draw with an empty run must not fail.
    trail.draw();
}

TEST_F(MeshTrail, SamplesFollowTheBone) {
    // Three samples over a length of 10 fall at frames 0, 5 and 10, so sample i sits at frame 5i.
    SwordTrajectoryMesh trail(source(3, 0, 10, blended(VxMaterial::MIX)));
    VxCurrentPose pose(armature);
    VxBoneMatrices m(1);
    for (int i = 0; i < 3; ++i) {
        pose.update(armature, 0, 5.0 * i);
        m.set(armature, pose.get());
        // The bone's matrix at frame 5i, applied to edge1 (0, 1, 0), gives the position the trail
        // must have stored.
        const Vector3 e1 = m.get()[0] * Vector3(0, 1, 0);
        const Vector3d got = trail.getMeshCoordOf(i, 1);
        EXPECT_FLOAT_EQ(float(got.x), e1.x) << i;
        EXPECT_FLOAT_EQ(float(got.y), e1.y) << i;
        // Before any setTime, every pair carries the source colour unchanged.
        EXPECT_EQ(trail.vertexPairs[size_t(i)].v0.color, VxColor(10, 20, 30, 200));
    }
    // The index must be in [0, sampling), and the edge must be 0 or 1.
    EXPECT_THROW(trail.getMeshCoordOf(3, 0), std::out_of_range);
    EXPECT_THROW(trail.getMeshCoordOf(0, 2), std::out_of_range);
    EXPECT_THROW(trail.getMeshCoordOf(-1, 0), std::out_of_range);
}

TEST_F(MeshTrail, TexturedPairsCarryCoordinates) {
    SwordTrajectoryMesh trail(source(3, 0, 10, blended(VxMaterial::ADD, VxMaterial::USE_TEXTURE)));
    // A textured material fills only the textured pairs.
    ASSERT_TRUE(trail.vertexPairs.empty());
    ASSERT_EQ(trail.texturedVertexPairs.size(), 3u);
    // texture.x is index / (count − 1), so 1/2 for pair 1.
    EXPECT_FLOAT_EQ(trail.texturedVertexPairs[1].v0.texture.x, 0.5f);
    EXPECT_FLOAT_EQ(trail.texturedVertexPairs[1].v1.texture.y, 1.0f);
    // Before setTime, the textured pairs hold a default colour.
    EXPECT_EQ(trail.texturedVertexPairs[2].v1.color, VxColor());
    trail.setTime(8.0);  // pairs 0 (f = 0) and 1 (f = 159); pair 2 still to come
    int n = 0;
    EXPECT_EQ(trail.getTexturedVertices(n), &trail.texturedVertexPairs[0].v0);
    EXPECT_EQ(n, 4);
    // Textured ADD pairs get rgb = f and alpha 255, not the source's 200. A pair ahead of t, such
    // as pair 2, shows full white.
    EXPECT_EQ(trail.texturedVertexPairs[0].v0.color, VxColor(0, 0, 0, 255));
    EXPECT_EQ(trail.texturedVertexPairs[1].v1.color, VxColor(159, 159, 159, 255));
    EXPECT_EQ(trail.texturedVertexPairs[2].v0.color, VxColor(255, 255, 255, 255));
}

TEST_F(MeshTrail, OneSampleHasNoNaNAndNeverShows) {
    for (double length : {16.0, 0.0}) {
        // A single sample sits at frame 3.
        SwordTrajectoryMesh trail(source(1, 3, length, blended(VxMaterial::MIX, VxMaterial::USE_TEXTURE)));
        const auto& p = trail.texturedVertexPairs.at(0);
        for (const auto* v : {&p.v0, &p.v1}) {
            EXPECT_TRUE(std::isfinite(v->mesh.x) && std::isfinite(v->mesh.y) && std::isfinite(v->mesh.z));
            // With a single sample, texture.x is 0 rather than a 0 / 0 result.
            EXPECT_FLOAT_EQ(v->texture.x, 0.0f);
        }
        for (double t : {0.0, 3.0, 7.0, 11.0, 12.0}) {
            trail.setTime(t);
            int n = 0;
            EXPECT_EQ(trail.getTexturedVertices(n), nullptr) << t;
            // One pair never forms a strip, so the run holds at most one pair.
            EXPECT_LE(trail.getIndex().length, 1);
        }
        trail.setTime(3.0);
        EXPECT_EQ(trail.getIndex().length, 1);
        // At t = 3 the sample's age is 0, so it is in the run with alpha 255.
        EXPECT_EQ(p.v0.color.a, 255);
        trail.draw();
    }
}

TEST_F(MeshTrail, ZeroLengthSharesOneTime) {
    SwordTrajectoryMesh trail(source(4, 5, 0, blended(VxMaterial::MIX)));
    // All four samples sit at frame 5. At t = 9, f = 255 × (5 − 1) / 8 = 127.5, which becomes 127.
    trail.setTime(9.0);  // a = 0.5 for every pair
    EXPECT_EQ(trail.getIndex().begin, 0);
    EXPECT_EQ(trail.getIndex().length, 4);
    for (const auto& p : trail.vertexPairs) EXPECT_EQ(p.v1.color.a, 127);
}

TEST_F(MeshTrail, BadSources) {
    // A negative sampling count, or one above MAX_SAMPLING, throws length_error.
    EXPECT_THROW(SwordTrajectoryMesh(source(-1, 0, 10, VxMaterial())), std::length_error);
    EXPECT_THROW(SwordTrajectoryMesh(source(SwordTrajectoryMesh::MAX_SAMPLING + 1, 0, 10, VxMaterial())),
                 std::length_error);
    auto s = source(3, 0, 10, VxMaterial());
    // The armature has one bone, so only index 0 is valid.
    s.location.indexOfBone = 1;
    EXPECT_THROW(SwordTrajectoryMesh{s}, std::out_of_range);
    s.location.indexOfBone = -1;
    EXPECT_THROW(SwordTrajectoryMesh{s}, std::out_of_range);
    s = source(3, 0, 10, VxMaterial());
    // Only animation 0 exists.
    s.period.animation = 1;
    EXPECT_THROW(SwordTrajectoryMesh{s}, std::out_of_range);
    // The animation is still 1 here, yet the null armature throws invalid_argument, so the
    // armature is checked before the animation.
    s.location.armature.reset();
    EXPECT_THROW(SwordTrajectoryMesh{s}, std::invalid_argument);

    // A sampling count of 0 is accepted: there are no pairs, the trail ends at once, it has no
    // vertices, and draw does nothing.
    SwordTrajectoryMesh empty(source(0, 0, 10, VxMaterial()));
    EXPECT_EQ(empty.countVertices(), 0);
    empty.setTime(5.0);
    EXPECT_TRUE(empty.ends());
    int n = 0;
    EXPECT_EQ(empty.getVertices(n), nullptr);
    empty.draw();
}
