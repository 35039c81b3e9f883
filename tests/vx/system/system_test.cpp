/*
 * Unit tests for the render lists, the frame clock, the camera and the pause overlay's layout, run
 * without a window. Recorder renderers append their names to a log when drawn, so a layer's draw
 * order can be compared with the expected order: larger keys first, equal keys in push order. The
 * pool-size checks follow how list nodes are handed out by push and given back by clear. FakeTicks
 * stands in for the real clock, so VxFrameClock's pacing can be traced in whole milliseconds. The
 * camera tests rely on two VxCamera handles sharing one state, so each test begins from the state
 * the previous one left.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include "vx/system/camera.hpp"
#include "vx/system/frame_clock.hpp"
#include "vx/system/pause_overlay.hpp"
#include "vx/system/render_list.hpp"

namespace {

// Each draw appends this renderer's name to the shared log. The test owns the renderer through a
// shared_ptr, and the lists only refer to it.
struct Recorder : VxRenderer {
    Recorder(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
    void draw() const override { log->push_back(name); }
    std::vector<std::string>* log;
    std::string name;
};

}  // namespace

TEST(RenderLists, LayersSortLargerKeysFirstAndTiesInPushOrder) {
    std::vector<std::string> log;
    VxRenderLists lists;
    auto a = std::make_shared<Recorder>(&log, "0.5");
    auto b = std::make_shared<Recorder>(&log, "0.2");
    auto c = std::make_shared<Recorder>(&log, "0.9");
    lists.push(VxGLL_SCREEN, 0.5, a);
    lists.push(VxGLL_SCREEN, 0.2, b);
    lists.push(VxGLL_SCREEN, 0.9, c);
    lists.draw(VxGLL_SCREEN);
    // Keys 0.9, 0.5 and 0.2 were pushed as 0.5, 0.2, 0.9; drawing goes from the largest key to the
    // smallest, whatever the push order.
    EXPECT_EQ(log, (std::vector<std::string>{"0.9", "0.5", "0.2"}));

    // Equal keys keep push order, for any list length (odd and even splits).
    for (int n : {1, 2, 3, 4, 7, 16}) {
        log.clear();
        std::vector<std::shared_ptr<Recorder>> rs;
        for (int i = 0; i < n; ++i) {
            rs.push_back(std::make_shared<Recorder>(&log, std::to_string(i)));
            lists.push(VxGLL_MIDDLE, 1.0, rs.back());
        }
        lists.draw(VxGLL_MIDDLE);
        ASSERT_EQ(int(log.size()), n);
        for (int i = 0; i < n; ++i) EXPECT_EQ(log[size_t(i)], std::to_string(i)) << n;
        // Empties the lists between lengths so each length is checked on its own.
        lists.clear();
    }
}

namespace {

// Seven renderers of keys 1, 3, 1, 2, 3, 1, 2 pushed onto the layer, named
// by key and push ("1a", "3b", ...); kept alive in `rs`.
void pushMixedKeys(VxRenderLists& lists, int layer, std::vector<std::string>* log,
                   std::vector<std::shared_ptr<Recorder>>& rs) {
    const double keys[] = {1, 3, 1, 2, 3, 1, 2};
    for (size_t i = 0; i < 7; ++i) {
        // std::to_string of a whole double starts with its digit ("1.000000"), so the name is that
        // digit plus the push's letter: key 1 at push 0 gives "1a", key 3 at push 1 gives "3b".
        rs.push_back(std::make_shared<Recorder>(log, std::to_string(keys[i]).substr(0, 1) +
                                                         char('a' + i)));
        lists.push(layer, keys[i], rs.back());
    }
}

}  // namespace

TEST(RenderLists, MixedKeysAreStable) {
    std::vector<std::string> log;
    VxRenderLists lists;
    std::vector<std::shared_ptr<Recorder>> rs;
    pushMixedKeys(lists, VxGLL_ALPHA, &log, rs);
    lists.draw(VxGLL_ALPHA);
    // The keys 3 were pushed as b and e, the keys 2 as d and g, and the keys 1 as a, c and f; each
    // group keeps its push order.
    EXPECT_EQ(log, (std::vector<std::string>{"3b", "3e", "2d", "2g", "1a", "1c", "1f"}));
}

// The pause draws the last frame's lists once more: the same order, ties
// too; a push after a draw joins in push order.
TEST(RenderLists, DrawingAgainKeepsTheOrder) {
    std::vector<std::string> log;
    VxRenderLists lists;
    std::vector<std::shared_ptr<Recorder>> rs;
    pushMixedKeys(lists, VxGLL_SCREEN, &log, rs);
    const std::vector<std::string> order = {"3b", "3e", "2d", "2g", "1a", "1c", "1f"};
    for (int pass = 0; pass < 3; ++pass) {
        log.clear();
        lists.draw(VxGLL_SCREEN);
        EXPECT_EQ(log, order) << "draw " << pass;
    }
    auto h = std::make_shared<Recorder>(&log, "2h");
    // A key of 2 pushed after the draws goes behind the earlier 2s ("2d", "2g") and ahead of every
    // 1.
    lists.push(VxGLL_SCREEN, 2, h);
    log.clear();
    lists.draw(VxGLL_SCREEN);
    EXPECT_EQ(log, (std::vector<std::string>{"3b", "3e", "2d", "2g", "2h", "1a", "1c", "1f"}));
}

TEST(RenderLists, ReleasedRendererIsSkippedAndNodesAreReused) {
    std::vector<std::string> log;
    VxRenderLists lists;
    auto a = std::make_shared<Recorder>(&log, "a");
    auto b = std::make_shared<Recorder>(&log, "b");
    lists.push(VxGLL_FRONT, 1.0, a);
    lists.push(VxGLL_FRONT, 2.0, b);
    // The three FRONT pushes take one node each. The pushes onto layer 7 and layer -1 must neither
    // draw nor fail.
    lists.push(VxGLL_FRONT, 3.0, a);  // twice is drawn twice
    lists.push(7, 0.0, a);            // no such layer
    lists.push(-1, 0.0, a);
    b.reset();
    // Draws "a" for key 3.0 and "a" for key 1.0; b's node stays, but b was released, so it is
    // skipped.
    lists.draw(VxGLL_FRONT);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a"}));
    const size_t freeAfterPush = lists.poolSize();
    lists.clear();
    const size_t capacity = lists.poolSize();
    // clear gives back only the three FRONT nodes, so the pushes onto layers 7 and -1 took no node
    // from the pool.
    EXPECT_EQ(capacity, freeAfterPush + 3);
    // Later frames reuse the nodes: the pool does not grow.
    for (int frame = 0; frame < 3; ++frame) {
        // Pushing exactly as many entries as there are free nodes must empty the pool without
        // allocating more.
        for (size_t i = 0; i < capacity; ++i) lists.push(VxGLL_SCREEN, 0.0, a);
        EXPECT_EQ(lists.poolSize(), 0u);
        lists.clear();
        EXPECT_EQ(lists.poolSize(), capacity);
    }
    lists.push(VxGLL_SCREEN, 0.0, a);
    EXPECT_EQ(lists.poolSize(), capacity - 1);
    EXPECT_EQ(a.use_count(), 1);  // the lists hold weak references only
}

// With f = (0,1,0) and p = (3,4,5), the screen layers key on p.z (5). FRONT and MIDDLE use -4 and
// ALPHA uses 4, which is p's distance along f. Because larger keys draw first, ALPHA goes from far
// to near, and FRONT and MIDDLE from near to far.
TEST(RenderLists, SortKeysByLayer) {
    Vector3d f(0, 1, 0), p(3, 4, 5);
    EXPECT_EQ(VxRenderLists::sortKey(VxGLL_SCREEN, f, p), 5);
    EXPECT_EQ(VxRenderLists::sortKey(VxGLL_SCREEN_ALPHA, f, p), 5);
    EXPECT_EQ(VxRenderLists::sortKey(VxGLL_FRONT, f, p), -4);
    EXPECT_EQ(VxRenderLists::sortKey(VxGLL_MIDDLE, f, p), -4);
    EXPECT_EQ(VxRenderLists::sortKey(VxGLL_ALPHA, f, p), 4);
}

namespace {

// A clock that moves only when told: frames "work" for a set time, and
// delay() advances it.
struct FakeTicks : VxTickSource {
    uint32_t now = 1000;
    // Every delay() request, in order, so a test can check how long each frame was padded.
    std::vector<uint32_t> delays;
    uint32_t getTicks() override { return now; }
    void delay(uint32_t ms) override {
        delays.push_back(ms);
        now += ms;
    }
};

}  // namespace

TEST(FrameClock, StepTableForFrameLengths) {
    struct Case {
        const char* name;
        std::vector<uint32_t> work;  // milliseconds each frame takes before pacing
        std::vector<double> steps;
        int32_t oddAfter;
    } cases[] = {
        {"20 ms frames", {20, 20, 20, 20, 20, 20}, {0.5, 0.5, 0.5, 0.5, 1.0, 0.5}, 10},
        {"5-second frame", {5000}, {1.0}, 0},
        {"33 ms then 34 ms", {33, 34}, {0.5, 1.0}, 51},
        // At the 15 ms floor the remainder runs down 5 a frame until it is
        // cut from -50 to 0.
        {"15 ms floor", std::vector<uint32_t>(10, 0), std::vector<double>(10, 0.5), 0},
    };
    for (const Case& c : cases) {
        FakeTicks t;
        VxFrameClock clock;
        // Starting previousTime at the fake clock's time makes the first frame's length equal its
        // work time.
        clock.previousTime = t.now;
        int swaps = 0;
        std::vector<double> got;
        // Each frame first moves the clock by its work time. pace then pads the frame, calls the
        // swap and sets deltaTime.
        for (uint32_t w : c.work) {
            t.now += w;
            clock.pace(t, [&] { ++swaps; });
            got.push_back(clock.deltaTime);
        }
        EXPECT_EQ(got, c.steps) << c.name;
        EXPECT_EQ(clock.oddTime, c.oddAfter) << c.name;
        // One swap per frame, and after pacing previousTime matches the clock, padding included.
        EXPECT_EQ(swaps, int(c.work.size())) << c.name;
        EXPECT_EQ(clock.previousTime, t.now) << c.name;
    }
}

TEST(FrameClock, PadsShortFramesTo15Milliseconds) {
    FakeTicks t;
    VxFrameClock clock;
    clock.previousTime = t.now;
    // Frames of 0 and 14 ms are padded by 15 and 1 ms to reach 15. The 15 ms and 40 ms frames need
    // no padding, so only two delays are recorded.
    for (uint32_t w : {0u, 14u, 15u, 40u}) {
        t.now += w;
        clock.pace(t, [] {});
    }
    EXPECT_EQ(t.delays, (std::vector<uint32_t>{15, 1}));
}

// C++ integer % truncates toward zero, so -73 % 50 is -23, not 27. The remainder keeps its sign.
TEST(FrameClock, RemainderCutBackTruncatesTowardZero) {
    VxFrameClock c;
    c.oddTime = -23;   // + 0 ms: -73 -> mod 50 = -23
    c.previousTime = 0;
    c.step(0);
    EXPECT_EQ(c.oddTime, -23);
    EXPECT_EQ(c.deltaTime, 0.5);
    c.oddTime = 0;
    c.step(0);  // -50 -> 0
    EXPECT_EQ(c.oddTime, 0);
}

// ---------------------------------------------------------------------------

namespace {

void expectNear(const Vector3d& a, const Vector3d& b, const char* what, double eps = 1e-5) {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

}  // namespace

TEST(Camera, FreshStateAndPerspective) {
    VxCamera cam;
    // A fresh state (no other handle lives in this test).
    expectNear(cam.getForward(), Vector3d(0, 0.70711, -0.70711), "forward");
    expectNear(cam.getPosition(), Vector3d(0, -10, 10), "position");
    EXPECT_DOUBLE_EQ(cam.getAspect(), 16.0 / 9.0);
    EXPECT_DOUBLE_EQ(cam.getTanFov(), 0.39269908169872414);
    // Planes from the slope pi/8 and aspect 16/9.
    double s = 0.39269908169872414 * 16.0 / 9.0;
    double k = 1.0 / std::sqrt(1 + s * s);
    expectNear(cam.getPlanes().l, Vector3d(-k, 0, s * k), "left plane", 1e-12);

    VxCamera other;
    // Both handles point at one shared state, so a change made through either is seen by the
    // other.
    EXPECT_EQ(other.getImpl(), cam.getImpl());

    // A fov a hair above 45 reads back as exactly 45 and keeps the slope pi/8. Any change of
    // aspect must rebuild the side planes.
    cam.setPerspective(45.0004, 2.0, 3, 4);
    EXPECT_DOUBLE_EQ(cam.getFov(), 45.0);
    EXPECT_DOUBLE_EQ(cam.getTanFov(), 0.39269908169872414);
    EXPECT_DOUBLE_EQ(cam.getAspect(), 2.0);
    EXPECT_DOUBLE_EQ(cam.getNear(), 3.0);
    double g = 0.39269908169872414, m = 1.0 / std::sqrt(1 + g * g);
    s = g * 2.0;
    k = 1.0 / std::sqrt(1 + s * s);
    expectNear(cam.getPlanes().r, Vector3d(k, 0, s * k), "aspect change recomputes", 1e-12);
    // The top plane depends only on the vertical slope g, so the change of aspect leaves it (0, m,
    // g·m).
    expectNear(cam.getPlanes().t, Vector3d(0, m, g * m), "top plane", 1e-12);

    cam.setPerspective(60, 1, 1, 10);
    // At 60 degrees the slope is pi/6; the bottom plane is normalized by sqrt(1 + (pi/6)²).
    EXPECT_NEAR(cam.getTanFov(), 0.5235987755982988, 1e-15);
    expectNear(cam.getPlanes().b, Vector3d(0, -1 / std::sqrt(1 + 0.2741556778080377),
                                           0.5235987755982988 / std::sqrt(1 + 0.2741556778080377)),
               "bottom plane", 1e-12);
}

TEST(Camera, ViewMatrixAndLookingStraightDown) {
    VxCamera cam;
    // The eye sits 10 units back from the target along the direction: (1,2,3) - 10·(0,0,-1) =
    // (1,2,13).
    cam.lookat(Vector3d(0, 0, -1), 10, Vector3d(1, 2, 3));
    expectNear(cam.getPosition(), Vector3d(1, 2, 13), "position");
    cam.updateViewMatrix();
    const MatrixCM& v = cam.getViewMatrix();
    // Rows: right (1,0,0), up (0,1,0), -d = (0,0,1).
    EXPECT_FLOAT_EQ(v.col0.x, 1);
    EXPECT_FLOAT_EQ(v.col1.y, 1);
    EXPECT_FLOAT_EQ(v.col2.z, 1);
    // With the rotation part the identity, the translation column is minus the eye position: (-1,
    // -2, -13).
    EXPECT_FLOAT_EQ(v.col3.x, -1);
    EXPECT_FLOAT_EQ(v.col3.y, -2);
    EXPECT_FLOAT_EQ(v.col3.z, -13);
    EXPECT_FLOAT_EQ(v.col3.w, 1);
}

TEST(Camera, IsInFrameEdges) {
    VxCamera cam;
    cam.setPerspective(45, 4.0 / 3.0, 5, 100);
    // Eye at the origin looking along +y, with near plane 5 and far plane 100. A sphere of radius
    // 2 centred at y = 3 just touches the near plane.
    cam.lookat(Vector3d(0, 1, 0), 0, Vector3d(0, 0, 0));  // at the origin, looking +y
    cam.updateViewMatrix();
    const double r = 2;
    EXPECT_TRUE(cam.isInFrame(Vector3d(0, 5 - r, 0), r)) << "touching the near plane";
    EXPECT_FALSE(cam.isInFrame(Vector3d(0, 5 - r - 0.01, 0), r));
    EXPECT_TRUE(cam.isInFrame(Vector3d(0, 100 + r, 0), r)) << "touching the far plane";
    EXPECT_FALSE(cam.isInFrame(Vector3d(0, 100 + r + 0.01, 0), r));
    // The side planes use the slope pi/8 (not tan 22.5 degrees).
    const double g = 0.39269908169872414;
    const double d = 50;
    EXPECT_TRUE(cam.isInFrame(Vector3d(0, d, g * d - 1e-9), 0)) << "inside the top plane";
    EXPECT_FALSE(cam.isInFrame(Vector3d(0, d, g * d + 1e-6), 0)) << "just outside the top";
    EXPECT_FALSE(cam.isInFrame(Vector3d(0, d, -g * d - 1e-6), 0)) << "just below the bottom";
    const double sx = g * 4.0 / 3.0 * d;
    EXPECT_FALSE(cam.isInFrame(Vector3d(sx + 1e-6, d, 0), 0)) << "right of the right plane";
    EXPECT_FALSE(cam.isInFrame(Vector3d(-sx - 1e-6, d, 0), 0)) << "left of the left plane";
    // The centre is 0.5 beyond the right plane; measured along the plane's tilted normal that gap
    // is under the radius 1, so the sphere still reaches in.
    EXPECT_TRUE(cam.isInFrame(Vector3d(sx + 0.5, d, 0), 1)) << "a sphere reaching in";
    EXPECT_FALSE(cam.isInFrame(Vector3d(0, -20, 0), 1)) << "behind the eye";
}

TEST(Camera, RayAndScreenPosition) {
    VxCamera cam;
    cam.setPerspective(45, 4.0 / 3.0, 5, 100);
    Vector3d f = Vector3d(0, 1, -1).normalized();
    cam.lookat(f, 10, Vector3d(0, 0, 0));
    cam.updateViewMatrix();
    const Vector3d p = cam.getPosition();

    // The centre of the screen, (0,0), gives the ray along f from the near distance 5 to the far
    // distance 100.
    VxCamera::Ray c = cam.getRay(0, 0);
    expectNear(c.n, p + f * 5, "ray near");
    expectNear(c.f, p + f * 100, "ray far");

    // The corner ray passes through the corners of the near rectangle that
    // the slope pi/8 gives.
    const double h = 0.39269908169872414 * 5;
    Vector3d right(1, 0, 0), up = (right ^ f);
    // The corner (1, -1) is the right-hand bottom one. Its near point is h·4/3 to the right and h
    // down. Its far point is 20 times as far from the eye, the ratio 100/5.
    VxCamera::Ray k = cam.getRay(1, -1);
    expectNear(k.n, p + right * (h * 4.0 / 3.0) - up * h + f * 5, "corner near");
    expectNear(k.f - p, (k.n - p) * 20, "corner far");

    expectNear(cam.toScreenPosition(p + f * 37), Vector3d(0, 0, 0), "on the axis");
    // A point on the drawn image's upper edge: tan 22.5 / (pi / 8).
    Vector3d top = p + f * 10 + up * (10 * std::tan(22.5 * 3.141592653589793 / 180));
    // The projection uses the slope pi/8, so a point at the true tan 22.5° height lands at
    // 0.41421/0.39270 ≈ 1.0548, a little above the edge at 1.
    EXPECT_NEAR(cam.toScreenPosition(top).y, 1.0548, 1e-4);
    // Offsets along right and up come back as view x and y.
    expectNear(cam.toViewPosition(p + right * 3 - up * 2 + f * 8), Vector3d(3, -2, 0), "view");
}

TEST(RenderLists, SortMatchesAStableDescendingSortInPushOrder) {
    std::mt19937 rng(7);
    for (int n : {0, 1, 5, 64, 1000, 1537}) {
        // Nodes are prepended, so the list runs from the last push to the first. Among equal keys,
        // the sort must still return the earlier push first.
        std::vector<VxGLMesh> nodes(static_cast<size_t>(n));
        std::vector<std::pair<double, int>> ref;
        VxGLMesh* list = nullptr;
        for (int i = 0; i < n; ++i) {  // push order i: prepended
            // Only 16 distinct keys, so long lists are full of ties. The lengths include 0, for an
            // empty list, and sizes that are not powers of two.
            nodes[size_t(i)].z_for_sort = double(rng() % 16);
            nodes[size_t(i)].next = list;
            list = &nodes[size_t(i)];
            ref.emplace_back(nodes[size_t(i)].z_for_sort, i);
        }
        std::stable_sort(ref.begin(), ref.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        VxGLMesh* m = VxGLMesh_mergesort(list);
        for (const auto& r : ref) {
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m, &nodes[size_t(r.second)]) << n;
            m = m->next;
        }
        EXPECT_EQ(m, nullptr);
    }
}

TEST(PauseOverlay, LayoutScalesWithTheWindowAndStaysInsideIt) {
    // The word is 35 x 7 cells; it needs a cell of margin at each side and
    // a band of 11 cells.
    struct Case {
        int w, h, scale;
    } cases[] = {
        {640, 480, 6},   {1920, 1080, 13}, {800, 600, 7},  // one cell per 80 rows
        {100, 480, 2},   {37, 480, 1},     {640, 30, 1},   // scaled down to fit
        {36, 480, 0},    {640, 10, 0},     {5, 3, 0},      // too small for the word
        {1, 1, 0},       {0, 0, 0},
    };
    for (const Case& c : cases) {
        const VxPauseLayout l = VxPauseOverlay_layout(c.w, c.h);
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        EXPECT_EQ(l.scale, c.scale);
        EXPECT_GE(l.bandY, 0);
        EXPECT_LE(l.bandY + l.bandHeight, c.h);
        if (c.h >= 2 * l.bandHeight) {
            // 2·bandY + bandHeight is twice the band's centre, so its centre must lie at 3h/4 from
            // y = 0, within a pixel. This is checked only when the window is at least twice the
            // band's height.
            EXPECT_LE(std::abs(2 * l.bandY + l.bandHeight - c.h * 3 / 2), 1) << "its middle a quarter down";
        }
        if (c.w > 0 && c.h > 0) {
            // Even when the word cannot be drawn, any window that is not empty still gets a band.
            EXPECT_GT(l.bandHeight, 0);
        }
        if (c.scale == 0) continue;
        EXPECT_EQ(l.textWidth, 35 * c.scale);
        EXPECT_EQ(l.textHeight, 7 * c.scale);
        EXPECT_EQ(l.bandHeight, 11 * c.scale);
        EXPECT_GE(l.textX, c.scale);
        EXPECT_LE(l.textX + l.textWidth + c.scale, c.w);
        // Centred within a pixel: 2·textX + textWidth must come within 1 of the window's width.
        EXPECT_LE(std::abs(2 * l.textX + l.textWidth - c.w), 1) << "centred";
        EXPECT_GE(l.textY, l.bandY);
        EXPECT_LE(l.textY + l.textHeight, l.bandY + l.bandHeight);
    }
}
