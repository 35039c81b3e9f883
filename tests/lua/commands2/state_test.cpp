// Simple state commands: square positions, facings, capsule sizes, lives,
// the interval reset, the terminate pair and the layer change.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "lua/commands2/fixture.hpp"
#include "lua/commands2/state.hpp"
#include "zarv/mesh.hpp"

namespace {

using namespace c2test;
using luahost::Host;

TEST(State, PositionsAreSquareAndTheCapsuleKeepsItsWidth) {
    Host host;
    host.ok("p = commands2.createSimplePosition(1.5)\n"
            "t = commands2.createSimpleTransform(0.25)\n"
            "c = commands2.createCapsuleTransform(1, 4)\n");
    auto p = host.command("p"), t = host.command("t"), c = host.command("c");
    EXPECT_EQ(p->getWidth(), 3.0);
    EXPECT_EQ(p->getHeight(), 3.0);
    EXPECT_EQ(text(p->getPosition()), "0 0 0");
    EXPECT_EQ(t->getWidth(), 0.5);
    EXPECT_EQ(t->getHeight(), 0.5);
    EXPECT_EQ(c->getWidth(), 1.0);
    EXPECT_EQ(c->getHeight(), 4.0);
    EXPECT_EQ(c->getAngle()(), 0.0);

    // Roles: a position answers for POSITION, the transforms for POSITION
    // and ANGLE.
    for (int type = 0; type < Animator::TYPE_TOTAL; ++type) {
        const auto role = Animator::Type(type);
        EXPECT_EQ(p->find(role), role == Animator::POSITION ? p.get() : nullptr) << type;
        const bool placed = role == Animator::POSITION || role == Animator::ANGLE;
        EXPECT_EQ(t->find(role), placed ? t.get() : nullptr) << type;
        EXPECT_EQ(c->find(role), placed ? c.get() : nullptr) << type;
    }
    p->setPosition(Vector3d(1, 2, 3));
    EXPECT_EQ(text(p->getPosition()), "1 2 3");
}

// The mapping is a turn in the XY plane that sends local +Y to (cos a, sin a). For example, at
// angle 0 local (1,0) lands on (0,-1). The z component is compared exactly because it is never
// touched.
TEST(State, TheFacingTurnsLocalYOntoTheAngle) {
    libcommands2::SimpleTransform t(1.0);
    const struct {
        double angle;
        Vector3d local, world;
    } cases[] = {
        {0.0, {0, 1, 0}, {1, 0, 0}},
        {M_PI / 2, {0, 1, 0}, {0, 1, 0}},
        {M_PI, {0, 1, 5}, {-1, 0, 5}},
        {M_PI / 2, {1, 0, -2}, {1, 0, -2}},
        {0.0, {1, 0, 7}, {0, -1, 7}},
    };
    for (const auto& c : cases) {
        t.setAngle(Angle(c.angle));
        const Vector3d w = t.toWorldDirection(c.local);
        EXPECT_NEAR(w.x, c.world.x, 1e-12) << c.angle;
        EXPECT_NEAR(w.y, c.world.y, 1e-12) << c.angle;
        EXPECT_EQ(w.z, c.world.z) << "z passes unchanged";
    }
    // The angle is kept as given.
    t.setAngle(Angle(-3.0));
    // Unlike the quaternion rotation, -3 is not normalised.
    EXPECT_EQ(t.getAngle()(), -3.0);
}

// The update at which a life answers DONE, counting from 1.
int updatesUntilDone(Command& c, double td) {
    NodeAnimator node;
    EXPECT_EQ(c.executeCommand(node, Event(Event::ENTER)), Animator::CONTINUE);
    for (int n = 1; n <= 1000; ++n)
        if (c.executeCommand(node, updateEvent(td)) == Animator::DONE) return n;
    return -1;
}

TEST(State, ALifeEndsItsNodeAfterItsFramesAndRestartsOnEnter) {
    Host host;
    host.ok("zero = commands2.createSimpleLife(0)\n"
            "life = commands2.createSimpleLife(30)\n"
            "endless = commands2.createSimpleLife(math.huge)\n");
    auto zero = host.command("zero"), life = host.command("life"), endless = host.command("endless");
    // A life of 0 still needs one update. A life of 30 at a step of 1 ends on update 30.
    EXPECT_EQ(updatesUntilDone(*zero, 1.0), 1);
    EXPECT_EQ(updatesUntilDone(*life, 1.0), 30);
    EXPECT_EQ(updatesUntilDone(*endless, 1.0), -1) << "math.huge never ends";
    EXPECT_EQ(endless->getAnimationTimeOf(0), HUGE_VAL);
    // The same life at a step of 0.5 needs 60 updates, which shows that ENTER resets the elapsed
    // time.
    EXPECT_EQ(updatesUntilDone(*life, 0.5), 60) << "ENTER starts the life again";
    // The animation time is 30 for any index, including -1 and 7.
    for (int index : {-1, 0, 7}) EXPECT_EQ(life->getAnimationTimeOf(index), 30.0);
    EXPECT_EQ(life->find(Animator::ANIMATION), life.get());
    EXPECT_EQ(life->find(Animator::POSITION), nullptr);
    NodeAnimator node;
    for (auto type : {Event::LEAVE, Event::RENDER, Event::ATTACK, Event::RECEIVE})
        EXPECT_EQ(life->executeCommand(node, Event(type)), Animator::CONTINUE);

    // In a machine the node goes with the DONE, and reports the life as
    // the length of its animation.
    auto m = machineOf({life});
    // Once the node is inside a machine under the enemies, the DONE from the life detaches it from
    // its parent.
    host.scene->enemies()->addChild(m, 0.0);
    host.enter();
    EXPECT_EQ(m->getAnimationTimeOf(0), 30.0);
    host.update(1.0, 29);
    // After 29 updates the node is still attached; the 30th removes it.
    EXPECT_NE(m->parent, nullptr);
    host.update();
    EXPECT_EQ(m->parent, nullptr);
}

// The updates (from 1) after which the hit list was emptied.
std::string resetsOf(double interval, const std::vector<double>& steps) {
    // A life of 1000 keeps the node alive through every step list used here, so only the interval
    // resets are seen.
    auto multi = std::make_shared<libcommands2::SimpleLifeMultiAttack>(1000.0, interval);
    auto hits = std::make_shared<HitList>();
    auto m = machineOf({multi, hits});
    m->executeEnterR(Event(Event::ENTER));
    std::string at;
    int n = 0;
    for (double td : steps) {
        ++n;
        const int before = hits->resets;
        m->execute(updateEvent(td));
        // The update number is recorded whenever the HitList's reset count changed during that
        // update.
        if (hits->resets != before) at += (at.empty() ? "" : " ") + std::to_string(n);
        EXPECT_LE(hits->resets - before, 1) << "at most once per update";
    }
    return at;
}

TEST(State, TheMultiAttackLifeEmptiesTheHitListOncePerInterval) {
    // At a step of 1, time reaches 10, 20 and 30 on those updates. At 0.5 it takes twice as many
    // updates.
    EXPECT_EQ(resetsOf(10, std::vector<double>(31, 1.0)), "10 20 30");
    EXPECT_EQ(resetsOf(10, std::vector<double>(60, 0.5)), "20 40 60");
    // One step past two multiples: one reset now, the next one an update
    // later.
    EXPECT_EQ(resetsOf(10, {25, 1, 1, 1, 1, 1}), "1 2 6");
    // An interval of 0 or less resets on every update.
    EXPECT_EQ(resetsOf(0, {1, 1, 1}), "1 2 3");
    EXPECT_EQ(resetsOf(-5, {0.5, 0.5}), "1 2");
}

TEST(State, TheMultiAttackLifeEndsAndRestartsLikeALife) {
    // With a life of 3 and an interval of 2, the node ends on update 3; with steps of 0.5 it ends
    // on update 6.
    libcommands2::SimpleLifeMultiAttack multi(3.0, 2.0);
    EXPECT_EQ(updatesUntilDone(multi, 1.0), 3);
    EXPECT_EQ(multi.count, 2) << "reset at 2 only; the reset at 4 never came";
    EXPECT_EQ(updatesUntilDone(multi, 0.5), 6);
}

// A node whose ENTER and UPDATE go to a command; DONE ends it.
struct Pair {
    // Only the terminator's node is added under the enemies at first. The trigger's node waits
    // until a test adds it, which is when it enters.
    Host host;
    MachinePtr ending, triggering;
    Pair() {
        host.ok("trigger, terminator = commands2.createTerminateCommand()");
        ending = machineOf({host.command("terminator")});
        triggering = machineOf({host.command("trigger")});
        host.scene->enemies()->addChild(ending, 0.0);
        host.enter();
    }
};

TEST(State, TheTriggersEnterEndsTheTerminatorsNodeAtItsNextEvent) {
    Pair p;
    // Three updates pass before the trigger's node enters, so the terminator's node must still be
    // there.
    p.host.update(1.0, 3);
    EXPECT_NE(p.ending->parent, nullptr) << "a trigger that never entered ends nothing";
    // Entering the trigger does not end the terminator's node at once; that happens at its next
    // update.
    p.host.scene->talkables()->addChild(p.triggering, 0.0);  // enters now
    EXPECT_NE(p.ending->parent, nullptr);
    p.host.update();
    EXPECT_EQ(p.ending->parent, nullptr);
    EXPECT_NE(p.triggering->parent, nullptr) << "the trigger's own node stays";

    // Entering again starts over; a later ENTER of the trigger ends it again.
    p.host.scene->enemies()->addChild(p.ending, 0.0);
    p.host.update();
    EXPECT_NE(p.ending->parent, nullptr);
    // Terminating the trigger's node lets the next addChild enter it again, which re-arms the end.
    NodeAnimator::terminate(p.triggering);
    p.host.scene->talkables()->addChild(p.triggering, 0.0);
    p.host.update();
    EXPECT_EQ(p.ending->parent, nullptr);
}

TEST(State, AnEnterOfTheTerminatorsNodeAfterTheTriggerOverridesIt) {
    Pair p;
    // The terminator's node is removed and re-added after the trigger entered. Its own later ENTER
    // wins, so five updates leave it in place.
    NodeAnimator::terminate(p.ending);
    p.host.scene->talkables()->addChild(p.triggering, 0.0);
    p.host.scene->enemies()->addChild(p.ending, 0.0);
    p.host.update(1.0, 5);
    EXPECT_NE(p.ending->parent, nullptr);
}

TEST(State, TheTriggerAlwaysContinues) {
    Host host;
    host.ok("trigger, terminator = commands2.createTerminateCommand()");
    auto trigger = host.command("trigger");
    NodeAnimator node;
    // Every event type from ENTER to REMOTE_RECEIVE is sent to the trigger, so the trigger has
    // entered before the terminator is asked.
    for (int type = Event::ENTER; type <= Event::REMOTE_RECEIVE; ++type)
        EXPECT_EQ(trigger->executeCommand(node, Event(Event::Type(type))), Animator::CONTINUE);
    auto terminator = host.command("terminator");
    // Following that ENTER, the terminator answers DONE to RECEIVE. Its own ENTER then returns it
    // to CONTINUE, as RENDER shows.
    EXPECT_EQ(terminator->executeCommand(node, Event(Event::RECEIVE)), Animator::DONE);
    EXPECT_EQ(terminator->executeCommand(node, Event(Event::ENTER)), Animator::CONTINUE);
    EXPECT_EQ(terminator->executeCommand(node, Event(Event::RENDER)), Animator::CONTINUE);
}

// A command whose mesh can be swapped.
class Meshed : public Command {
public:
    std::shared_ptr<BasicMeshRenderer> getMesh() const override { return mesh; }
    std::shared_ptr<BasicMeshRenderer> mesh = std::make_shared<MeshLayer>(nullptr, VxGLL_FRONT);
};

// Layer 4 maps to VxGLL_SCREEN_ALPHA. The wrapper keeps the mesh the command held when
// setLayerOfCommand ran, answers only for MESH, and ignores every event.
TEST(State, TheLayerChangeWrapsTheMeshTheCommandHadAtTheCall) {
    Host host;
    auto meshed = std::make_shared<Meshed>();
    const std::shared_ptr<BasicMeshRenderer> first = meshed->mesh;
    host.set("meshed", std::shared_ptr<Command>(meshed));
    host.ok("layered = commands2.setLayerOfCommand(meshed, 4)");
    // Swapping the mesh after the call shows the wrapper kept the earlier one.
    meshed->mesh = std::make_shared<MeshLayer>(nullptr, VxGLL_MIDDLE);
    auto layered = host.command("layered");
    auto layer = std::dynamic_pointer_cast<MeshLayer>(layered->getMesh());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getLayer(), VxGLL_SCREEN_ALPHA);
    EXPECT_EQ(layer->child, first);
    for (int type = 0; type < Animator::TYPE_TOTAL; ++type)
        EXPECT_EQ(layered->find(Animator::Type(type)), type == Animator::MESH ? layered.get() : nullptr);
    NodeAnimator node;
    for (int type = Event::ENTER; type <= Event::REMOTE_RECEIVE; ++type)
        EXPECT_EQ(layered->executeCommand(node, Event(Event::Type(type))), Animator::IGNORED);
    // Layers round to the nearest integer, halves to even.
    host.ok("l = commands2.setLayerOfCommand(meshed, 2.5)");
    // 2.5 rounds to 2, which maps to VxGLL_MIDDLE.
    EXPECT_EQ(host.command("l")->getMesh()->getLayer(), VxGLL_MIDDLE);
}

}  // namespace
