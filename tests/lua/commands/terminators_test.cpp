// Terminators and the two charge timers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lua/commands/timer_command.hpp"
#include "lua/host/host.hpp"

namespace {

using luahost::Host;
using luahost::Recorder;
using Event = Animator::Event;

// Adds a machine running the command `make` (Lua) to the scene and counts
// the updates until it is gone (0 when it is still there after `most`).
int updatesToEnd(const std::string& make, double td, int most = 100) {
    Host host;
    // The Lua globals `m` (the machine) and `scene` carry the node from the script into
    // `host.node` below; adding it as an enemy gives it a parent in the scene.
    host.ok("m = machine.setCommandToMachine(machine.createMachine(), " + make + ")\naction.addEnemy(scene, m)");
    // Entry happens once, before any counted update.
    host.enter();
    auto m = host.node("m");
    for (int i = 1; i <= most; ++i) {
        host.update(td);
        // A machine whose command ended is detached from the scene, so a null parent marks its
        // end. The returned count is the 1-based index of that update.
        if (!m->parent) return i;
    }
    return 0;
}

TEST(Terminators, LifeInFrames) {
    // Life is measured in frames, not updates: 10 frames take 10 updates of 1.0 but 20 of 0.5. A
    // life of 0 still needs one update and does not end at entry.
    EXPECT_EQ(updatesToEnd("commands.terminateAfterTime(10)", 1.0), 10);
    EXPECT_EQ(updatesToEnd("commands.terminateAfterTime(10)", 0.5), 20);
    EXPECT_EQ(updatesToEnd("commands.terminateAfterTime(0)", 1.0), 1);
    EXPECT_EQ(updatesToEnd("commands.terminateWithChildren()", 1.0), 1) << "no children before its first update";
}

// A Lua function that puts `last` after a clock on animation 0, the standard updater and a 3-frame
// length for that animation. With updates of 1.0 the animation ends on the third update.
const char* const clock3 =
    "(function(last)\n"
    "  local l = commands.createCommandList()\n"
    "  commands.addToCommandList(l, commands.createTimer(0))\n"
    "  commands.addToCommandList(l, commands.createStandardTimerUpdater())\n"
    "  commands.addToCommandList(l, commands.createAnimationTimes({3}))\n"
    "  return commands.addToCommandList(l, last)\n"
    "end)";

TEST(Terminators, AnimationEndWithAndWithoutCallback) {
    // Appending `(...)` to the function text calls it with the terminator as `last`.
    EXPECT_EQ(updatesToEnd(std::string(clock3) + "(commands.terminateOnAnimationEnd())", 1.0), 3);
    Host host;
    host.ok(std::string("m = machine.setCommandToMachine(machine.createMachine(), ") + clock3 +
            "(commands.terminateOnAnimationEnd(function(n) calls = (calls or 0) + 1 ; same = "
            "commands.isSameAnimator(n, m) end)))\n"
            "action.addEnemy(scene, m)\n");
    host.enter();
    // After two updates the animation has not ended, so the callback has not run yet.
    host.update(1.0, 2);
    EXPECT_TRUE(host.isNil("calls"));
    // The third update ends the animation: the callback runs once and receives the machine's own
    // node, and the machine leaves the scene as well.
    host.update(1.0, 1);
    EXPECT_EQ(host.number("calls"), 1.0);
    EXPECT_TRUE(host.boolean("same"));
    EXPECT_EQ(host.node("m")->parent, nullptr);

    // An error raised inside the callback escapes from the host update, and its message survives
    // in the thrown text.
    host.ok(std::string("m = machine.setCommandToMachine(machine.createMachine(), ") + clock3 +
            "(commands.terminateOnAnimationEnd(function() error('the bell rang') end)))\n"
            "action.addEnemy(scene, m)\n");
    host.update(1.0, 2);
    EXPECT_NE(luahost::thrownBy([&] { host.update(); }).find("the bell rang"), std::string::npos);
}

TEST(Terminators, CollisionEndsUntilTheNextEnter) {
    Host host;
    host.ok("t = commands.terminateOnCollision()");
    auto t = host.command("t");
    NodeAnimator node;
    // Only an ATTACK collision ends this command; a RECEIVE does not. After that, DONE holds
    // through updates and renders until the next ENTER clears it.
    EXPECT_EQ(t->executeCommand(node, luahost::updateEvent(1)), Animator::CONTINUE);
    EXPECT_EQ(t->executeCommand(node, Event(Event::RECEIVE)), Animator::CONTINUE);
    EXPECT_EQ(t->executeCommand(node, Event(Event::ATTACK)), Animator::DONE);
    EXPECT_EQ(t->executeCommand(node, luahost::updateEvent(1)), Animator::DONE);
    EXPECT_EQ(t->executeCommand(node, Event(Event::RENDER)), Animator::DONE);
    EXPECT_EQ(t->executeCommand(node, Event(Event::ENTER)), Animator::CONTINUE);
    EXPECT_EQ(t->executeCommand(node, luahost::updateEvent(1)), Animator::CONTINUE);
}

TEST(Terminators, TerrainHitsOnly) {
    Host host;
    host.ok("t = commands.terminateOnCollisionWithTerrain()");
    auto t = host.command("t");
    NodeAnimator node;
    NodeAnimator ground;  // the default group is the terrain's
    auto hit = [&](NodeAnimator* receiver) {
        Event e(Event::ATTACK);
        e.collision.receiver = receiver;
        return t->executeCommand(node, e);
    };
    // A hit whose receiver is the players' group does not count as terrain.
    EXPECT_EQ(hit(host.scene->players().get()), Animator::CONTINUE);
    EXPECT_EQ(t->executeCommand(node, luahost::updateEvent(1)), Animator::CONTINUE);
    EXPECT_EQ(hit(nullptr), Animator::CONTINUE) << "a hit without receiver is no terrain hit";
    EXPECT_EQ(hit(&ground), Animator::DONE);
    EXPECT_EQ(t->executeCommand(node, luahost::updateEvent(1)), Animator::DONE);
    // Each ATTACK replaces the earlier verdict, so a non-terrain hit after a terrain hit makes the
    // command continue again.
    EXPECT_EQ(hit(host.scene->enemies().get()), Animator::CONTINUE) << "each hit decides anew";
    EXPECT_EQ(t->executeCommand(node, luahost::updateEvent(1)), Animator::CONTINUE);
    hit(&ground);
    // ENTER clears a terrain verdict just as it clears a collision.
    EXPECT_EQ(t->executeCommand(node, Event(Event::ENTER)), Animator::CONTINUE);
    EXPECT_EQ(t->executeCommand(node, luahost::updateEvent(1)), Animator::CONTINUE);
}

// The child lives for 2 frames and leaves during the second update, but the parent only notices on
// the following update.
TEST(Terminators, EndsTheUpdateAfterTheLastChildLeft) {
    Host host;
    host.ok("m = machine.setCommandToMachine(machine.createMachine(), commands.terminateWithChildren())\n"
            "c = machine.setCommandToMachine(machine.createMachine(), commands.terminateAfterTime(2))\n"
            "commands.addChild(m, c)\n"
            "action.addEnemy(scene, m)\n");
    host.enter();
    auto m = host.node("m");
    host.update(1.0, 2);
    EXPECT_TRUE(m->parent) << "the child left during this update";
    host.update(1.0, 1);
    EXPECT_FALSE(m->parent);
}

TEST(ChargeTimers, KeshMeasuresThePreviousAnimationOnEnter) {
    Host host;
    auto clock = host.recorder("clock");
    // The clock recorder answers TIMER queries, so the commands under test read and write
    // `clock->timer`.
    clock->answer(Animator::TIMER);
        host.ok("k = commands.createKeshTimer(0.1, 0)\n"
            "m = machine.setCommandToMachine(machine.createMachine(), clock)\n");
    auto k = host.command("k");
    // The cast gives access to `getTime`, where the Kesh timer keeps its result.
    auto* timer = dynamic_cast<libcommands::TimerCommand*>(k.get());
    ASSERT_NE(timer, nullptr);
    auto m = host.node("m");
    const struct {
        double previous, ratio;
    } cases[] = {{5, 0.5}, {20, 1.0}, {-3, 0.0}, {0, 0.0}};
    for (const auto& c : cases) {
        clock->timer.previous.time = c.previous;
        k->executeCommand(*m, luahost::updateEvent(1));
        k->executeCommand(*m, Event(Event::ENTER));
        EXPECT_DOUBLE_EQ(timer->getTime(), c.ratio) << c.previous;
    }
    // A NaN second argument is rejected when the timer is created.
    host.fails("commands.createKeshTimer(1, 0/0)", "bad argument #2");
}

TEST(ChargeTimers, CadrelFiresEveryUpdatePastTheThresholdWithTheOvershoot) {
    Host host;
    auto held = host.recorder("held");
    auto clock = host.recorder("clock");
    clock->answer(Animator::TIMER);
            host.ok("c = commands.createCadrelTimer(30, held, {4, 5})\n"
            "m = machine.setCommandToMachine(machine.createMachine(), clock)\n");
    auto c = host.command("c");
    auto m = host.node("m");
    // With a threshold of 30, the first 29 one-frame updates after entry deliver nothing to
    // `held`. From then on, every update forwards an ENTER to `held` carrying the overshoot 0, 1,
    // 2, and the timer itself keeps returning CONTINUE.
    c->executeCommand(*m, Event(Event::ENTER));
    for (int i = 0; i < 29; ++i) c->executeCommand(*m, luahost::updateEvent(1));
    EXPECT_EQ(held->take(), "");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c->executeCommand(*m, luahost::updateEvent(1)), Animator::CONTINUE);
    EXPECT_EQ(held->take(), "ENTER 0; ENTER 1; ENTER 2");

    // The charge survives an entry in a kept animation only.
    clock->timer.current.index = 5;
    c->executeCommand(*m, Event(Event::ENTER));
    c->executeCommand(*m, luahost::updateEvent(1));
    EXPECT_EQ(held->take(), "ENTER 3");
    clock->timer.current.index = 3;
    c->executeCommand(*m, Event(Event::ENTER));
    c->executeCommand(*m, luahost::updateEvent(1));
    EXPECT_EQ(held->take(), "");

    // The kept list must be a plain sequence of integers: holes, named keys, key 0, fractions,
    // strings and non-tables are all rejected. An empty table is accepted.
    for (const char* bad : {"{[2] = 4}", "{x = 4}", "{[0] = 4}", "{4.5, 'x'}", "3"}) {
        host.fails(std::string("commands.createCadrelTimer(30, held, ") + bad + ")", "bad argument");
    }
    host.ok("commands.createCadrelTimer(30, held, {})");
}

}  // namespace
