// Talk, items, the menu button and stairs in an action scene with its
// physics world: players, talkables and items built as machines.
#include <cmath>
#include <memory>
#include <string>

#include "lua/commands/input.hpp"
#include "lua/commands2/fixture.hpp"
#include "lua/host/arena.hpp"
#include "vx/physics/collisionobject.hpp"
#include "vx/physics/rigidbody.hpp"

namespace {

using namespace c2test;
using luahost::Recorder;

// A machine in a group of the scene: position, aim point, clock and heading
// from a recorder, then the commands given; optionally a sphere body in the
// world in the group of its node.
struct Actor {
    // Shared so a test can read and change the machine's position, input, timer and angle after
    // construction; the node's command list keeps the same recorder.
    std::shared_ptr<Recorder> state = std::make_shared<Recorder>();
    MachinePtr node;
    std::unique_ptr<VxRigidBody> body;

    // A negative id builds a plain Machine; any other id builds an IDMachine with that id, which
    // is how the Stairs test gives its player the id 1 that one stair watches for.
    Actor(luahost::Host& host, const std::shared_ptr<NodeAnimator>& group, const Vector3d& p,
          std::initializer_list<std::shared_ptr<Command>> commands, int id = -1) {
        // The answer calls select the animator types this recorder replies to for the machine; a
        // type not listed here would have to come from one of the given commands.
        state->answer(Animator::POSITION)
            .answer(Animator::INPUT)
            .answer(Animator::TIMER)
            .answer(Animator::ANIMATION)
            .answer(Animator::ANGLE);
        state->position = p;
        // The recorder goes into the list ahead of the given commands, so those commands run on a
        // machine whose state is already answered.
        auto list = std::make_shared<libcommands::CommandList>();
        list->add(state);
        for (const auto& c : commands) list->add(c);
        node = id < 0 ? std::make_shared<libmachine::Machine>() : std::make_shared<libmachine::IDMachine>(id);
        node->setCommand(list);
        // Adding to the group at time 0.0 puts the machine in the scene tree, where host.enter and
        // host.update reach it.
        group->addChild(node, 0.0);
        (void)host;
    }
    // Gives the machine a sphere of radius 0.5 with mass 0.0 that carries the node as its owner.
    // It is placed at the recorder's position at the moment of the call and is entered in `group`
    // with the mask 0xFFFF, so it meets every group.
    void withBody(const VxSharedDynamicsWorld& world, uint16_t group) {
        body = std::make_unique<VxRigidBody>(std::make_shared<VxSphere>(0.5), 0.0, node.get());
        body->setPosition(state->position);
        body->enter(world, group, 0xFFFF);
    }
    // The body is taken out of the world before the unique_ptr destroys it, so the world is never
    // left holding a destroyed body.
    ~Actor() {
        if (body) body->leave();
    }
};

// Each test gets a talker at the origin in the players group whose command list ends with the
// sender. Talkables are made per test through talkable(), each with its own receiver and listener.
struct Talk : ::testing::Test {
    luahost::Host host;
    std::unique_ptr<Actor> talker;

