// Dynamic positions, the launcher that places new nodes at them, and the
// warp to another node.
#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "lua/commands2/attacks.hpp"
#include "lua/commands2/fixture.hpp"

namespace {

using namespace c2test;

// A node below the parent with a position, facing and width (radius 1)
// from a transform, and an aim point from a recorder.
struct Positions : ::testing::Test {
    Scene s;
    std::shared_ptr<luahost::Recorder> aimer = std::make_shared<luahost::Recorder>();
    MachinePtr node;

    // The aimer answers INPUT for the aim-based positions. The transform gives radius 1 and width
    // 2, and the node is exposed to Lua as "node".
    void SetUp() override {
        aimer->answer(Animator::INPUT);
        s.host.ok("transform = commands2.createSimpleTransform(1)");
        node = machineOf({s.host.command("transform"), aimer});
        s.parent->addChild(node, 0.0);
        s.host.set("node", std::shared_ptr<NodeAnimator>(node));
    }
    // Where the launcher puts a node for the position made by `call`,
    // and with which angle.
    std::string at(const std::string& call) {
        // A fresh factory is set on each call, so every at() builds its own launcher around a new
        // Probe factory.
        s.host.setShared<AnimatorFactory>("probes", std::make_shared<ProbeFactory>(s.log));
        s.host.ok("launcher = commands2.createAnimatorLauncherWithDynamicPosition(commands2." + call +
                  ", probes, true)\n");
        const size_t before = node->children.size();
        // With true as the third argument, the child is added below the node, so it shows up as
        // the last of node->children.
        s.host.command("launcher")->executeCommand(*node, Event(Event::ENTER));
        if (node->children.size() != before + 1) return "nothing launched";
        const std::shared_ptr<NodeAnimator> child = node->children.back();
        // The child is ended at once, so the next at() counts from the same number of children;
        // its place and angle stay readable.
        NodeAnimator::terminate(child);
        std::ostringstream angle;
        angle << child->getAngle()();
        return "at " + text(child->getPosition()) + " angle " + angle.str();
    }
};

TEST_F(Positions, TheWarpPositionLiesAroundTheNodeAndKeepsItsWidthFromTerrain) {
    node->setPosition(Vector3d(1, 2, 0));
    node->setAngle(Angle(0.3));
    EXPECT_EQ(at("createWarpYorpPosition(1, 0)"), "at 1 2 0 angle 0.3") << "range 0: the node's place";
    // Angle 0 lies along local +X: with the node facing +Y that is +X.
    node->setAngle(Angle(M_PI / 2));
    // Facing +Y, angle 0 runs along +X: 1 + 3 = 4.
    EXPECT_EQ(at("createWarpYorpPosition(0, 3)"), "at 4 2 0 angle 1.5708");
    // A wall nearer than the width keeps the node's place; a farther one
    // stops the point the width short of it.
    auto wall = s.wallAtX(2.5);
    // The wall is 1.5 from x 1, nearer than the width 2, so the node's own place is used.
    EXPECT_EQ(at("createWarpYorpPosition(0, 3)"), "at 1 2 0 angle 1.5708");
    // Destroying the Target takes its body out of the world, so only the far wall is hit next.
    wall.reset();
    auto far = s.wallAtX(4.0);
    // The wall at x 4 stops the point the width 2 short: 4 - 2 = 2.
    EXPECT_EQ(at("createWarpYorpPosition(0, 5)"), "at 2 2 0 angle 1.5708");
}

TEST_F(Positions, TheBeamPositionLiesAroundTheAimPointAndAddsItsAngle) {
    aimer->input.axes[Input::AXES_ACTION] = Vector3d(10, 0, 0);
    node->setAngle(Angle(0.3));
    // Angle pi/2 lies along local +X; turned by the facing 0.3.
    const double a = 0.3 - M_PI / 2;
    const std::string seen = at("createBeamYorpPosition(math.pi / 2, 2)");
    char expected[128];
    // %g gives six significant digits, the same as the default ostream output that text() and at()
    // use.
    std::snprintf(expected, sizeof expected, "at %g %g 0 angle %g", 10 + 2 * std::cos(a), 2 * std::sin(a),
                  Angle::normalized(M_PI / 2 + 0.3));
    EXPECT_EQ(seen, expected);
    // Angle 0 lies behind the facing; terrain keeps it 1.0 away.
    node->setAngle(Angle(M_PI / 2));
    EXPECT_EQ(at("createBeamYorpPosition(0, 4)"), "at 10 -4 0 angle 1.5708");
    // Facing pi, angle 0 points along +X, so 5 would reach 15; the wall at 13 keeps it 1.0 away,
    // at 12.
    auto wall = s.wallAtX(13.0);
    node->setAngle(Angle(M_PI));
    EXPECT_EQ(at("createBeamYorpPosition(0, 5)"), "at 12 0 0 angle 3.14159");
}

TEST_F(Positions, TheTailPositionIsTheCapsulesTail) {
    s.host.ok("capsule = commands2.capsuleAttack(1, 6, 2, 0)");
    auto capsule = std::dynamic_pointer_cast<libcommands2::CapsuleAttack>(s.host.command("capsule"));
    capsule->setAngle(Angle(M_PI / 2));
    // ENTER places the capsule on the node, so its tail is known before the launcher reads it.
    capsule->executeCommand(*node, Event(Event::ENTER));
    node->setAngle(Angle(-1.0));
    EXPECT_EQ(at("createBeamTailPosition(capsule)"), "at " + text(capsule->getTail()) + " angle -1");
}

TEST_F(Positions, TheLauncherPlacesTheNewNodeBeforeAddingItBesideOrBelowItsNode) {
    auto probes = std::make_shared<ProbeFactory>(s.log);
    s.host.set("probes", std::shared_ptr<AnimatorFactory>(probes));
    // "beside" has no third argument and "below" has 1; the first child is appended to the parent
    // and the second under launching.
    s.host.ok("beside = commands2.createAnimatorLauncherWithDynamicPosition(commands2.createWarpYorpPosition(0, 0), "
              "probes)\n"
              "below = commands2.createAnimatorLauncherWithDynamicPosition(commands2.createWarpYorpPosition(0, 0), "
              "probes, 1)\n");
    s.host.ok("t2 = commands2.createSimpleTransform(1)");
    auto launching = machineOf({s.host.command("beside"), s.host.command("below"), s.host.command("t2")});
    launching->setPosition(Vector3d(1, 2, 3));
    launching->setAngle(Angle(0.5));
    // The scene is entered first, so addChild enters launching at once and its launchers run
    // there.
    s.host.enter();
    const size_t before = s.parent->children.size();
    s.parent->addChild(launching, 0.0);
    // Each child sees its place at its own ENTER.
    EXPECT_EQ(take(s.log), "made 1 at 1 2 3 angle 0.5; made 2 at 1 2 3 angle 0.5");
    ASSERT_EQ(s.parent->children.size(), before + 2);
    EXPECT_EQ(s.parent->children.back()->getName(), std::string("made 1")) << "appended beside the node";
    ASSERT_EQ(launching->children.size(), 1u);
    EXPECT_EQ(launching->children[0]->getName(), std::string("made 2"));
    s.host.update(1.0, 3);
    EXPECT_EQ(probes->made, 2) << "updates launch nothing";
}

TEST_F(Positions, AtTheTopOfATreeTheLauncherAddsBelowItsNodeAndAnEmptyFactoryLaunchesNothing) {
    auto probes = std::make_shared<ProbeFactory>(s.log);
    s.host.set("probes", std::shared_ptr<AnimatorFactory>(probes));
    // The tail needs no world.
    s.host.ok("launcher = commands2.createAnimatorLauncherWithDynamicPosition("
              "commands2.createBeamTailPosition(commands2.capsuleAttack(1, 1, 0, 0)), probes, false)");
    auto root = machineOf({s.host.command("launcher"), s.host.command("transform")});
    // A root without a parent makes the launcher add below it; the recursive ENTER also enters the
    // new child.
    root->executeEnterR(Event(Event::ENTER));
    ASSERT_EQ(root->children.size(), 1u);
    EXPECT_TRUE(root->children[0]->entered);

    // An empty factory makes nothing, so node2 stays the parent's last child.
    probes->empty = true;
    auto node2 = machineOf({s.host.command("launcher")});
    s.parent->addChild(node2, 0.0);
    s.host.enter();
    EXPECT_EQ(s.parent->children.back(), node2);
}

TEST_F(Positions, AFactoryNodeThatHasAParentIsRefused) {
    auto taken = std::make_shared<libmachine::Machine>();
    s.parent->addChild(taken, 0.0);
    s.host.set("taken", std::shared_ptr<NodeAnimator>(taken));
    s.host.ok("launcher = commands2.createAnimatorLauncherWithDynamicPosition(commands2.createWarpYorpPosition(0, "
              "0), commands.createLuaFactory(function() return taken end), true)");
    // The factory returns a node that already has a parent, so the launcher throws
    // std::out_of_range; reaching ADD_FAILURE means nothing was thrown.
    try {
        s.host.command("launcher")->executeCommand(*node, Event(Event::ENTER));
        ADD_FAILURE();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "the node has a parent already");
    }
}

