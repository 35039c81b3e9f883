// The rotation commands and rotation nodes without a window: the angle
// each stores and answers, how it turns local directions, where its
// position lives, and the refusals of their makers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "effects_fixture.hpp"
#include "lua/commands/rotation_nodes.hpp"
#include "lua/host/host.hpp"
#include "stand_ins.hpp"
#include "vx/core/resource.hpp"
#include "zarv/particle.hpp"

namespace {

using luahost::Host;
using testsupport::TempDir;

constexpr double PI = 3.141592653589793;
constexpr double HALF_PI = PI / 2;

// The mesh angle a transform stores (unwrapped), whatever its kind.
double storedAngle(const std::shared_ptr<MeshTransform>& t) {
    if (auto z = std::dynamic_pointer_cast<ZRotationTransform>(t)) return z->getAngle()();
    if (auto b = std::dynamic_pointer_cast<BillboardTransform>(t)) return b->getAngle();
    return NAN;
}

// An object under test: a command or a node, seen as an Animator.
struct Made {
    std::shared_ptr<Animator> object;
    std::shared_ptr<MeshTransform> transform;  // the transform it turns, if any
};

struct Rig {
    TempDir dir;
    effectsfixture::SpriteFiles sprite{dir};
    Host host;
    std::shared_ptr<standins::MeshCommand> renderer = std::make_shared<standins::MeshCommand>();

    Rig() {
        host.set("renderer", std::shared_ptr<Command>(renderer));
        host.setShared<BasicMeshRenderer>("blank", renderer->mesh);
        host.setShared("v", std::make_shared<ParticleVector3d>());
        host.setShared("a", std::make_shared<ParticleAngle>());
        host.setShared("col", std::make_shared<ParticleColor>());
        host.ok("ring = commands.createRingMesh(3, 1, 20, 0, 0, 1)\n"
                "point = commands.createEffectLinePoint(v, a, col)\n"
                "line = commands.createEffectLine(3, 2, 4, point, point)\n"
                "sprite = " + sprite.billboard(sprite.armature));
    }
    ~Rig() { VxCache_clear(); }