    void SetUp() override {
        // The callbacks open a window by adding a machine to this widgets node, and that open
        // window is what holds back the input restore.
        host.set("widgets", host.scene->widgets());
        // onTalk counts its calls, stores both arguments for node() checks and opens one window.
        // `sender` is left global so the talker's constructor can fetch it with host.command.
        host.ok("calls = 0\n"
                "function onTalk(a, b)\n"
                "  calls = calls + 1; who = a; whom = b\n"
                "  commands.addChild(widgets, machine.createMachine())\n"
                "end\n"
                "sender = commands.sendTalk(3)");
        talker = std::make_unique<Actor>(host, host.scene->players(), Vector3d(0, 0, 0),
                                         std::initializer_list<std::shared_ptr<Command>>{host.command("sender")});
    }
    // A talkable at p facing `angle`: talk animation 3 at 1, within
    // `distance`; idle animation 5 at 2.
    std::unique_ptr<Actor> talkable(const Vector3d& p, double distance = 2.0, double angle = 0.0,
                                    const std::string& callback = "onTalk") {
        // The globals are rebuilt on each call, so every talkable gets its own receiver and
        // listener. std::to_string gives "2.000000" for 2.0, which Lua reads as the same number.
        host.ok("receiver = commands.receiveTalk(3, 1, " + std::to_string(distance) + ", " + callback +
                ")\nlistener = commands.talkerGoesAway(5, 2)");
        auto a = std::make_unique<Actor>(
            host, host.scene->talkables(), p,
            std::initializer_list<std::shared_ptr<Command>>{host.command("receiver"), host.command("listener")});
        // The heading is set after construction because the Actor constructor only sets the
        // position.
        a->state->angle = Angle(angle);
        // The sphere goes into the talkable group of the physics world at p.
        a->withBody(host.scene->getWorld(), Animator::GROUP_TALKABLE);
        return a;
    }
    // Counts only the direct children of the scene that are InputStateRestore nodes, so a value of
    // 1 means that exactly one restore is pending.
    size_t restores() {
        size_t n = 0;
        for (const auto& c : *host.scene)
            if (dynamic_cast<libcommands::InputStateRestore*>(c.get())) ++n;
        return n;
    }
};

TEST_F(Talk, StartsOnceWithinTheDistanceAndHandsTheControllerToTheDialogue) {
    // At 1.5 from the talker this talkable lies within its 2.0 distance.
    auto near = talkable(Vector3d(1.5, 0, 0));
    host.enter();
    host.update();
    EXPECT_EQ(host.number("calls"), 1);
    EXPECT_EQ(host.node("who"), talker->node);
    EXPECT_EQ(host.node("whom"), near->node);
    // The talk leaves the talker's controller in the half-menu state, and onTalk has not changed
    // it.
    EXPECT_EQ(talker->state->input.getState(), Input::STATES_SEMIGUI);
    EXPECT_EQ(near->state->timer.next.index, 3);
    EXPECT_EQ(near->state->timer.next.time, 1);
    // One restore is queued to give the controller back once the window is gone.
    EXPECT_EQ(restores(), 1u);
    // While the dialogue's window is open the restore waits; the talk does
    // not start again.
    host.update(1.0, 3);
    EXPECT_EQ(host.number("calls"), 1);
    // Windows closed: the controller is back, but a talker who stays near
    // hears no second conversation.
    host.scene->widgets()->terminateFirstChild();
    host.update();
    EXPECT_EQ(talker->state->input.getState(), Input::STATES_ACTION);
    host.update(1.0, 3);
    EXPECT_EQ(host.number("calls"), 1);
    // Out of the distance (still inside the sender's sphere) and back: the
    // next approach talks.
    talker->state->position = Vector3d(-1, 0, 0);
    host.update();
    EXPECT_EQ(host.number("calls"), 1);
    // Back at 1.5 from the talkable, the new approach starts the second conversation.
    talker->state->position = Vector3d(0, 0, 0);
    host.update();
    EXPECT_EQ(host.number("calls"), 2);
}

// A shop opened from a talk gives the pointer to its list box: the menu
// state it set is kept (the half-menu state would leave the pointer in the
// world), and the talk still hands the controller back afterwards.
TEST_F(Talk, ACallbackThatPutsTheControllerInAMenuKeepsItThere) {
    // shop calls setInputState with true and stay with false. Each opens a window, so in both
    // cases the restore has something to wait for.
    host.ok("function shop(a, b)\n"
            "  action.setInputState(a, true)\n"
            "  commands.addChild(widgets, machine.createMachine())\n"
            "end\n"
            "function stay(a, b)\n"
            "  action.setInputState(a, false)\n"
            "  commands.addChild(widgets, machine.createMachine())\n"
            "end");
    host.enter();
    // Each round builds a fresh talkable with its own callback. At the end of a round the talkable
    // is terminated and an update runs, so only one talkable is in range at a time.
    for (const char* callback : {"shop", "stay"}) {
        auto keeper = talkable(Vector3d(1, 0, 0), 2.0, 0.0, callback);
        host.update();
        // shop's true leaves the controller in the GUI state, while stay's false leaves the
        // half-menu state that the talk itself sets.
        EXPECT_EQ(talker->state->input.getState(),
                  callback == std::string("shop") ? Input::STATES_GUI : Input::STATES_SEMIGUI)
            << callback;
        EXPECT_EQ(restores(), 1u) << callback;
        host.update(1.0, 3);
        EXPECT_EQ(restores(), 1u) << callback << ": the window is open";
        host.scene->widgets()->terminateFirstChild();
        host.update();
        EXPECT_EQ(talker->state->input.getState(), Input::STATES_ACTION) << callback;
        // Once the restore has run it is no longer a child of the scene.
        EXPECT_EQ(restores(), 0u) << callback;
        // Removes this round's talkable, and the update lets that take effect before the next
        // round builds its own.
        host.scene->talkables()->terminateFirstChild();
        host.update();
    }
}

TEST_F(Talk, AtTheDistanceOrWithAWindowOpenTheListenerOnlyTurns) {
    // (0, 2, 0) is exactly 2.0 from the talker, and the expected zero calls show that the distance
    // must be strictly undershot.
    auto far = talkable(Vector3d(0, 2, 0), 2.0, 0.0);  // exactly the distance
    host.enter();
    host.update();
    EXPECT_EQ(host.number("calls"), 0);
    // The talker lies in direction -π/2 from the talkable, so a heading of 0 moves by one step of
    // π/30 toward it.
    EXPECT_NEAR(far->state->angle(), -M_PI / 30, 1e-9) << "turns toward the talker";
    EXPECT_EQ(talker->state->input.getState(), Input::STATES_ACTION);

    auto near = talkable(Vector3d(1, 0, 0), 2.0, 0.0);
    // An open window in widgets blocks the talk even though this second talkable at 1.0 is within
    // range.
    host.scene->widgets()->addChild(std::make_shared<NodeAnimator>(), 0.0);
    near->state->angle = Angle(M_PI / 2);
    host.update();
    EXPECT_EQ(host.number("calls"), 0);
    // Seen from (1, 0, 0) the talker is at angle π, so a heading of π/2 grows by one π/30 step.
    EXPECT_NEAR(near->state->angle(), M_PI / 2 + M_PI / 30, 1e-9);
}

TEST_F(Talk, TwoTalkablesInRangeStartOneConversation) {
    // Both talkables are 1.0 from the talker and face π/2. The talker lies at angle π from a and
    // at angle 0 from b.
    auto a = talkable(Vector3d(1, 0, 0), 2.0, M_PI / 2);
    auto b = talkable(Vector3d(-1, 0, 0), 2.0, M_PI / 2);
    host.enter();
    host.update();
    EXPECT_EQ(host.number("calls"), 1);
    EXPECT_EQ(restores(), 1u);
    // Both got TALK: each turns toward the talker.
    EXPECT_NEAR(a->state->angle(), M_PI / 2 + M_PI / 30, 1e-9);
    EXPECT_NEAR(b->state->angle(), M_PI / 2 - M_PI / 30, 1e-9);
}

TEST_F(Talk, TheListenerTurnsTheShortWayAcrossPiAndIdlesWithoutTalk) {
    const double from = 170 * M_PI / 180, to = -170 * M_PI / 180;
    // The talkable sits at (cos 170°, sin 170°) · -1, about (0.985, 0.174). That is 1.0 from the
    // talker, beyond the 0.5 distance, and the talker lies at -170° from it.
    auto t = talkable(Vector3d(-std::cos(to), -std::sin(to), 0), 0.5, from);  // the talker lies at -170°
    host.enter();
    host.update();
    // Going from 170° toward -170°, the short way crosses π: one 6° step gives 176° and not 164°.
    EXPECT_NEAR(t->state->angle(), 176 * M_PI / 180, 1e-9);
    host.update(1.0, 3);
    // The three updates go 182° (which is -178°), then -172°, then -170°. The last step of 2°
    // stops at the target instead of overshooting by 6°.
    EXPECT_NEAR(t->state->angle(), to, 1e-9);
    // The talker walks away: every update sets the idle animation again.
    talker->state->position = Vector3d(50, 0, 0);
    host.update();
    // Clearing the timer shows that the next update writes the idle change again and not just
    // once.
    t->state->timer.next = Timer::Item();
    host.update();
    EXPECT_EQ(t->state->timer.next.event, Timer::CHANGE);
    EXPECT_EQ(t->state->timer.next.index, 5);
    EXPECT_EQ(t->state->timer.next.time, 2);
}

TEST_F(Talk, AFailingCallbackLeavesTheControllerFree) {
    // The Lua error raised by the callback comes out of host.update, where thrownBy catches it.
    host.ok("function broken() error('no dialogue') end");
    auto t = talkable(Vector3d(1, 0, 0), 2.0, 0.0, "broken");
    host.enter();
    EXPECT_NE(luahost::thrownBy([&] { host.update(); }).find("no dialogue"), std::string::npos);
    // The animation change to 3 happened before the callback failed, but the controller stayed in
    // action play and no restore was queued.
    EXPECT_EQ(t->state->timer.next.index, 3) << "the animation changed before the call";
    EXPECT_EQ(talker->state->input.getState(), Input::STATES_ACTION);
    EXPECT_EQ(restores(), 0u);
}

// ---- items ------------------------------------------------------------------

struct Items : ::testing::Test {
    luahost::Host host;
    // The probe factory writes each node it makes into this log, and take(log) reads the entries
    // back.
    std::vector<std::string> log;
    std::shared_ptr<ProbeFactory> effects = std::make_shared<ProbeFactory>(log);

