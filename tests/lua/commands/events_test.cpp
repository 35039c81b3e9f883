// Event providers and Lua hooks.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "lua/host/host.hpp"

namespace {

using luahost::Host;
using luahost::Recorder;
using Event = Animator::Event;

// Checks the Lua event commands: time event providers firing listeners at time marks, the
// collision event provider, Lua callback commands, and hooks that run when a node enters, when it
// leaves, and at the next update. The fixture registers two Recorders as the Lua globals a and b.
// Each records the events it is run with as "TYPE time" entries joined by "; ", and take returns
// what was recorded since the previous take, so each check sees only what fired in between.
// Scripts build machines and add them to the scene, and host.enter and host.update(step, count)
// then drive them.
struct Events : ::testing::Test {
    Events() {
        for (const char* name : {"a", "b"}) {
            rec[name] = host.recorder(name);
        }
    }
    Host host;
    std::map<std::string, std::shared_ptr<Recorder>> rec;
};

TEST_F(Events, MarksFireInTheOrderAddedOnceReached) {
    // The listener at 10 is added before the one at 5, and this provider fires listeners in the
    // order they were added.
    host.ok("p = commands.createTimeEventProvider2()\n"
            "assert(commands.addTimeEventListener(p, 10, a) == p)\n"
            "commands.addTimeEventListener(p, 5, b)\n"
            "m = machine.setCommandToMachine(machine.createMachine(), p)\n"
            "action.addEnemy(scene, m)\n");
    host.enter();
    // Nine updates of 1 reach time 9: a's mark of 10 is not yet due, and b's mark of 5, though
    // passed, waits behind a.
    host.update(1.0, 9);
    EXPECT_EQ(rec["a"]->take() + rec["b"]->take(), "") << "b waits behind a";
    // At time 10 both fire: a exactly on its mark, b 10 - 5 = 5 late, and that lateness is passed
    // on as the event's time.
    host.update(1.0, 1);
    EXPECT_EQ(rec["a"]->take(), "ENTER 0");
    EXPECT_EQ(rec["b"]->take(), "ENTER 5") << "the overshoot is the ENTER's time value";
    // Each mark fires once per entry, so more time passes without firing anything.
    host.update(1.0, 5);
    EXPECT_EQ(rec["a"]->take() + rec["b"]->take(), "") << "once per entry";
    // A new ENTER starts the count over: 14 updates of 0.75 reach 10.5, so a fires 0.5 late and b
    // 10.5 - 5 = 5.5 late.
    host.node("m")->execute(Event(Event::ENTER));
    host.update(0.75, 14);
    EXPECT_EQ(rec["a"]->take(), "ENTER 0.5");
    EXPECT_EQ(rec["b"]->take(), "ENTER 5.5");
}

TEST_F(Events, AnimationMarksStartOverAtEveryWrapOrChange) {
    // This provider follows the animation time that the list sets up: a timer, its updater and a
    // single animation time of 4, so the marks at 0 and 2 come around again every cycle.
    host.ok("p = commands.createTimeEventProvider()\n"
            "commands.addTimeEventListener(p, 0, a)\n"
            "commands.addTimeEventListener(p, 2, b)\n"
            "l = commands.createCommandList()\n"
            "commands.addToCommandList(l, commands.createTimer(0))\n"
            "commands.addToCommandList(l, commands.createStandardTimerUpdater())\n"
            "commands.addToCommandList(l, commands.createAnimationTimes({4}))\n"
            "commands.addToCommandList(l, p)\n"
            "m = machine.setCommandToMachine(machine.createMachine(), l)\n"
            "action.addEnemy(scene, m)\n");
    host.enter();
    std::string fired;
    for (int i = 1; i <= 10; ++i) {
        host.update();
        if (!rec["a"]->take().empty()) fired += " a" + std::to_string(i);
        if (!rec["b"]->take().empty()) fired += " b" + std::to_string(i);
    }
    // Each listener fires every four updates, with b two updates after a.
    EXPECT_EQ(fired, " a1 b3 a5 b7 a9");
    host.update();  // time 2 of the cycle that began at update 9
    EXPECT_EQ(rec["b"]->take(), "ENTER 0");
    // A listener added meanwhile rewinds: marks already passed fire again.
    host.ok("commands.addTimeEventListener(p, 1, b)");
    // The cycle's time is now 3. Marks fire in the order they were added, so b's mark of 2 reports
    // 1 and its new mark of 1 reports 2.
    host.update();
    EXPECT_EQ(rec["a"]->take(), "ENTER 3");
    EXPECT_EQ(rec["b"]->take(), "ENTER 1; ENTER 2");
}

TEST_F(Events, AListenerMayAddListenersWhileTheProviderWalks) {
    // The first listener adds twenty listeners while the provider is still going through its list.
    host.ok("p = commands.createTimeEventProvider2()\n"
            "commands.addTimeEventListener(p, 1, commands.createLuaCallbackCommand(function()\n"
            "  for i = 1, 20 do commands.addTimeEventListener(p, 1000, a) end\n"
            "end))\n"
            "commands.addTimeEventListener(p, 1, b)\n"
            "m = machine.setCommandToMachine(machine.createMachine(), p)\n"
            "action.addEnemy(scene, m)\n");
    host.enter();
    host.update();
    // b, added before those twenty, still fires at time 1, and none of the new marks at 1000 is
    // reached.
    EXPECT_EQ(rec["b"]->take(), "ENTER 0");
    EXPECT_EQ(rec["a"]->take(), "");
}

TEST_F(Events, CollisionsFireTheHandler) {
    host.ok("c = commands.createCollisionEventProvider(a)");
    auto c = host.command("c");
    NodeAnimator node;
    // Every event gives CONTINUE. Only three of the six reach the handler, each recorded as ENTER
    // 0 even though td is 3.
    for (auto t : {Event::ENTER, Event::ATTACK, Event::UPDATE, Event::RECEIVE, Event::RENDER, Event::ATTACK}) {
        Event e(t);
        e.update.td = 3.0;
        EXPECT_EQ(c->executeCommand(node, e), Animator::CONTINUE);
    }
    EXPECT_EQ(rec["a"]->take(), "ENTER 0; ENTER 0; ENTER 0");
}

TEST_F(Events, WrongListenerArguments) {
    const struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"commands.addTimeEventListener(a, 1, b)", "bad argument #1 to 'addTimeEventListener' (time event provider "
                                                   "expected)"},
        {"commands.addTimeEventListener(commands.createTimeEventProvider(), 'x', 'y')", "bad argument #3"},
        {"commands.addTimeEventListener(commands.createTimeEventProvider(), 0/0, b)", "bad argument #2"},
        {"commands.createCollisionEventProvider()", "bad argument #1"},
        {"commands.createLuaCallbackCommand(1)", "function expected"},
        {"commands.catchEnterEventOf(scene, 1)", "function expected"},
        {"commands.callbackAtOnce()", "function expected"},
    };
    // fails expects the call to raise an error that contains the message: NaN is refused as a
    // time, and strings are refused where a command belongs.
    for (const auto& c : cases) {
        host.fails(c.call, c.message);
    }
}

