// Transforms as drawables and the commands that drive them: curve sampling
// by the node's clock, when each command poses, and the child kept at its
// node.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "lua/host/host.hpp"
#include "stand_ins.hpp"
#include "zarv/curves.hpp"

namespace {

using luahost::Host;
using standins::enter;
using standins::update;
using Event = Animator::Event;

// A node with a clock whose animations last `length` frames.
struct Clocked : standins::Walker {
    // The animation index is ignored, so every animation of this node lasts `length` frames. The
    // tests set it to zero, a negative number or infinity to reach the fallback of sampling at 0.
    double getAnimationTimeOf(int) const override { return length; }
    double length = 30.0;
};

// A vector curve that gives (2, 3, 4) whatever it is asked. Its three parts differ, so the tests
// can tell that scale.x, scale.y and scale.z each come from their own part.
Vector3d twoByThree(int, double) { return Vector3d(2, 3, 4); }

// A fresh Rig per test or case keeps the curve log empty at the start. It exposes the Lua globals
// `renderer`, `blank`, `angle` and `scale`.
struct Rig {
    Host host;
    // Both recording curves append here, one entry per sample, with their tag, index and time.
    CurveLog log;
    std::shared_ptr<standins::MeshCommand> renderer = std::make_shared<standins::MeshCommand>();

    Rig() {
        // The command is stored as the same object, so tests can compare transform children with
        // renderer->mesh.
        host.set("renderer", std::shared_ptr<Command>(renderer));
        host.setShared<BasicMeshRenderer>("blank", renderer->mesh);
        // A constant angle curve of 0.7, tagged "a" in the log.
        host.setShared<ParticleAngle>("angle", std::make_shared<RecAngle>(&log, "a", 0.7));
        host.setShared<ParticleVector3d>("scale", std::make_shared<RecVector>(&log, "s", twoByThree));
    }
};

TEST(Transforms, MakersWrapTheDrawableInTheirKindOfTransform) {
    Rig r;
    // `b` wraps `z` rather than the mesh, so the nesting of transforms can be checked. `x` and `y`
    // wrap `blank` directly.
    r.host.ok("z = commands.createZRotationTransform(blank)\n"
              "b = commands.createBillboardRotationTransform(z)\n"
              "x = commands.createXRotationTransform(blank)\n"
              "y = commands.addYRotationToMesh(blank)");
    auto z = r.host.shared<BasicMeshRenderer>("z");
    auto b = std::dynamic_pointer_cast<BillboardTransform>(r.host.shared<BasicMeshRenderer>("b"));
    auto x = std::dynamic_pointer_cast<XRotationTransform>(r.host.shared<BasicMeshRenderer>("x"));
    auto y = std::dynamic_pointer_cast<YRotationTransform>(r.host.shared<BasicMeshRenderer>("y"));
    ASSERT_TRUE(std::dynamic_pointer_cast<ZRotationTransform>(z));
    ASSERT_TRUE(b && x && y);
    EXPECT_EQ(b->child, z) << "transforms nest";
    EXPECT_EQ(x->child, r.renderer->mesh);
    EXPECT_EQ(y->child, r.renderer->mesh);
    // A new transform starts at unit scale and at the origin; these values change only when a
    // command poses it.
    for (auto t : {std::static_pointer_cast<MeshTransform>(b), std::static_pointer_cast<MeshTransform>(x)}) {
        EXPECT_EQ(t->scale.x, 1.0);
        EXPECT_EQ(t->location.x, 0.0);
    }
}

// The curves are sampled at (animation index, time / length): 15 frames
// into a 30-frame animation 2 is (2, 0.5). A clock of no length, or a
// quotient that is no number, samples at 0.
TEST(Transforms, CurvesAreSampledAtTheProgressThroughTheAnimation) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double time, length, k;
    } cases[] = {{15, 30, 0.5}, {45, 30, 1.5}, {5, 0, 0}, {5, -3, 0}, {inf, inf, 0}, {NAN, 30, 0}};
    for (const auto& c : cases) {
        Rig r;
        r.host.ok("t = commands.createZRotationTransform(blank)\n"
                  "c = commands.changeRotationScale(t, angle, scale)");
        auto t = std::dynamic_pointer_cast<ZRotationTransform>(r.host.shared<BasicMeshRenderer>("t"));
        Clocked node;
        node.timer.current.time = c.time;
        node.timer.current.index = 2;
        node.length = c.length;
        // A single UPDATE poses the transform: one sample of the angle curve and one of the scale
        // curve, hence two log entries.
        r.host.command("c")->executeCommand(node, update(1));
        ASSERT_EQ(r.log.entries.size(), 2u) << c.time << " " << c.length;
        for (const auto& e : r.log.entries) {
            EXPECT_EQ(e.i, 2);
            EXPECT_EQ(e.t, c.k) << e.tag << " at " << c.time << " of " << c.length;
        }
        // The pose takes the sampled angle and scale whatever the progress `k` was.
        EXPECT_DOUBLE_EQ(t->getAngle()(), 0.7);
        EXPECT_EQ(t->scale.x, 2.0);
        EXPECT_EQ(t->scale.z, 4.0);
    }
}

