// Beams and the quaternion rotation in a real window: the beam's life on
// its node's clock, its width, its caps, and the shake of a rotated mesh.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "lua/commands2/attacks.hpp"
#include "lua/commands2/beams.hpp"
#include "lua/commands2/fixture.hpp"
#include "support/gl_test.hpp"
#include "support/png_writer.hpp"
#include "support/tempdir.hpp"
#include "vx/core/resource.hpp"
#include "vx/system/camera.hpp"
#include "vx/system/gameloop.hpp"

namespace {

using namespace c2test;
using namespace testsupport;

// Reads the pixels under world points while the screen-alpha layer draws.
class Reader : public VxRenderer {
public:
    explicit Reader(std::vector<Vector3d> p) : points(std::move(p)) {}
    // seen is mutable because draw is const. It is cleared on every draw, so after a pass it holds
    // one pixel per point, in the order of points.
    void draw() const override {
        VxCamera camera;
        seen.clear();
        for (const Vector3d& p : points) {
            const Vector3d s = camera.toScreenPosition(p);
            seen.push_back(pixelAt(s.x / camera.getAspect(), s.y));
        }
    }
    std::vector<Vector3d> points;
    mutable std::vector<std::array<uint8_t, 4>> seen;
};

struct Beams : ::testing::Test {
    TempDir dir;
    std::unique_ptr<Scene> s;
    VxCamera camera;
    std::shared_ptr<luahost::Recorder> clock = std::make_shared<luahost::Recorder>();
    std::shared_ptr<HitList> hits = std::make_shared<HitList>();
    std::shared_ptr<libcommands2::CapsuleAttack> capsule;
    std::shared_ptr<libcommands2::BeamRenderer> beam;
    MachinePtr node;

    // The cache is cleared before the scene is built, and again in TearDown, so each test loads
    // its own white 4x4 texture.
    void SetUp() override {
        LoopOptions options;
        options.clearCacheAtEnd = true;
        sharedLoop(options);
        VxCache_clear();
        s = std::make_unique<Scene>();
        dir.put("beam.png", makeSolidPng(4, 4, 255, 255, 255, 255));
        clock->answer(Animator::TIMER);
        // The camera looks at the origin, where the capsule's middle lies, so both ends and a
        // point aside can be sampled.
        camera.lookat(Vector3d(0, 0.6, -0.8), 10, Vector3d());
        camera.updateViewMatrix();
    }
    // The node goes first, then the beam and capsule, then the scene; the cache is cleared last,
    // once nothing holds its resources.
    void TearDown() override {
        node.reset();
        beam.reset();
        capsule.reset();
        s.reset();
        VxCache_clear();
    }

