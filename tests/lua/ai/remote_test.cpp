// Remote characters: the jitter buffer and replay of remote timers, and the
// groups of remote controllers.
#include <gtest/gtest.h>

#include <cmath>

#include "online_fixture.hpp"
#include "vx/math/vector.hpp"

namespace {

using namespace onlinetest;
using Event = Animator::Event;

// Drives a remote character through luahost::Host updates to pin down how a remote timer queues
// incoming states, holds them in a jitter buffer and replays one per update. Each replay is
// applied to the node's position, angle, input, life and animation timer. Scene builds a character
// with makeRemote, adds it to the enemies group and enters the scene, so each test starts from an
// entered timer that is not yet buffering. The tests feed states made by the fixture's state
// helper and read them back through r.position() and r.clock(). The last test checks how a remote
// controller takes its group and mask from the group node it sits under.
constexpr double PI = vx_math::PI;

// A remote character in the scene's enemies group, entered.
struct Scene {
    luahost::Host host;
    // Initialised before Scene's constructor body runs, so the node exists when it is added to
    // enemies.
    Remote r = makeRemote(5);
    Scene() {
        host.scene->enemies()->addChild(r.node, 0.0);
        enterScene(host);
    }
    // Steps the host by 1.0 per update, n updates in a row.
    void update(int n = 1) { host.update(1.0, n); }
    double x() const { return r.position().x; }
};

TEST(RemoteTimer, BuffersFourStatesThenReplaysOnePerUpdate) {
    Scene s;
    // An entered timer that finds its queue empty switches into buffering here.
    s.update();  // nothing queued: buffering from now on
    EXPECT_EQ(s.x(), 0.0);
    for (float x : {1.0f, 2.0f, 3.0f}) s.r.timer->add(state(x));
    s.update();
    // Three states: still buffering, but standing where the first puts it
    // rather than where it was made.
    EXPECT_EQ(s.x(), 1.0);
    EXPECT_EQ(s.r.clock().next.event, Timer::NONE) << "no animation starts before the replay";
    s.r.timer->add(state(4.0f));
    // With four queued the buffer is full, but replay starts only on the following update: x stays
    // 1 now, and the next update replays state 1.
    s.update();
    EXPECT_EQ(s.x(), 1.0) << "the update that sees the fourth still holds";
    s.update();
    EXPECT_EQ(s.x(), 1.0);
    EXPECT_EQ(s.r.clock().current.event, Timer::CHANGE) << "the first replay starts its animation";
    // 10.0 is the time that state() gives its item, as the unknown-animation test also reads back.
    EXPECT_EQ(s.r.clock().current.time, 10.0);
    EXPECT_EQ(s.r.clock().next.event, Timer::NONE);
    s.update();
    EXPECT_EQ(s.x(), 2.0);
    EXPECT_EQ(s.r.clock().current.event, Timer::LOOP) << "later replays take the item as sent";
    EXPECT_EQ(s.r.clock().previous.time, 10.0);
    // Two more updates replay states 3 and 4 and empty the queue.
    s.update(2);
    EXPECT_EQ(s.x(), 4.0);

    // Run dry: it holds the last pose's animation and buffers again.
    s.update();
    EXPECT_EQ(s.x(), 4.0);
    const Timer& t = s.r.clock();
    // Running dry sets next to a copy of current with no event, so the animation holds instead of
    // restarting.
    EXPECT_EQ(t.next.time, t.current.time);
    EXPECT_EQ(t.next.index, t.current.index);
    EXPECT_EQ(t.next.event, Timer::NONE);
    for (float x : {5.0f, 6.0f, 7.0f}) s.r.timer->add(state(x));
    // Three states after running dry are not enough to leave buffering, so x stays at the last
    // replayed 4.
    s.update(3);
    EXPECT_EQ(s.x(), 4.0);
}

TEST(RemoteTimer, StatesThatStartNothingAreDroppedWhileMoreThanThreeWait) {
    Scene s;
    // Queued without an update in between: 1..4, then 5 pushes out 1 (NONE).
    s.r.timer->add(state(1.0f, Timer::NONE));
    s.r.timer->add(state(2.0f, Timer::NONE));
    s.r.timer->add(state(3.0f, Timer::LOOP));
    s.r.timer->add(state(4.0f, Timer::NONE));
    EXPECT_EQ(s.r.timer->queued(), 4u);
    // Five would wait, so the front one, state 1 with NONE, is dropped and the count stays at
    // four.
    s.r.timer->add(state(5.0f, Timer::NONE));
    EXPECT_EQ(s.r.timer->queued(), 4u);
    // A LOOP at the front stops the dropping: 2 is gone, 3 stays.
    s.r.timer->add(state(6.0f, Timer::NONE));
    EXPECT_EQ(s.r.timer->queued(), 4u);
    // The front is now state 3 with LOOP, so nothing is dropped and the count rises to five.
    s.r.timer->add(state(7.0f, Timer::NONE));
    EXPECT_EQ(s.r.timer->queued(), 5u);
    std::vector<double> seen;
    for (int i = 0; i < 5; ++i) {
        s.update();  // entered, not buffering: replays at once
        seen.push_back(s.x());
    }
    EXPECT_EQ(seen, (std::vector<double>{3, 4, 5, 6, 7}));
}

TEST(RemoteTimer, OverflowKeepsOnlyTheNewStateAndRestartsItsAnimation) {
    Scene s;
    s.r.timer->add(state(1.0f));
    s.update();
    ASSERT_EQ(s.x(), 1.0);
    // After these 64 queued states, adding one more leaves only that one queued.
    for (int i = 0; i < 64; ++i) s.r.timer->add(state(10.0f + float(i)));
    s.r.timer->add(state(99.0f));
    EXPECT_EQ(s.r.timer->queued(), 1u);
    s.update();
    EXPECT_EQ(s.x(), 99.0);
    // The states in between were discarded, so the replay treats 99 as a new animation and starts
    // it with CHANGE.
    EXPECT_EQ(s.r.clock().current.event, Timer::CHANGE);
}

// A character made during an update, whose state comes in the same
// update, is drawn there first, and only the first state places it.
TEST(RemoteTimer, TheFirstStatePlacesTheCharacterBeforeItIsDrawn) {
    Scene s;
    s.r.timer->add(state(2.0f));
    // Rendering before any update applies the position of the first queued state without consuming
    // it; the later update still replays it.
    s.r.timer->executeCommand(*s.r.node, Event(Event::RENDER));
    EXPECT_EQ(s.x(), 2.0);
    s.r.node->setPosition(Vector3d(5, 0, 0));  // moved by something else
    s.r.timer->add(state(3.0f));
    s.r.timer->executeCommand(*s.r.node, Event(Event::RENDER));
    EXPECT_EQ(s.x(), 5.0) << "a later state waits for its replay";
    s.update();
    EXPECT_EQ(s.x(), 2.0);
    EXPECT_EQ(s.r.clock().current.event, Timer::CHANGE) << "the replay starts its animation as ever";
}

TEST(RemoteTimer, EnterStartsTheInitialAnimation) {
    luahost::Host host;
    Remote r = makeRemote(5);
    // Set before entering: enter copies index 3 into all three items, with CHANGE on previous and
    // no event on current or next.
    r.timer->setInitialAnimation(3);
    host.scene->enemies()->addChild(r.node, 0.0);
    enterScene(host);
    const Timer& t = r.clock();
    EXPECT_EQ(t.next.index, 3);
    EXPECT_EQ(t.current.index, 3);
    EXPECT_EQ(t.previous.index, 3);
    EXPECT_EQ(t.current.time, 0.0);
    EXPECT_EQ(t.next.event, Timer::NONE);
    EXPECT_EQ(t.current.event, Timer::NONE);
    EXPECT_EQ(t.previous.event, Timer::CHANGE);
}

TEST(RemoteTimer, ReplayAppliesInputPositionAngleAndLife) {
    Scene s;
    RemoteState a = state(1.0f);
    a.axis = Vector3(7.0f, 8.0f, 9.0f);
    a.buttons = 1u | 8u | 16u | 0x80000000u;  // attack, potion, and bits it ignores
    a.life = 42;
    s.r.timer->add(a);
    s.update();
    const Input& in = s.r.node->getInput();
    // The timer is itself the node's Input, so a replay writes input straight where the node reads
    // it.
    EXPECT_EQ(&in, static_cast<const Input*>(s.r.timer.get()));
    EXPECT_TRUE(in.getButton(Input::BUTTONS_ATTACK));
    EXPECT_FALSE(in.getButton(Input::BUTTONS_SPECIAL));
    EXPECT_FALSE(in.getButton(Input::BUTTONS_AVOID));
    EXPECT_TRUE(in.getButton(Input::BUTTONS_POTION));
    EXPECT_FALSE(in.getButton(Input::BUTTONS_MENU));
    Vector3d axis = in.getAxis(Input::AXES_ACTION);
    EXPECT_EQ(axis.x, 7.0);
    EXPECT_EQ(axis.z, 9.0);
    // The y of 2.0 and the angle 0.5 come from state(1.0f), not from fields set above.
    EXPECT_EQ(s.r.position().y, 2.0);
    EXPECT_EQ(s.r.node->getAngle()(), 0.5);
    EXPECT_EQ(s.r.node->status.receive.life, 42);

    // Without a status there is no life to set, and nothing fails.
    s.r.node->withStatus = false;
    s.r.timer->add(state(2.0f));
    s.update();
    EXPECT_EQ(s.x(), 2.0);
    EXPECT_EQ(s.r.node->status.receive.life, 42);
}

TEST(RemoteTimer, AnglesAreBroughtIntoRange) {
    const struct {
        float sent;
        double applied;
    } cases[] = {
        {4.0f, 4.0 - 2 * PI},
        {-float(PI), PI},  // the float nearest -pi lies just beyond it
        {1e30f, std::remainder(double(1e30f), 2 * PI)},
        {-7.0f, -7.0 + 2 * PI},
    };
    // Each case runs in a fresh Scene so only one angle is replayed. The result must lie in (-pi,
    // pi]: 4 becomes 4 - 2pi, -7 becomes about -0.72, and a huge value is reduced like
    // std::remainder by 2pi.
    for (const auto& c : cases) {
        Scene s;
        RemoteState st = state(1.0f);
        st.angle = c.sent;
        s.r.timer->add(st);
        s.update();
        const double a = s.r.node->getAngle()();
        EXPECT_GT(a, -PI) << c.sent;
        EXPECT_LE(a, PI) << c.sent;
        EXPECT_NEAR(a, c.applied, 1e-6) << c.sent;
    }
}

TEST(RemoteTimer, AnUnknownAnimationOrEventHoldsTheTimerOnly) {
    const struct {
        int index;
        int event;
    } cases[] = {{4, Timer::LOOP}, {-1, Timer::LOOP}, {1, 3}, {1, -1}};
    // Indexes 4 and -1 and events 3 and -1 are rejected here, while indexes 2 and 3 with LOOP are
    // taken.
    for (const auto& c : cases) {
        Scene s;
        s.r.timer->add(state(1.0f, Timer::LOOP, 2));
        s.update();
        RemoteState bad = state(2.0f, Timer::LOOP, c.index);
        bad.time.event = Timer::Event(c.event);
        bad.buttons = 2;
        s.r.timer->add(bad);
        s.r.timer->add(state(3.0f, Timer::LOOP, 3));
        // The bad state is replayed on this update: its position and button word 2 (the special
        // button) apply, but the timer keeps index 2 at time 10 with no next event.
        s.update();
        const Timer& t = s.r.clock();
        EXPECT_EQ(t.current.index, 2) << c.index << " " << c.event;
        EXPECT_EQ(t.current.time, 10.0);
        EXPECT_EQ(t.next.index, 2);
        EXPECT_EQ(t.next.event, Timer::NONE);
        EXPECT_EQ(s.x(), 2.0) << "the position still applies";
        EXPECT_TRUE(s.r.node->getInput().getButton(Input::BUTTONS_SPECIAL));
        // The good state queued behind the bad one replays next, so the bad one did not stall the
        // queue.
        s.update();
        EXPECT_EQ(s.r.clock().current.index, 3) << "the next good state plays on";
        EXPECT_EQ(s.r.clock().current.event, Timer::LOOP);
    }
}

TEST(RemoteController, TakesItsGroupFromTheGroupNode) {
    luahost::Host host;
    Remote player = makeRemote(1), enemy = makeRemote(2), talker = makeRemote(3);
    host.scene->players()->addChild(player.node, 0.0);
    host.scene->enemies()->addChild(enemy.node, 0.0);
    host.scene->talkables()->addChild(talker.node, 0.0);
    // No mask is set before entering; entering takes the group from the parent group node.
    EXPECT_EQ(player.node->getMask(), 0);
    enterScene(host);
    EXPECT_EQ(player.node->getGroup(), Animator::GROUP_PLAYER);
    EXPECT_EQ(player.node->getMask(), 1);
    EXPECT_EQ(enemy.node->getGroup(), Animator::GROUP_ENEMY);
    // Enemies and talkables get mask 3, players get 1.
    EXPECT_EQ(enemy.node->getMask(), 3);
    EXPECT_EQ(talker.node->getMask(), 3);
    EXPECT_EQ(enemy.node->getWidth(), 1.0);
    EXPECT_EQ(enemy.node->getHeight(), 2.0);
    enemy.node->setVelocity(Vector3d(1, 2, 3));
    EXPECT_EQ(enemy.node->getVelocity().z, 3.0);
    // The controller answers the position and velocity roles but not the timer role, and the timer
    // does not answer position.
    EXPECT_EQ(enemy.controller->find(Animator::POSITION), enemy.controller.get());
    EXPECT_EQ(enemy.controller->find(Animator::VELOCITY), enemy.controller.get());
    EXPECT_EQ(enemy.controller->find(Animator::TIMER), nullptr);
    EXPECT_EQ(enemy.timer->find(Animator::POSITION), nullptr);
}

}  // namespace
