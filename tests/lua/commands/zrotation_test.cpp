// The upright rotation command without a window: the angle convention,
// its roles, the hit-stop shake and the marker's triangles.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "lua/commands/lifebar.hpp"
#include "lua/commands/zrotation.hpp"
#include "lua/host/host.hpp"
#include "stand_ins.hpp"

namespace {

using luahost::Host;

constexpr double PI = 3.141592653589793;

TEST(ZRotation, TheNodeAngleIsTheMeshAnglePlusAQuarterTurn) {
    Host host;
    std::shared_ptr<BasicMeshRenderer> mesh = std::make_shared<standins::Blank>();
    host.setShared<BasicMeshRenderer>("mesh", mesh);
    host.ok("c = commands.addZRotationToMesh(mesh)");
    auto c = host.command("c");
    auto transform = std::dynamic_pointer_cast<ZRotationTransform>(c->getTransform());
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->child, mesh);
    // setAngle returns the command itself, so calls can be chained.
    EXPECT_EQ(&c->setAngle(Angle(0.0)), c.get());
    // A command angle of 0 puts the transform at -pi/2: the transform angle is the command angle
    // minus a quarter turn.
    EXPECT_NEAR(transform->getAngle()(), -PI / 2, 1e-12);
    EXPECT_NEAR(c->getAngle()(), 0.0, 1e-12);
    // At angle 0 the local +y direction points along world +x. Local +x turns to world -y, and z
    // passes through unchanged (7 stays 7).
    const Vector3d ahead = c->toWorldDirection(Vector3d(0, 1, 0));
    EXPECT_NEAR(ahead.x, 1.0, 1e-12);
    EXPECT_NEAR(ahead.y, 0.0, 1e-12);
    const Vector3d right = c->toWorldDirection(Vector3d(1, 0, 7));
    EXPECT_NEAR(right.y, -1.0, 1e-12);
    EXPECT_EQ(right.z, 7.0);
    c->setAngle(Angle(PI));
    // PI is kept as PI and not wrapped to -PI.
    EXPECT_NEAR(c->getAngle()(), PI, 1e-12) << "pi stays pi";
    c->setAngle(Angle(-3.0));
    EXPECT_NEAR(c->getAngle()(), -3.0, 1e-12);
    // Of all the roles, only ANGLE and TRANSFORM are answered, and both by the command itself.
    for (int t = 0; t < Animator::TYPE_TOTAL; ++t) {
        const bool answers = t == Animator::ANGLE || t == Animator::TRANSFORM;
        EXPECT_EQ(c->find(Animator::Type(t)), answers ? c.get() : nullptr) << t;
    }
    EXPECT_NE(dynamic_cast<libcommands::ZRotationMeshCommand*>(c.get()), nullptr);
}

// addZRotation wraps the drawable of the command it is given: the same
// object, not a copy.
TEST(ZRotation, WrapsTheMeshOfACommand) {
    // A minimal command whose only role is to expose a mesh through getMesh.
    struct Renderer : Command {
        std::shared_ptr<BasicMeshRenderer> getMesh() const override { return mesh; }
        std::shared_ptr<BasicMeshRenderer> mesh = std::make_shared<standins::Blank>();
    };
    Host host;
    auto renderer = std::make_shared<Renderer>();
    host.set("renderer", std::shared_ptr<Command>(renderer));
    host.ok("c = commands.addZRotation(renderer)");
    // The transform's child is the renderer's own mesh pointer.
    EXPECT_EQ(host.command("c")->getTransform()->child, renderer->mesh);
    const std::string refused = "bad argument #1 to 'addZRotation' (command with a mesh expected)";
    // Both a command without getMesh and, below, a command whose mesh is null give the same
    // refusal.
    EXPECT_NE(host.run("commands.addZRotation(commands.noneCommand())").find(refused), std::string::npos);
    renderer->mesh.reset();
    EXPECT_NE(host.run("commands.addZRotation(renderer)").find(refused), std::string::npos);
    // addZRotationToMesh takes a mesh, so a command passed to it is refused as argument 1.
    EXPECT_NE(host.run("commands.addZRotationToMesh(renderer)").find("bad argument #1"), std::string::npos);
}

TEST(ZRotation, HitStopShakesByTheGoldenAngle) {
    const struct {
        double pause, x, y;
    } cases[] = {
        {0.0, 0, 0},
        {-1.0, 0, 0},
        {0.5, 0.25, 0},
        {1.7, 0.25 * std::cos(2.399963229728653), 0.25 * std::sin(2.399963229728653)},
        {2.0, 0.25 * std::cos(2 * 2.399963229728653), 0.25 * std::sin(2 * 2.399963229728653)},
        {NAN, 0, 0},
        {INFINITY, 0, 0},
    };
    for (const auto& c : cases) {
        const Vector3d s = libcommands::shakeOffset(c.pause);
        EXPECT_NEAR(s.x, c.x, 1e-12) << c.pause;
        EXPECT_NEAR(s.y, c.y, 1e-12) << c.pause;
        EXPECT_EQ(s.z, 0.0);
    }
}

TEST(ZRotation, MarkerTriangles) {
    Vector3 v[3];
    // Distance 0.8 at angle PI puts the tip at x = 0.6 and both base corners at x = 0.9, with y =
    // ±0.1732, which is 0.1·√3.
    libcommands::createTriangle(0.8, PI, v);
    const float expected[3][2] = {{0.6f, 0.0f}, {0.9f, -0.17320508f}, {0.9f, 0.17320508f}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(v[i].x, expected[i][0], 1e-6) << i;
        EXPECT_NEAR(v[i].y, expected[i][1], 1e-6) << i;
        EXPECT_EQ(v[i].z, 0.0f);
    }
    // With a negative distance the tip lands at -0.6, on the side nearer the centre.
    libcommands::createTriangle(-0.8, 0.0, v);
    EXPECT_NEAR(v[0].x, -0.6f, 1e-6) << "the tip points inwards";
}

TEST(LifeColor, FromGreenThroughYellowToRed) {
    const struct {
        int n, d;
        VxColor color;
    } cases[] = {
        {100, 100, {0, 255, 0, 255}}, {50, 100, {255, 255, 0, 255}}, {1, 3, {255, 170, 0, 255}},
        {2, 3, {170, 255, 0, 255}},   {0, 100, {255, 0, 0, 255}},    {5, 0, {255, 0, 0, 255}},
        {5, -4, {255, 0, 0, 255}},    {150, 100, {0, 255, 0, 255}},  {-20, 100, {255, 0, 0, 255}},
        {2147483647, 2147483647, {0, 255, 0, 255}}, {1073741824, 2147483647, {254, 255, 0, 255}},
    };
    for (const auto& c : cases) {
        const VxColor got = libcommands::getLifeColor(Fraction(c.n, c.d));
        EXPECT_EQ(got, c.color) << c.n << "/" << c.d << ": " << int(got.r) << " " << int(got.g) << " " << int(got.b);
    }
}

}  // namespace