    Made command(const std::string& make) {
        host.ok("c = " + make);
        auto c = host.command("c");
        return {c, c->getTransform()};
    }
    Made node(const std::shared_ptr<NodeAnimator>& n) {
        std::shared_ptr<MeshTransform> t;
        if (auto z = std::dynamic_pointer_cast<libcommands::ZRotationAnimator>(n)) t = z->transform;
        if (auto b = std::dynamic_pointer_cast<libcommands::BillboardRotationAnimator>(n)) t = b->transform;
        return {n, t};
    }
};

// Setting the angle a: what getAngle answers, what the mesh stores and
// where local +Y points. Upright and billboard commands store a - pi/2,
// the billboard node a itself, the unturned command nothing.
TEST(Rotations, EachKindStoresAndAnswersItsAngle) {
    Rig r;
    const double a = 1.0;
    const Vector3d ahead(std::cos(a), std::sin(a), 0), unturned(0, 1, 0);
    const struct {
        const char* what;
        Made made;
        double angle, stored;
        Vector3d front;
    } cases[] = {
        {"addZRotationToCommand", r.command("commands.addZRotationToCommand(renderer, 0.8)"), a, a - HALF_PI, ahead},
        {"addNoRotation", r.command("commands.addNoRotation(renderer)"), 0.0, NAN, unturned},
        {"addBillboardRotation", r.command("commands.addBillboardRotation(renderer)"), a, a - HALF_PI, ahead},
        {"addBillboardRotationToCommand", r.command("commands.addBillboardRotationToCommand(renderer)"), a,
         a - HALF_PI, ahead},
        {"addBillboardRotationToMesh", r.command("commands.addBillboardRotationToMesh(blank)"), a, a - HALF_PI, ahead},
        {"addCursorRotation", r.command("commands.addCursorRotation(blank)"), a, a - HALF_PI, ahead},
        {"ring node", r.node(r.host.factory("ring")->create()), a, a - HALF_PI, ahead},
        {"skinned billboard", r.node(r.host.node("sprite")), a, a, unturned},
        {"hit line", r.node(r.host.factory("line")->create()), a, NAN, ahead},
    };
    for (const auto& k : cases) {
        Animator& o = *k.made.object;
        EXPECT_EQ(&o.setAngle(Angle(a)), &o) << k.what;
        EXPECT_NEAR(o.getAngle()(), k.angle, 1e-12) << k.what;
        if (!std::isnan(k.stored)) {
            EXPECT_NEAR(storedAngle(k.made.transform), k.stored, 1e-12) << k.what;
        }
        const Vector3d f = o.toWorldDirection(Vector3d(0, 1, 5));
        EXPECT_NEAR(f.x, k.front.x, 1e-12) << k.what;
        EXPECT_NEAR(f.y, k.front.y, 1e-12) << k.what;
        EXPECT_EQ(f.z, 5.0) << k.what;
        // pi stays pi, and angles near the wrap come back as they went in.
        for (double b : {PI, -3.0, 3.0}) {
            o.setAngle(Angle(b));
            if (k.angle != 0.0) {
                EXPECT_NEAR(o.getAngle()(), b, 1e-12) << k.what << " " << b;
            }
        }
    }
}

// The commands are the node's position: the transform's location, read
// and written directly.
TEST(Rotations, ThePositionIsTheTransformsLocation) {
    Rig r;
    for (const char* make : {"commands.addZRotationToCommand(renderer, 0.8)", "commands.addNoRotation(renderer)",
                             "commands.addBillboardRotationToMesh(blank)", "commands.addCursorRotation(blank)"}) {
        Made m = r.command(make);
        m.object->setPosition(Vector3d(1, 2, 3));
        EXPECT_EQ(m.transform->location.y, 2.0) << make;
        m.transform->location = Vector3d(4, 5, 6);
        EXPECT_EQ(m.object->getPosition().z, 6.0) << make;
        EXPECT_EQ(m.transform->child, r.renderer->mesh) << make << ": the same drawable, not a copy";
    }
    Made z = r.command("commands.addZRotationToCommand(renderer, 0.8)");
    EXPECT_EQ(z.object->getWidth(), 0.8);
    EXPECT_EQ(z.object->getHeight(), 0.8);
    for (auto n : {r.host.factory("ring")->create(), r.host.node("sprite")}) {
        n->setPosition(Vector3d(7, 8, 9));
        EXPECT_EQ(r.node(n).transform->location.x, 7.0);
        EXPECT_EQ(n->getPosition().z, 9.0);
    }
}

// A billboard over a command keeps that command alive; one over its mesh
// keeps only the mesh.
TEST(Rotations, ABillboardOverACommandKeepsTheCommand) {
    Rig r;
    std::weak_ptr<Command> held = r.renderer;
    r.host.ok("c = commands.addBillboardRotationToCommand(renderer)\n"
              "renderer = nil\ncollectgarbage()");
    r.renderer.reset();
    EXPECT_FALSE(held.expired());
    r.host.ok("c = nil\ncollectgarbage()");
    EXPECT_TRUE(held.expired());
}

TEST(Rotations, MakersRefuseWhatTheyCannotPlace) {
    Rig r;
    const struct {
        const char* chunk;
        const char* message;
    } cases[] = {
        {"commands.addNoRotation(commands.noneCommand())",
         "bad argument #1 to 'addNoRotation' (command with a mesh expected)"},
        {"commands.addBillboardRotation(blank)", "bad argument #1"},
        {"commands.addBillboardRotationToCommand(commands.noneCommand())",
         "bad argument #1 to 'addBillboardRotationToCommand' (command with a mesh expected)"},
        {"commands.addZRotationToCommand(renderer)", "bad argument #2"},
        {"commands.addZRotationToCommand(renderer, 0/0)", "bad argument #2"},
        {"commands.addCursorRotation(renderer)", "bad argument #1"},
        {"commands.addBillboardRotationToMesh(nil)", "bad argument #1"},
    };
    for (const auto& k : cases) {
        const std::string e = r.host.run(k.chunk);
        EXPECT_NE(e.find(k.message), std::string::npos) << k.chunk << ": " << e;
    }
}

// The billboard node plays animation 0 once: on a 10-frame animation it
// ends on the ninth update (time 9), a one-frame one on the first; the
// loader refuses an armature without animations.
TEST(Rotations, TheSkinnedBillboardPlaysItsAnimationOnce) {
    Rig r;
    const struct {
        std::string arm;
        double td;
        int doneOn;
    } cases[] = {{r.sprite.armature, 1.0, 9}, {r.sprite.armature, 0.5, 18}, {r.sprite.blink, 1.0, 1}};
    for (const auto& k : cases) {
        r.host.ok("b = " + r.sprite.billboard(k.arm));
        auto b = r.host.node("b");
        EXPECT_EQ(b->execute(standins::enter()), Animator::CONTINUE);
        int done = 0;
        for (int u = 1; u <= 40 && !done; ++u)
            if (b->execute(standins::update(k.td)) == Animator::DONE) done = u;
        EXPECT_EQ(done, k.doneOn) << k.arm << " " << k.td;
    }
    const std::string e = r.host.run(r.sprite.billboard(r.sprite.still));
    EXPECT_NE(e.find("no animations"), std::string::npos) << e;
    EXPECT_NE(r.host.run(r.sprite.billboard(r.dir.file("missing.arm"))), "");
}

}  // namespace
