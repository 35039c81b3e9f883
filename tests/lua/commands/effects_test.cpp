// Effect placement and ring timing without a window: launchEffect, the
// collision ring's hit-stop freeze, the ring as a node's mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "lua/host/host.hpp"
#include "stand_ins.hpp"
#include "zarv/particle.hpp"

namespace {

using luahost::Host;
using standins::enter;
using standins::update;
using Event = Animator::Event;

// Exercises the Lua effect commands through a Host without a window: where launchEffect puts the
// node it makes and which calls it rejects, how long a collision ring lives under a pausing
// parent, when the ring mesh reports DONE against a node's clock, and the argument checks of the
// ring and line makers. Each test builds its own Host and hands in C++ objects as Lua globals with
// set or setShared. It runs chunks with ok, which expects success, or run, which returns the error
// text, and then checks the C++ objects directly.
constexpr double PI = 3.141592653589793;

// Factory handed to launchEffect: it yields whatever node the test stored in next, so the test
// picks the effect node in advance, or leaves it null to get no node.
struct Maker : AnimatorFactory {
    // The same pointer comes back on every call, so two launches with one maker hand out one node
    // twice.
    std::shared_ptr<NodeAnimator> create() override { return next; }
    std::shared_ptr<NodeAnimator> next;
};

// The node at (10, 0, 0) fires (1, 2, 3) of its own frame: facing pi/2
// that is (11, 2, 3), facing 0 it is (12, -1, 3); the effect faces as the
// node does and becomes the scene's last child, entered at once.
TEST(Effects, LaunchEffectPlacesTheEffectInTheNodesFrameUnderTheRoot) {
    const struct {
        double angle;
        Vector3d at;
    } cases[] = {{PI / 2, {11, 2, 3}}, {0.0, {12, -1, 3}}};
    for (const auto& k : cases) {
        // A fresh Host per case, so the scene's last child can only be this case's effect.
        Host host;
        auto node = std::make_shared<standins::Walker>();
        node->position = Vector3d(10, 0, 0);
        node->angle = Angle(k.angle);
        auto maker = std::make_shared<Maker>();
        auto effect = std::make_shared<standins::Walker>();
        maker->next = effect;
        host.set("node", std::shared_ptr<NodeAnimator>(node));
        host.set("maker", std::shared_ptr<AnimatorFactory>(maker));
        // The node has to be in the scene and entered before the launch, so that the effect goes
        // under the root and is entered at once.
        host.ok("commands.addChild(scene, node)");
        host.enter();
        // select('#', ...) counts the values the call returns; 0 means launchEffect returns
        // nothing, not even nil.
        host.ok("n = select('#', commands.launchEffect(node, maker, commands.createVector(1, 2, 3)))");
        EXPECT_EQ(host.number("n"), 0.0) << "no result";
        // x and y are compared within 1e-12 because turning by pi/2 in doubles leaves tiny
        // residues; z is untouched by the turn and is compared exactly.
        EXPECT_NEAR(effect->position.x, k.at.x, 1e-12);
        EXPECT_NEAR(effect->position.y, k.at.y, 1e-12);
        EXPECT_EQ(effect->position.z, k.at.z);
        EXPECT_DOUBLE_EQ(effect->angle(), k.angle);
        EXPECT_EQ(effect->parent, host.scene.get());
        EXPECT_EQ(host.scene->children.back(), effect);
        EXPECT_TRUE(effect->entered);
    }
}

TEST(Effects, LaunchEffectWithoutATreeOrANode) {
    Host host;
    auto node = std::make_shared<standins::Walker>();
    auto maker = std::make_shared<Maker>();
    host.set("node", std::shared_ptr<NodeAnimator>(node));
    host.set("maker", std::shared_ptr<AnimatorFactory>(maker));
    // next is still null, so the factory yields no node and argument #2 is refused before anything
    // is attached, as the check that follows confirms.
    std::string e = host.run("commands.launchEffect(node, maker, commands.createVector(0, 0, 0))");
    EXPECT_NE(e.find("bad argument #2 to 'launchEffect' (the factory made no node)"), std::string::npos) << e;
    EXPECT_TRUE(node->hasNoChildren());
    // This time the maker yields a node, and the launching node, which has no parent, serves as
    // the root.
    maker->next = std::make_shared<standins::Walker>();
    host.ok("commands.launchEffect(node, maker, commands.createVector(0, 0, 0))");
    EXPECT_EQ(maker->next->parent, node.get()) << "a node without a parent is its own root";
    // The maker hands back the node it already gave, which now has a parent, so this second launch
    // is refused.
    e = host.run("commands.launchEffect(node, maker, commands.createVector(0, 0, 0))");
    EXPECT_NE(e.find("bad argument #2 to 'launchEffect' (the factory's node: the node has a parent already)"),
              std::string::npos)
        << e;
    // A plain number where a vector belongs is refused as argument #3.
    e = host.run("commands.launchEffect(node, maker, 1)");
    EXPECT_NE(e.find("bad argument #3"), std::string::npos) << e;
}

// A parent pausing for five updates holds the ring's clock for them.
TEST(Effects, ACollisionRingStandsStillWhileItsParentIsInHitStop) {
    Host host;
    // Builds a fresh ring under a fresh parent and returns the update on which the ring left its
    // parent, or 0 if it lasted all 40 updates.
    auto ends = [&host](bool paused) {
        host.ok("ring = commands.createCollisionRing(3, 1, 20, 0, 0, 1)");
        auto ring = host.node("ring");
        auto parent = std::make_shared<standins::Character>();
        parent->executeEnterR(enter());
        parent->addChild(ring, 0.0);
        for (int u = 1; u <= 40; ++u) {
            // Any positive pause during updates 1 to 5 puts the parent in hit-stop; from update 6
            // on it is 0.
            parent->pause = paused && u <= 5 ? 3.0 : 0.0;
            parent->executeR(update(1));
            // The ring removes itself from its parent when its life runs out, so a null parent
            // marks the update on which it ended.
            if (!ring->parent) return u;
        }
        return 0;
    };
    EXPECT_EQ(ends(false), 21);
    // Five paused updates move the end from update 21 to 26, so every paused update leaves the
    // ring's clock exactly where it was.
    EXPECT_EQ(ends(true), 26);
    host.ok("ring = commands.createCollisionRing(3, 1, 20, 0, 0, 1)");
    // A ring that was never attached can't be updated: execute throws out_of_range naming the
    // missing parent, and ADD_FAILURE flags a run that did not throw.
    try {
        host.node("ring")->execute(update(1));
        ADD_FAILURE() << "updated without a parent";
    } catch (const std::out_of_range& e) {
        EXPECT_NE(std::string(e.what()).find("the node has no parent"), std::string::npos) << e.what();
    }
}

// The ring's time is the node's clock: it ends its node as soon as the
// clock reads its life, on ENTER as well.
TEST(Effects, ARingAsTheNodesMeshEndsAtItsLife) {
    Host host;
    host.ok("c = commands.renderRingMesh(3, 1, 20, 0, 0, 0)");
    auto c = host.command("c");
    // getAnimationTimeOf gives the life, 20, whatever index it is asked for, a negative one
    // included.
    EXPECT_EQ(c->getAnimationTimeOf(0), 20.0);
    EXPECT_EQ(c->getAnimationTimeOf(-7), 20.0);
    ASSERT_NE(c->getMesh(), nullptr);
    // The command answers find with itself only for ANIMATION and MESH and with null for every
    // other type, so one object serves as both the node's mesh and its animation.
    for (int t = 0; t < Animator::TYPE_TOTAL; ++t)
        EXPECT_EQ(c->find(Animator::Type(t)), t == Animator::ANIMATION || t == Animator::MESH ? c.get() : nullptr);
    standins::Character node;
    const struct {
        Event event;
        double time;
        Animator::ExecuteResult result;
    } cases[] = {{enter(), 20.0, Animator::DONE},       {enter(), 19.9, Animator::CONTINUE},
                 {update(1), 19.9, Animator::CONTINUE}, {update(1), 20.0, Animator::DONE},
                 {update(1), 25.0, Animator::DONE},     {Event(Event::RENDER), 25.0, Animator::CONTINUE}};
    // One node is reused and only its timer.current.time changes. ENTER and UPDATE give DONE once
    // the time reaches 20 (20.0 or 25.0) and CONTINUE at 19.9, while RENDER gives CONTINUE even
    // past the life.
    for (const auto& k : cases) {
        node.timer.current.time = k.time;
        EXPECT_EQ(c->executeCommand(node, k.event), k.result) << k.event.type << " at " << k.time;
    }
}

TEST(Effects, RingAndLineMakersReadEveryArgument) {
    Host host;
    // Default-built curves: these calls only need arguments of the right types.
    host.setShared("v", std::make_shared<ParticleVector3d>());
    host.setShared("a", std::make_shared<ParticleAngle>());
    host.setShared("col", std::make_shared<ParticleColor>());
    // p is a valid line point for the createEffectLine cases below.
    host.ok("p = commands.createEffectLinePoint(v, a, col)");
    const struct {
        const char* chunk;
        const char* message;
    } cases[] = {
        {"commands.createRingMesh(3, 1, 20, 0, 0)", "bad argument #6"},
        {"commands.renderRingMesh(3, 1, 0/0, 0, 0, 1)", "bad argument #3"},
        {"commands.createCollisionRing('x', 1, 20, 0, 0, 1)", "bad argument #1"},
        {"commands.createEffectLinePoint(v, v, col)", "bad argument #2"},
        {"commands.createEffectLine(3, 2, 4, p, v)", "bad argument #5"},
        {"commands.createEffectLine(3.5e10, 2, 4, p, p)", "bad argument #1"},
    };
    // The cases run in turn: five numbers leave the sixth missing; 0/0 is NaN; a string comes
    // first; a vector sits in an angle slot; a vector sits where a point belongs; and 3.5e10 is
    // refused even with valid points. Each chunk must fail with the text given.
    for (const auto& k : cases) {
        const std::string e = host.run(k.chunk);
        EXPECT_NE(e.find(k.message), std::string::npos) << k.chunk << ": " << e;
    }
}

}  // namespace