    // A beam of the given life and interval along a capsule from (-2, 0, 0)
    // 4 long towards +X, on a node below the scene's parent.
    void build(double life, double interval, bool hideEdge) {
        // std::to_string writes doubles as "30.000000", which Lua reads as plain numbers.
        s->host.ok("capsule = commands2.capsuleAttack(1, 4, 2, 0)\n"
                   "beam = commands2.drawBeam('" + dir.file("beam.png") + "', 1, " + std::to_string(life) + ", " +
                   std::to_string(interval) + ", capsule, " + (hideEdge ? "true" : "false") + ")");
        capsule = std::dynamic_pointer_cast<libcommands2::CapsuleAttack>(s->host.command("capsule"));
        beam = std::dynamic_pointer_cast<libcommands2::BeamRenderer>(s->host.command("beam"));
        ASSERT_NE(beam, nullptr);
        // The capsule is 4 long from (-2, 0, 0), so its tail lies at (2, 0, 0), as the caps test
        // checks.
        capsule->setPosition(Vector3d(-2, 0, 0));
        // The clock recorder answers TIMER for the beam, and the hit list takes the attacker role
        // whose resets are counted.
        node = machineOf({capsule, beam, clock, hits});
        s->parent->addChild(node, 0.0);
        s->host.enter();
    }
    // Sends RENDER straight to the node with the step td, bypassing the loop's update.
    void render(double td) {
        Event e(Event::RENDER);
        e.update.td = td;
        node->execute(e);
    }
};

TEST_F(Beams, TheBeamLivesOnItsNodesClockAndLetsTargetsBeHitAgainEachInterval) {
    build(30, 5, true);
    EXPECT_EQ(beam->getLayer(), VxGLL_ALPHA);
    EXPECT_EQ(node->getAnimationTimeOf(4), 30.0);
    std::string resets;
    for (int k = 1; k <= 30; ++k) {
        // Only the clock's time moves; each update reads it, and k is recorded whenever a reset
        // happened during that update.
        clock->timer.current.time = k;
        const int before = hits->resets;
        s->host.update();
        if (hits->resets != before) resets += (resets.empty() ? "" : " ") + std::to_string(k);
        EXPECT_EQ(node->parent != nullptr, k < 30) << "DONE at the update that reaches the life";
    }
    // With interval 5 and life 30, the resets come at every multiple of 5 up to the life itself.
    EXPECT_EQ(resets, "5 10 15 20 25 30");
    sharedLoop().clearRendererList();
}

TEST_F(Beams, TheStripPulsesWhileAliveAndShrinksOverTheLastEightFrames) {
    // An interval of 100 keeps resets out of the way during these renders.
    build(30, 100, true);
    // The width is relative to the radius, half the node's width (1).
    const struct {
        double clock, td, width;
    } cases[] = {
        {26, 0, 0.75 * 0.5}, {27, 1, 0.75 * 0.5},  // RENDER reads the clock minus the step
        {22, 0, 1.5 * 0.5},                        // 8 left
        {20, 0, 1.25 * 0.5},                       // 10 left: the pulse's low
        {19, 0, 1.5 * 0.5},  {0, 0, 1.25 * 0.5}, {30, 0, 0.0},
    };
    for (const auto& c : cases) {
        clock->timer.current.time = c.clock;
        render(c.td);
        EXPECT_NEAR(beam->stripWidth(), c.width, 1e-12) << c.clock << " - " << c.td;
    }
    // Clears the renderers pushed by the RENDERs above, so they do not draw in the next test.
    sharedLoop().clearRendererList();
}

TEST_F(Beams, TheCapsAreDrawnAtBothEndsUnlessHidden) {
    // The points 2.4 from the origin lie just past the capsule's ends at ±2.0, so they are white
    // only when caps are drawn.
    const Vector3d middle(0, 0, 0), pastTheEnd(2.4, 0, 0), pastTheStart(-2.4, 0, 0), aside(0, 3, 0);
    for (bool hide : {false, true}) {
        build(30, 100, hide);
        EXPECT_EQ(beam->hasEdge(), !hide);
        EXPECT_NEAR(capsule->getTail().x, 2.0, 1e-9);
        clock->timer.current.time = 0;  // 30 left: 1.25 times the radius
        VxGameLoop& loop = sharedLoop();
        auto reader = std::make_shared<Reader>(std::vector<Vector3d>{middle, pastTheEnd, pastTheStart, aside});
        // The list is emptied first, so only this RENDER's beam and the reader draw in the frame
        // that leave() completes.
        loop.clearRendererList();
        render(0);
        loop.push(Vector3d(), VxGLL_SCREEN_ALPHA, reader);
        loop.leave();
        loop.clearRendererList();
        // seen has four entries only if the reader drew once during that frame.
        ASSERT_EQ(reader->seen.size(), 4u);
        const std::array<uint8_t, 4> white = {255, 255, 255, 255};
        EXPECT_EQ(reader->seen[0], white) << hide;
        EXPECT_EQ(reader->seen[1] == white, !hide) << hide;
        EXPECT_EQ(reader->seen[2] == white, !hide) << hide;
        EXPECT_NE(reader->seen[3], white);
        // Ends this node before the next loop pass builds a new one on the same fixture.
        NodeAnimator::terminate(node);
    }
}

TEST_F(Beams, AMissingTextureIsTheLoadersError) {
    const std::string missing = dir.file("missing.png");
    const std::string e = s->host.run("commands2.drawBeam('" + missing +
                                      "', 1, 30, 5, commands2.capsuleAttack(1, 4, 2, 0), true)");
    // find() == 0 checks the message starts with the loader's text for the missing path.
    EXPECT_EQ(e.find("scene.lua:1: " + missing + ": couldn't read! "), 0u) << e;
}

TEST(QuaternionRotationGL, ANodeInHitStopIsDrawnAQuarterAwayInAJumpingDirection) {
    sharedLoop();
    luahost::Host host;
    host.setShared<BasicMeshRenderer>("mesh", std::make_shared<MeshLayer>(nullptr, VxGLL_FRONT));
    host.ok("r = commands2.addQuaternionRotation(mesh)\n"
            "place = commands2.createSimplePosition(1)");
    auto r = host.command("r");
    auto node = std::make_shared<libmachine::Pauser<libmachine::Machine>>();
    // The Pauser runs the machine's command list, so place and r see its position and pause.
    node->setCommand(machineOf({host.command("place"), r})->getCommand());
    node->setPosition(Vector3d(1, 2, 3));
    const double g = 2.399963229728653;
    const struct {
        double pause;
        Vector3d at;
    } cases[] = {
        {0.0, {1, 2, 3}},
        {-1.0, {1, 2, 3}},
        {2.7, {1 + 0.25 * std::cos(2 * g), 2 + 0.25 * std::sin(2 * g), 3}},
        {0.5, {1.25, 2, 3}},
    };
    for (const auto& c : cases) {
        node->setPause(c.pause, false);
        r->executeCommand(*node, Event(Event::RENDER));
        const Vector3d at = r->getTransform()->location;
        EXPECT_NEAR(at.x, c.at.x, 1e-12) << c.pause;
        EXPECT_NEAR(at.y, c.at.y, 1e-12) << c.pause;
        // Exact equality: the shake moves only X and Y.
        EXPECT_EQ(at.z, c.at.z) << c.pause;
        // A long update empties the pause, so each case starts from a fresh setPause.
        node->execute(updateEvent(100.0));  // the pause runs out
    }
    // A pause too long for any integer still shakes by a quarter.
    node->setPause(1e300, false);
    r->executeCommand(*node, Event(Event::RENDER));
    EXPECT_NEAR((r->getTransform()->location - Vector3d(1, 2, 3)).length(), 0.25, 1e-12);
    sharedLoop().clearRendererList();
}

}  // namespace