TEST_F(Events, EnterHookAtTheFirstUpdate) {
    // never is never added to the scene, so its hook, which would raise an error, never runs.
    host.ok("m = machine.createIDMachine(3)\n"
            "commands.catchEnterEventOf(m, function(n) seen = (seen or '') .. commands.getIDOfAnimator(n) end)\n"
            "action.addEnemy(scene, m)\n"
            "never = machine.createMachine()\n"
            "commands.catchEnterEventOf(never, function() error('never') end)\n");
    host.enter();
    // Entering alone does not run the hook.
    EXPECT_TRUE(host.isNil("seen"));
    host.update(1.0, 3);
    // The hook runs once, at the first update, with m itself, and then removes itself from m.
    EXPECT_EQ(host.text("seen"), "3");
    EXPECT_TRUE(host.node("m")->hasNoChildren()) << "the hook left";

    // A failing hook stays, and a node without a parent can't be handed on.
    host.ok("f = machine.createMachine()\n"
            "commands.catchEnterEventOf(f, function() error('not yet') end)\n"
            "action.addEnemy(scene, f)\n");
    // A hook that raises an error stays attached, so it can run again at a later update.
    EXPECT_NE(luahost::thrownBy([&] { host.update(); }).find("not yet"), std::string::npos);
    EXPECT_FALSE(host.node("f")->hasNoChildren());
    host.ok("action.terminateImmediately(f)\n"
            "commands.catchEnterEventOf(scene, function() end)\n");
    // The scene has no parent, so the hook's turn at the update fails with this message.
    EXPECT_EQ(luahost::thrownBy([&] { host.update(); }), "catchEnterEventOf: the node has no parent");
}

TEST_F(Events, LeaveHookWhenTheNodeLeaves) {
    // m ends itself after time 2, and its leave hook runs when it goes.
    host.ok("m = machine.setCommandToMachine(machine.createIDMachine(4), commands.terminateAfterTime(2))\n"
            "commands.catchLeaveEventOf(m, function(n) left = (left or '') .. commands.getIDOfAnimator(n) end)\n"
            "action.addEnemy(scene, m)\n"
            "loose = machine.createMachine()\n"
            "commands.catchLeaveEventOf(loose, function() error('never') end)\n");
    host.enter();
    host.update(1.0, 1);
    // After one update m is still in the scene, so the hook has not run.
    EXPECT_TRUE(host.isNil("left"));
    host.update(1.0, 3);
    EXPECT_EQ(host.text("left"), "4");
    // loose never entered the tree; dropping it and collecting garbage must not run its hook.
    host.ok("loose = nil\ncollectgarbage()");
}

TEST_F(Events, OnceHookAtTheNextUpdateOrGoneAtARenderFirst) {
    host.ok("commands.addChild(scene, commands.callbackAtOnce(function() once = (once or 0) + 1 end))");
    host.enter();
    // Three updates, yet the callback runs only once.
    host.update(1.0, 3);
    EXPECT_EQ(host.number("once"), 1.0);
    host.ok("commands.addChild(scene, commands.callbackAtOnce(function() error('rendered first') end))");
    const size_t children = host.scene->countChildren();
    // A render that comes before any update removes the callback without running it; the update
    // that follows confirms that nothing raises an error.
    host.render();
    EXPECT_EQ(host.scene->countChildren(), children - 1);
    host.update();
}

TEST_F(Events, CallbackCommandOnEveryEnter) {
    host.ok("n = 0\n"
            "c = commands.createLuaCallbackCommand(function(node) n = n + commands.getIDOfAnimator(node) end)\n"
            "p = commands.createTimeEventProvider2()\n"
            "commands.addTimeEventListener(p, 2, c)\n"
            "l = commands.createCommandList()\n"
            "commands.addToCommandList(l, c)\n"
            "commands.addToCommandList(l, p)\n"
            "m = machine.setCommandToMachine(machine.createIDMachine(10), l)\n"
            "action.addEnemy(scene, m)\n");
    host.enter();
    // c is in the list, so entering m runs it once and adds m's id, 10.
    EXPECT_EQ(host.number("n"), 10.0);
    host.update(1.0, 3);
    // By time 2 the provider has run c a second time.
    EXPECT_EQ(host.number("n"), 20.0) << "fired by the provider";
}

}  // namespace