TEST_F(Positions, TheWarpMovesItsNodeToTheTargetOnEnterAndKeepsTheTarget) {
    auto target = std::make_shared<libmachine::Machine>();
    s.host.ok("place = commands2.createSimplePosition(1)");
    target->setCommand(s.host.command("place"));
    target->setPosition(Vector3d(7, 8, 9));
    s.host.set("target", std::shared_ptr<NodeAnimator>(target));
    // Lua drops its reference and collects garbage, and the local is reset next, so only the warp
    // can keep the target alive.
    s.host.ok("warp = commands2.yorpWarp(target); target = nil; collectgarbage()");
    std::weak_ptr<NodeAnimator> kept = target;
    target.reset();
    EXPECT_FALSE(kept.expired());
    auto warp = s.host.command("warp");
    EXPECT_EQ(warp->executeCommand(*node, Event(Event::ENTER)), Animator::CONTINUE);
    EXPECT_EQ(text(node->getPosition()), "7 8 9");
    node->setPosition(Vector3d(0, 0, 0));
    // Only ENTER moves the node; an update leaves it where it is.
    EXPECT_EQ(warp->executeCommand(*node, updateEvent(1.0)), Animator::CONTINUE);
    EXPECT_EQ(text(node->getPosition()), "0 0 0");
    // The warp answers none of the animator types.
    for (int type = 0; type < Animator::TYPE_TOTAL; ++type) EXPECT_EQ(warp->find(Animator::Type(type)), nullptr);
}

TEST_F(Positions, TheAimPositionNeedsAnInput) {
    auto bare = machineOf({s.host.command("transform")});
    s.parent->addChild(bare, 0.0);
    s.host.ok("launcher = commands2.createAnimatorLauncherWithDynamicPosition(commands2.createBeamYorpPosition(0, "
              "1), commands.createLuaFactory(function() return machine.createMachine() end))");
    // The bare node has no INPUT, so the aim-based position throws std::logic_error on ENTER.
    EXPECT_THROW(s.host.command("launcher")->executeCommand(*bare, Event(Event::ENTER)), std::logic_error);
}

}  // namespace