// The transform of a command is posed already on ENTER (and again on every
// UPDATE, asked anew each time); a transform given directly only from the
// first UPDATE. An unturned target takes only the scale.
TEST(Transforms, ACommandsTransformIsPosedFromEnter) {
    Rig r;
    r.host.ok("t = commands.createZRotationTransform(blank)\n"
              "direct = commands.changeRotationScale(t, angle, scale)\n"
              "upright = commands.addZRotationToMesh(blank)\n"
              "ofUpright = commands.changeRotationScaleOfCommand(upright, angle, scale)\n"
              "flat = commands.addNoRotation(renderer)\n"
              "ofFlat = commands.changeRotationScaleOfCommand(flat, angle, scale)");
    auto t = std::dynamic_pointer_cast<MeshTransform>(r.host.shared<BasicMeshRenderer>("t"));
    auto upright = r.host.command("upright")->getTransform();
    auto flat = r.host.command("flat")->getTransform();
    Clocked node;
    node.timer.current.time = 3;
    // Every command gets ENTER at frame 3 of the node's clock before any UPDATE.
    for (const char* c : {"direct", "ofUpright", "ofFlat"}) r.host.command(c)->executeCommand(node, enter());
    // `direct` was handed its transform itself, so ENTER leaves its default scale of 1.
    EXPECT_EQ(t->scale.x, 1.0) << "the direct transform waits for UPDATE";
    EXPECT_EQ(upright->scale.x, 2.0);
    // Setting the transform angle to 0.7 shows on the command as 0.7 plus a quarter turn. This is
    // the convention checked in zrotation_test.
    EXPECT_NEAR(r.host.command("upright")->getAngle()(), 0.7 + 1.5707963267948966, 1e-12);
    EXPECT_EQ(flat->scale.y, 3.0);
    EXPECT_EQ(r.host.command("flat")->getAngle()(), 0.0) << "NoRotation ignores the angle";
    for (const char* c : {"direct", "ofUpright", "ofFlat"})
        EXPECT_EQ(r.host.command(c)->executeCommand(node, Event(Event::RENDER)), Animator::CONTINUE);
    r.host.command("direct")->executeCommand(node, update(1));
    EXPECT_EQ(t->scale.x, 2.0);
    // These posing commands do not answer the TRANSFORM role themselves.
    for (const char* c : {"direct", "ofUpright"}) EXPECT_EQ(r.host.command(c)->find(Animator::TRANSFORM), nullptr);
}

TEST(Transforms, PosingNeedsATransform) {
    Rig r;
    // A bare mesh is refused when the Lua call is made, with a standard argument error naming the
    // function.
    const std::string e = r.host.run("commands.changeRotationScale(blank, angle, scale)");
    EXPECT_NE(e.find("bad argument #1 to 'changeRotationScale' (transform expected)"), std::string::npos) << e;
    // Swapping the angle and vector curves is refused too.
    EXPECT_NE(r.host.run("commands.changeRotationScale(commands.createZRotationTransform(blank), scale, angle)"), "");
    // A command without a transform is accepted at creation; the failure comes only when ENTER
    // tries to pose it.
    r.host.ok("c = commands.changeRotationScaleOfCommand(commands.noneCommand(), angle, scale)");
    standins::Walker node;
    EXPECT_THROW(r.host.command("c")->executeCommand(node, enter()), std::logic_error);
}

// A factory stand-in: hands out `next` (which may be none) and counts.
struct Maker : AnimatorFactory {
    std::shared_ptr<NodeAnimator> create() override {
        ++made;
        return next;
    }
    // Left empty in the test of a factory that makes nothing.
    std::shared_ptr<NodeAnimator> next;
    int made = 0;
};

// The child goes to the node's position and angle on ENTER and after every
// UPDATE; the command ends on the UPDATE after the child has left.
TEST(Transforms, TheSynchronizedChildFollowsItsNodeUntilItLeaves) {
    Rig r;
    auto maker = std::make_shared<Maker>();
    auto child = std::make_shared<standins::Walker>();
    maker->next = child;
    r.host.set("maker", std::shared_ptr<AnimatorFactory>(maker));
    r.host.ok("c = commands.syncTransform(maker)");
    auto c = r.host.command("c");
    auto node = std::make_shared<standins::Walker>();
    node->position = Vector3d(1, 2, 3);
    node->angle = Angle(0.5);
    EXPECT_EQ(c->executeCommand(*node, enter()), Animator::CONTINUE);
    // On ENTER the synchronizer asks the factory once and puts the child under the running node.
    ASSERT_EQ(child->parent, node.get());
    EXPECT_EQ(child->position.y, 2.0);
    EXPECT_DOUBLE_EQ(child->angle(), 0.5);
    node->position = Vector3d(4, 5, 6);
    node->angle = Angle(-1.0);
    // The node's new place and angle reach the child during the same UPDATE.
    EXPECT_EQ(c->executeCommand(*node, update(1)), Animator::CONTINUE);
    EXPECT_EQ(child->position.z, 6.0);
    EXPECT_DOUBLE_EQ(child->angle(), -1.0);
    NodeAnimator::terminate(child);
    // Once the child has been terminated, the next UPDATE ends the command.
    EXPECT_EQ(c->executeCommand(*node, update(1)), Animator::DONE);
    // The factory was called only on ENTER, never again on UPDATE.
    EXPECT_EQ(maker->made, 1);
}

TEST(Transforms, AFactoryThatMakesNothingEndsTheSynchronizer) {
    Rig r;
    auto maker = std::make_shared<Maker>();
    r.host.set("maker", std::shared_ptr<AnimatorFactory>(maker));
    r.host.ok("c = commands.syncTransform(maker)");
    standins::Walker node;
    EXPECT_EQ(r.host.command("c")->executeCommand(node, enter()), Animator::CONTINUE);
    // With no child made, ENTER still returns CONTINUE and adds nothing to the node.
    EXPECT_TRUE(node.hasNoChildren());
    EXPECT_EQ(r.host.command("c")->executeCommand(node, update(1)), Animator::DONE);
    EXPECT_EQ(maker->made, 1);
}

}  // namespace