    void SetUp() override {
        host.set("effects", std::shared_ptr<AnimatorFactory>(effects));
        // onArrival counts its calls and stores its argument. Its return value `again` decides
        // whether the item is dropped again.
        host.ok("calls = 0 again = false\n"
                "function onArrival(p) calls = calls + 1; got = p; return again end\n"
                "picker = commands.pickItem()");
    }
    std::unique_ptr<Actor> item(const Vector3d& p) {
        // The same probe factory serves as both the pick effect and the get effect, so log entries
        // "made 1" and "made 2" are the pick and the get in that order.
        host.ok("drop = commands.itemDropMotion(effects, effects, onArrival)");
        return std::make_unique<Actor>(host, host.scene->enemies(), p,
                                       std::initializer_list<std::shared_ptr<Command>>{host.command("drop")});
    }
    // A picker is a players-group machine whose list ends with the shared pickItem command.
    std::unique_ptr<Actor> picker(const Vector3d& p) {
        return std::make_unique<Actor>(host, host.scene->players(), p,
                                       std::initializer_list<std::shared_ptr<Command>>{host.command("picker")});
    }
};

TEST_F(Items, AnItemHopsTwoUnitsAndRestsFacingDown) {
    auto it = item(Vector3d(1, 2, 1));
    host.enter();
    // Sixteen updates take the item from z 1 up to z 3, and sixteen more bring it back to 1.
    host.update(1.0, 16);
    EXPECT_EQ(text(it->state->position), "1 2 3");
    host.update(1.0, 16);
    EXPECT_EQ(text(it->state->position), "1 2 1");
    host.update(1.0, 5);
    EXPECT_EQ(text(it->state->position), "1 2 1");
    EXPECT_NEAR(it->state->angle(), -M_PI / 2, 1e-12);
}

TEST_F(Items, ThePickerTakesWhatLiesUnderItsAimPointInActionPlayOnly) {
    auto it = item(Vector3d(3.9, 0, 0));
    auto p = picker(Vector3d(0, 0, 0));
    p->state->input.axes[Input::AXES_ACTION] = Vector3d(3.9, 0, 0.4);
    p->state->input.setState(Input::STATES_GUI);
    host.enter();
    // Thirty-two updates finish the hop, so the item lies still at its drop point. In the GUI
    // state nothing is picked even with the aim point on it.
    host.update(1.0, 32);
    EXPECT_EQ(take(log), "") << "no pick outside action play";
    p->state->input.setState(Input::STATES_ACTION);
    host.update();
    // The pick effect appears at the item's resting point with heading -π/2.
    EXPECT_EQ(take(log), "made 1 at 3.9 0 0 angle -1.5708") << "the pick effect at the item";
    // The item flies 1/3 a frame toward the picker 3.9 away: 12 updates,
    // the first in the update of the pick.
    host.update(1.0, 10);
    // Together with the pick update these are eleven updates. At 1/3 per update, 3.9 needs 11.7,
    // so the item has not yet arrived.
    EXPECT_EQ(host.number("calls"), 0);
    host.update();
    EXPECT_EQ(host.number("calls"), 1);
    EXPECT_EQ(host.node("got"), p->node);
    EXPECT_EQ(take(log), "made 2 at 0 0 0 angle -1.5708") << "the get effect where it was taken";
    // Once it is taken without a true answer, the item leaves the enemies group.
    EXPECT_EQ(host.scene->enemies()->countChildren(), 0u) << "taken: the item ends";
}

TEST_F(Items, ATrueAnswerDropsTheItemAgainWhereItArrived) {
    host.ok("again = true");
    // At 1/3 per update, 1.9 takes 5.7 updates, so the item arrives within the six below.
    auto it = item(Vector3d(1.9, 0, 0));
    auto p = picker(Vector3d(0, 0, 0));
    p->state->input.axes[Input::AXES_ACTION] = Vector3d(1.9, 0, 0);
    host.enter();
    host.update(1.0, 6);
    EXPECT_EQ(host.number("calls"), 1);
    EXPECT_EQ(host.scene->enemies()->countChildren(), 1u);
    // The true answer keeps the item in the tree and drops it at the picker's position.
    EXPECT_EQ(text(it->state->position), "0 0 0");
    // It hops from there, and the picker (aiming at it) picks it again.
    p->state->input.axes[Input::AXES_ACTION] = Vector3d(0, 0, 0);
    // The item now lies on the picker with the aim point on it, so one update picks it and
    // delivers it again.
    host.update();
    EXPECT_EQ(host.number("calls"), 2);
}

TEST_F(Items, AGonePickerIsAnsweredWithoutArgumentADetachedOneIsFollowed) {
    auto it = item(Vector3d(3, 0, 0));
    {
        auto p = picker(Vector3d(0, 0, 0));
        p->state->input.axes[Input::AXES_ACTION] = Vector3d(3, 0, 0);
        host.enter();
        // This first update picks the item, which moves 1/3 toward the picker.
        host.update();
        // Detached, it is still followed.
        NodeAnimator::terminate(p->node);
        host.update();
        // After a second update the terminated picker has still pulled the item a further 1/3, to
        // 3 - 2/3.
        EXPECT_NEAR(it->state->position.x, 3 - 2.0 / 3, 1e-9);
    }
    // The Actor p was destroyed when its scope ended. `got` is set to a string so that nil
    // afterwards can only come from the call.
    host.ok("got = 'unset'");
    host.update();
    EXPECT_EQ(host.number("calls"), 1);
    // onArrival ran with no argument, so `got` became nil.
    EXPECT_TRUE(host.isNil("got"));
}

// Out of the tree the item's sphere is out of the world: no query finds it
// and no picker picks it. Back in, it lies where the item now is.
TEST_F(Items, AnItemLeavesTheWorldWithTheTreeAndComesBackWhereItIsOnEnter) {
    auto it = item(Vector3d(3, 0, 0));
    auto p = picker(Vector3d(0, 0, 0));
    p->state->input.setState(Input::STATES_GUI);
    host.enter();
    // The thirty-two updates let the hop end with the item at rest at (3, 0, 0).
    host.update(1.0, 32);
    // A small probe sphere with no owner, moved to each point and tested against the item group
    // only.
    VxCollisionObject cursor(std::make_shared<VxSphere>(0.1), nullptr);
    auto itemsAt = [&](const Vector3d& at) {
        cursor.setPosition(at);
        return host.scene->getWorld()->contactTest(cursor.ptr(), Animator::GROUP_CURSOR, Animator::GROUP_ITEM).size();
    };
    EXPECT_EQ(itemsAt(Vector3d(3, 0, 0)), 1u);

    NodeAnimator::terminate(it->node);
    // Terminating the node takes its sphere out of the world at once, with no update needed.
    EXPECT_EQ(itemsAt(Vector3d(3, 0, 0)), 0u);
    p->state->input.setState(Input::STATES_ACTION);
    p->state->input.axes[Input::AXES_ACTION] = Vector3d(3, 0, 0);
    host.update(1.0, 3);
    // The picker is in action play and aims at the item's old place, yet no effect was made.
    EXPECT_EQ(effects->made, 0) << "nothing picked";

    it->state->position = Vector3d(5, 0, 0);
    // Adding the item back under the entered enemies group puts its sphere in again at the item's
    // current position (5, 0, 0).
    host.scene->enemies()->addChild(it->node, 0.0);
    EXPECT_EQ(itemsAt(Vector3d(3, 0, 0)), 0u);
    EXPECT_EQ(itemsAt(Vector3d(5, 0, 0)), 1u);
    p->state->input.axes[Input::AXES_ACTION] = Vector3d(5, 0, 0.5);
    host.update();
    EXPECT_EQ(take(log), "made 1 at 5 0 0 angle -1.5708");
}

// ---- menu button and stairs --------------------------------------------------

struct Menu : ::testing::Test {
    luahost::Host host;
    // Two players with empty command lists, so the menu button is read only from each recorder's
    // input.
    std::unique_ptr<Actor> first, second;

    void SetUp() override {
        host.set("widgets", host.scene->widgets());
        // onMenu counts its calls, stores the player and opens one window, and that window keeps
        // the group blocked.
        host.ok("calls = 0\n"
                "function onMenu(p)\n"
                "  calls = calls + 1; who = p\n"
                "  commands.addChild(widgets, machine.createMachine())\n"
                "end");
        first = std::make_unique<Actor>(host, host.scene->players(), Vector3d(), std::initializer_list<std::shared_ptr<Command>>{});
        second = std::make_unique<Actor>(host, host.scene->players(), Vector3d(), std::initializer_list<std::shared_ptr<Command>>{});
        host.set("first", std::shared_ptr<NodeAnimator>(first->node));
        host.set("second", std::shared_ptr<NodeAnimator>(second->node));
        // Both players listen with the same callback. The first call's result must be nil, and the
        // second call's result is not checked.
        host.ok("assert(commands.listenMenuButton(first, onMenu) == nil)\ncommands.listenMenuButton(second, onMenu)");
    }
    // Sets or clears only the menu button in the player's recorded input.
    void press(Actor& a, bool down) { a.state->input.buttons[Input::BUTTONS_MENU] = down; }
};

TEST_F(Menu, OnePressOpensOneMenuAndABlockedGroupOpensNone) {
    press(*first, true);
    host.enter();
    host.update();
    // A button already held when the scene enters does not open a menu.
    EXPECT_EQ(host.number("calls"), 0) << "held at ENTER";
    press(*first, false);
    host.update();
    press(*first, true);
    host.update(1.0, 4);
    // Holding the button over four updates opens the menu only once.
    EXPECT_EQ(host.number("calls"), 1) << "held: one call";
    EXPECT_EQ(host.node("who"), first->node);
    EXPECT_EQ(first->state->input.getState(), Input::STATES_GUI);
    // While the first player is in its menu, nobody of the group opens one.
    press(*first, false);
    host.update();
    press(*first, true);
    press(*second, true);
    host.update();
    // With the first player's window open, neither a new press by the first player nor one by the
    // second opens a menu.
    EXPECT_EQ(host.number("calls"), 1);
    // Window closed, buttons released: free again.
    host.scene->widgets()->terminateFirstChild();
    press(*first, false);
    press(*second, false);
    // The two updates after the window closes and the buttons are released give the restore time
    // to run.
    host.update(1.0, 2);
    EXPECT_EQ(first->state->input.getState(), Input::STATES_ACTION);
    press(*second, true);
    host.update();
    EXPECT_EQ(host.number("calls"), 2);
    EXPECT_EQ(host.node("who"), second->node);
}

TEST(Stairs, FireWhenTheWatchedPlayerStepsIntoTheRectangle) {
    luahost::Host host;
    // The player gets the id 1, which the first stair watches. It starts at (11.9, 0.9, 7), where
    // the first update fires nothing.
    Actor player(host, host.scene->players(), Vector3d(11.9, 0.9, 7), {}, 1);
    host.ok("calls = 0 others = 0\n"
            "stair = commands.createStair(4, 2, 1, function() calls = calls + 1 end)\n"
            "commands.setPosition(stair, commands.createVector(10, 0, 0))\n"
            "other = commands.createStair(4, 2, 5, function() others = others + 1 end)\n"
            "commands.setPosition(other, commands.createVector(10, 0, 0))");
    // Both stairs sit at (10, 0, 0) in the entered enemies group and watch different ids.
    host.scene->enemies()->addChild(host.node("stair"), 0.0);
    host.scene->enemies()->addChild(host.node("other"), 0.0);
    host.enter();
    host.update();
    EXPECT_EQ(host.number("calls"), 0) << "inside at ENTER";
    struct Step {
        Vector3d p;
        double calls;
    };
    // All the steps agree with a rectangle from x 8 to 12 and y -1 to 1: 12.1 is outside, and
    // (11.9, 0.9) fires. (11.0, 0) is still inside and does not fire again. (10, 1.01) is outside,
    // the corner (12, 1) fires again, and the step to (8, -1) adds no call.
    const Step steps[] = {{{12.1, 0, 0}, 0}, {{11.9, 0.9, 0}, 1}, {{11.0, 0, 0}, 1},
                          {{10, 1.01, 0}, 1}, {{12, 1, 0}, 2}, {{8, -1, 0}, 2}};
    for (const Step& s : steps) {
        player.state->position = s.p;
        host.update();
        EXPECT_EQ(host.number("calls"), s.calls) << text(s.p);
    }
    // No player has id 5, so the second stair never fires.
    EXPECT_EQ(host.number("others"), 0) << "no player with id 5";
}

}  // namespace
