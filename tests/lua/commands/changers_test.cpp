// Animation changers, the dispatcher, schedules, charge timing and the
// changers driven by movement.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "lua/commands/changers.hpp"
#include "lua/host/host.hpp"
#include "stand_ins.hpp"

namespace {

using luahost::Host;
using standins::enter;
using standins::itemText;
using standins::joined;
using standins::Tagged;
using standins::update;
using standins::Walker;
using Event = Animator::Event;

// A command made in Lua (`c = <make>`), run on a walker.
struct Rig {
    Host host;
    std::shared_ptr<Command> c;
    Walker w;

    explicit Rig(const std::string& make) {
        // Runs the Lua assignment `c = <make>` and keeps the command that `c` now holds, so each
        // rig wraps exactly one script-made command.
        host.ok("c = " + make);
        c = host.command("c");
    }
    // Hands the event and this rig's walker to the command and returns the command's own answer,
    // such as CONTINUE or DONE.
    Animator::ExecuteResult run(const Event& e) { return c->executeCommand(w, e); }
    // The pending change, then forgotten.
    std::string next() {
        // Reads the item the command left pending on the walker's timer, as "time index event".
        const std::string s = itemText(w.timer.next);
        // Resetting the pending item means each check sees only what the latest run set; without
        // it, a change from an earlier run would still show up.
        w.timer.next = Timer::Item();
        return s;
    }
};

// Text of a pending item with nothing set; a result equal to this means no changer fired.
const char* const NONE = "0 0 0";

// ---- changers -------------------------------------------------------------

TEST(Changers, ButtonsChangeAtEveryUpdateInTheirState) {
    // Made with index 3, time 7 and button 0, the change reads "7 3 2": time first, then index,
    // then the event code 2 that the changes in these tests carry. Here button 0 is held through
    // BUTTONS_ATTACK.
    Rig pushed("commands.changeAnimationIfButtonPushed(3, 7, 0)");
    pushed.w.input.buttons[Input::BUTTONS_ATTACK] = true;
    // Even with the button held, no event other than UPDATE sets a change.
    for (Event::Type t : {Event::ENTER, Event::LEAVE, Event::RENDER, Event::ATTACK, Event::RECEIVE}) {
        pushed.run(Event(t));
        EXPECT_EQ(pushed.next(), NONE) << t;
    }
    // The change is set on every update while the button is down, not just on the update where it
    // goes down.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(pushed.run(update(1)), Animator::CONTINUE);
        EXPECT_EQ(pushed.next(), "7 3 2");
    }
    pushed.w.input.buttons[Input::BUTTONS_ATTACK] = false;
    pushed.run(update(1));
    EXPECT_EQ(pushed.next(), NONE);

    // Index 1, time 0 and button 2, so it reads "0 1 2" on each update while button 2 is up.
    Rig released("commands.changeAnimationIfButtonReleased(1, 0, 2)");
    for (int i = 0; i < 2; ++i) {
        released.run(update(1));
        EXPECT_EQ(released.next(), "0 1 2") << "while up, not only at the release";
    }
    // Button 2 is held through BUTTONS_AVOID, and once it is down the released-changer stays
    // silent.
    released.w.input.buttons[Input::BUTTONS_AVOID] = true;
    released.run(update(1));
    EXPECT_EQ(released.next(), NONE);
}

TEST(Changers, AChordNeedsTwoPhysicalButtons) {
    // Each case pairs the logical special button with the raw `held` bit mask.
    const struct {
        bool logical;
        uint32_t held;
        bool changes;
    } cases[] = {{true, 0x1, false}, {true, 0x5, true}, {false, 0x5, false}, {true, 0x0, false}, {true, 0x80000001, true}};
    for (const auto& c : cases) {
        Rig r("commands.changeAnimationIfMultiButtonPushed(2, 1, 1)");
        r.w.input.buttons[Input::BUTTONS_SPECIAL] = c.logical;
        r.w.input.held = c.held;
        r.run(update(1));
        EXPECT_EQ(r.next(), c.changes ? "1 2 2" : NONE) << c.logical << " " << c.held;
    }
}

TEST(Changers, TargetCaughtWithinTheThreshold) {
    const struct {
        double distance;
        bool changes;
    } cases[] = {{2.0, true}, {2.0001, false}, {0.0, true}};
    for (const auto& c : cases) {
        Rig r("commands.changeAnimationIfTargetCatched(2.0, 4, 0)");
        r.w.position = Vector3d(1, 1, 1);
        r.w.aimAt(1, 1, 1 + c.distance);  // straight-line distance, height included
        r.run(update(1));
        EXPECT_EQ(r.next(), c.changes ? "0 4 2" : NONE) << c.distance;
    }
}

// In a machine with a real clock: the change comes in the update in which
// the animation wraps, not the one after.
TEST(Changers, ConnectAnimationChangesWhenTheAnimationWraps) {
    // Wires a real timer, its updater and animation lengths 3 and 10 ahead of connectAnimation(1,
    // 2), so the wrap comes from the timer and is not set by hand.
    Host host;
    host.ok("m = machine.createMachine()\n"
            "list = commands.createCommandList()\n"
            "commands.addToCommandList(list, commands.createTimer(0))\n"
            "commands.addToCommandList(list, commands.createStandardTimerUpdater())\n"
            "commands.addToCommandList(list, commands.createAnimationTimes({3, 10}))\n"
            "commands.addToCommandList(list, commands.connectAnimation(1, 2))\n"
            "machine.setCommandToMachine(m, list)\n"
            "action.addPlayer(scene, m)\n");
    host.enter();
    auto m = host.node("m");
    host.update(1.0, 2);
    // After these updates the pending item is time 2 on animation 0, with no event.
    EXPECT_EQ(itemText(m->getTimer().next), "2 0 0");
    host.update();
    // The update that would reach 3, the length given for animation 0, sets index 1 at time 2 in
    // its own pass.
    EXPECT_EQ(itemText(m->getTimer().next), "2 1 2") << "the wrap at 3 is replaced by the change";
    host.update();
    // One update later the timer has taken the change as its current item.
    EXPECT_EQ(itemText(m->getTimer().current), "2 1 2");
    host.update();
    // On animation 1 the connector stays quiet, so the clock just advances to 3 with event 0.
    EXPECT_EQ(itemText(m->getTimer().current), "3 1 0") << "no change after the wrap";
}

TEST(Changers, RandomChangerDrawsEvenlyWhileTheButtonIsDown) {
    // Button 4 is the one held through BUTTONS_MENU. The keys 2 and 1 are out of order, but
    // together they cover 1..2, which is accepted; each entry is {time, index}, so {10, 3} reads
    // "10 3 2".
    Rig r("commands.changeAnimationAtRandomIfButtonPushed(4, {[2] = {0, 5}, [1] = {10, 3}})");
    r.run(update(1));
    EXPECT_EQ(r.next(), NONE);
    r.w.input.buttons[Input::BUTTONS_MENU] = true;
    int first = 0, second = 0;
    // With 2000 draws, each of the two entries should come up about 1000 times. Needing more than
    // 850 each catches a biased draw, and any other text fails at once.
    for (int i = 0; i < 2000; ++i) {
        r.run(update(1));
        const std::string n = r.next();
        if (n == "10 3 2") {
            ++first;
        } else if (n == "0 5 2") {
            ++second;
        } else {
            ADD_FAILURE() << n;
        }
    }
    EXPECT_GT(first, 850);
    EXPECT_GT(second, 850);
}

TEST(Changers, TheDaggerTriggerPicksByTheMarkersWhileItsButtonIsDown) {
    Host host;
    // A node whose children serve as the markers the trigger checks.
    auto points = std::make_shared<NodeAnimator>();
    host.set("points", points);
    host.ok("c = commands.createKillerDaggerLTrigger(1, points, 4, 7, 9, 8)");
    auto c = host.command("c");
    Walker w;
    auto marker = std::make_shared<NodeAnimator>();
    const struct {
        bool pressed, marked;
        // Expected pending item after one update. The trigger's 4, 7 reads "4 7 2" and its 9, 8
        // reads "9 8 2".
        const char* next;
    } rows[] = {
        {false, false, NONE},
        {false, true, NONE},
        {true, true, "4 7 2"},   // markers out: the first animation
        {true, false, "9 8 2"},  // none: the second
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.pressed ? "pressed" : "released") + (row.marked ? ", marked" : ""));
        w.input.buttons[Input::BUTTONS_SPECIAL] = row.pressed;
        // Adds the marker only if it has no parent yet, and the next line removes it only if it
        // has one, so each row sets the marker state exactly once.
        if (row.marked && !marker->parent) points->addChild(marker, 0.0);
        if (!row.marked && marker->parent) NodeAnimator::terminate(marker);
        // ENTER, LEAVE and RENDER must leave nothing pending, which the next check asserts.
        for (Event::Type t : {Event::ENTER, Event::LEAVE, Event::RENDER}) c->executeCommand(w, Event(t));
        EXPECT_EQ(itemText(w.timer.next), NONE) << "only updates change";
        EXPECT_EQ(c->executeCommand(w, update(1)), Animator::CONTINUE);
        EXPECT_EQ(itemText(w.timer.next), row.next);
        // Clears the pending item so the next row starts from nothing.
        w.timer.next = Timer::Item();
    }
    // Another button does not count.
    w.input.buttons[Input::BUTTONS_SPECIAL] = false;
    // With BUTTONS_SPECIAL up, holding BUTTONS_ATTACK gives no change.
    w.input.buttons[Input::BUTTONS_ATTACK] = true;
    c->executeCommand(w, update(1));
    EXPECT_EQ(itemText(w.timer.next), NONE);
}

TEST(Changers, OnEventAndOnEnter) {
    Rig hit("commands.changeAnimationOnEvent(5, 0, 7)");
    // Loops over all eight event types, 0..7. Only RECEIVE, which is type 5 as made, sets time 0
    // on index 7.
    for (int t = 0; t < 8; ++t) {
        hit.run(Event(Event::Type(t)));
        EXPECT_EQ(hit.next(), t == Event::RECEIVE ? "0 7 2" : NONE) << t;
    }
    // Index 4 and time 12. This changer ignores UPDATE and fires on ENTER, whatever time the ENTER
    // carries.
    Rig force("commands.changeAnimation(4, 12)");
    force.run(update(1));
    EXPECT_EQ(force.next(), NONE);
    force.run(enter(3));
    EXPECT_EQ(force.next(), "12 4 2");
}

// A script condition (as the attack module makes them) drives the general
// changer; the Lua kind carries it.
TEST(Changers, AChangerOverAConditionObject) {
    struct Every : libcommands::Condition {
        // True on each non-update event, and on every second update (calls 2, 4, ...). So the
        // first update here gives nothing and the second sets the change.
        bool operator()(NodeAnimator&, const Animator::Event& e) override { return ++calls % 2 == 0 || e.type != Event::UPDATE; }
        int calls = 0;
    };
    Host host;
    auto every = std::make_shared<Every>();
    // Pushes the condition as a Lua value; from here on the Lua value holds a share of it.
    libcommands::pushCondition(host.L(), every);
    lua_setglobal(host.L(), "cond");
    host.ok("c = commands.createAnimationChanger(cond, 6, 1.5)\n"
            "d = commands.createAnimationChanger(cond, 2, 0)\n");
    // The four shares are this test's pointer, the Lua global and the changers `c` and `d`.
    EXPECT_EQ(every.use_count(), 4) << "the Lua value and both changers share it";
    auto c = host.command("c");
    Walker w;
    c->executeCommand(w, update(1));
    EXPECT_EQ(itemText(w.timer.next), NONE);
    c->executeCommand(w, update(1));
    // `c` was made with index 6 and time 1.5, so it reads "1.5 6 2".
    EXPECT_EQ(itemText(w.timer.next), "1.5 6 2");
    // `c` is a command, not a condition, so it is refused as argument 1.
    EXPECT_NE(host.run("commands.createAnimationChanger(c, 1, 1)").find("bad argument #1"), std::string::npos);
    // The kind every module shares for conditions.
    lua_getglobal(host.L(), "cond");
    // The condition value's metatable must be the very one registered under the name below.
    ASSERT_TRUE(lua_getmetatable(host.L(), -1));
    luaL_getmetatable(host.L(),
                      "static const char* Lua::getMetaNameOf() [with T = std::shared_ptr<{anonymous}::Condition>]");
    EXPECT_TRUE(lua_rawequal(host.L(), -1, -2));
    // Drops the two metatables from the Lua stack.
    lua_settop(host.L(), 0);
    c.reset();
    host.ok("cond = nil c = nil collectgarbage()");
    // What is left is this test's pointer and the changer still held by the Lua global `d`.
    EXPECT_EQ(every.use_count(), 2) << "released with the Lua value and the changer";
}

TEST(Changers, RefuseBadArguments) {
    Host host;
    const struct {
        const char* call;
        const char* error;
    } cases[] = {
        {"commands.changeAnimationIfButtonPushed(1, 0, 7)", "button outside 0..6"},
        {"commands.changeAnimationIfButtonReleased(1, 0, -1)", "button outside 0..6"},
        {"commands.changeAnimationIfMultiButtonPushed(1, 0/0, 1)", "bad argument #2"},
        {"commands.changeAnimationAtRandomIfButtonPushed(0, {})", "at least one"},
        {"commands.changeAnimationAtRandomIfButtonPushed(0, 5)", "bad argument #2"},
        {"commands.changeAnimationAtRandomIfButtonPushed(0, {{1, 2}, 3})", "entries must be"},
        {"commands.changeAnimationAtRandomIfButtonPushed(0, {{1, 2}, x = {1, 2}})", "table keys must be integers"},
        {"commands.changeAnimationAtRandomIfButtonPushed(0, {[3] = {1, 2}})", "table keys must be integers"},
        {"commands.changeAnimationAtRandomIfButtonPushed(0, {{1/0, 2}})", "bad argument"},
        {"commands.changeAnimationOnEvent(8, 0, 1)", "event type outside 0..7"},
        {"commands.changeAnimation(1, 1/0)", "bad argument #2"},
        {"commands.connectAnimation(1.5e10, 0)", "bad argument #1"},
        {"commands.createAnimationCommandTable(-1)", "slot count outside 0..65536"},
        {"commands.createAnimationCommandTable(65537)", "slot count outside 0..65536"},
        {"commands.setCommandToAnimationTable(commands.noneCommand(), 0, commands.noneCommand())",
         "animation command table expected"},
        {"commands.setCommandToAnimationTable(commands.createAnimationCommandTable(2), 2, commands.noneCommand())",
         "slot outside the table"},
        {"commands.setCommandToAnimationTable(commands.createAnimationCommandTable(0), 0, commands.noneCommand())",
         "slot outside the table"},
        {"commands.setCommandToAnimationTable(commands.createAnimationCommandTable(2), 1, 5)", "bad argument #3"},
    };
    // Each call must fail with a message containing the expected fragment; on a mismatch, the call
    // is run again to print the actual message.
    for (const auto& c : cases) EXPECT_NE(host.run(c.call).find(c.error), std::string::npos) << c.call << ": " << host.run(c.call);
    // 65536 is the largest slot count accepted.
    host.ok("assert(commands.createAnimationCommandTable(65536))");
}

// ---- the dispatcher -----------------------------------------------------------

struct DispatcherRig {
    Host host;
    std::vector<std::string> log;
    // The two Tagged commands log into `log`; the host gets Command pointers that share ownership
    // with these.
    std::shared_ptr<Tagged> slot0 = std::make_shared<Tagged>("slot0", log);
    std::shared_ptr<Tagged> slot2 = std::make_shared<Tagged>("slot2", log);
    std::shared_ptr<Command> table;
    Walker w;

    DispatcherRig() {
        host.set("slot0", std::shared_ptr<Command>(slot0));
        host.set("slot2", std::shared_ptr<Command>(slot2));
        // Four slots, with 0 and 2 filled and 1 and 3 empty. setCommandToAnimationTable returns
        // the table, so calls can be chained.
        host.ok("t = commands.createAnimationCommandTable(4)\n"
                "assert(commands.setCommandToAnimationTable(t, 0, slot0) == t)\n"
                "commands.setCommandToAnimationTable(t, 2, slot2)\n");
        table = host.command("t");
    }
};

TEST(Dispatcher, AChangeLeavesTheOldSlotAndEntersTheNewOneFirst) {
    DispatcherRig r;
    // The previous index is 2 and the current index is 0, flagged CHANGE.
    r.w.timer.previous = Timer::Item{5, 2, Timer::NONE};
    r.w.timer.current = Timer::Item{0, 0, Timer::CHANGE};
    r.slot0->updateResult = Animator::DONE;
    EXPECT_EQ(r.table->executeCommand(r.w, update(1)), Animator::DONE) << "slot 0's answer";
    // The order is LEAVE for the old slot, ENTER at time 0 for the new slot, then the update
    // itself. joined drains the log, so each later check shows only new entries.
    EXPECT_EQ(joined(r.log), "slot2 LEAVE; slot0 ENTER 0; slot0 UPDATE");
    // With no change flagged, every other event goes only to the current slot.
    r.w.timer.current.event = Timer::NONE;
    for (Event::Type t : {Event::RENDER, Event::ATTACK, Event::TALK}) r.table->executeCommand(r.w, Event(t));
    EXPECT_EQ(joined(r.log), "slot0 RENDER; slot0 ATTACK; slot0 TALK");
    // A CHANGE to the same index still leaves the slot and enters it again.
    r.w.timer.previous = r.w.timer.current = Timer::Item{0, 2, Timer::CHANGE};
    r.table->executeCommand(r.w, update(1));
    EXPECT_EQ(joined(r.log), "slot2 LEAVE; slot2 ENTER 0; slot2 UPDATE") << "equal indices too";
}

TEST(Dispatcher, EmptyOrMissingSlotsContinue) {
    DispatcherRig r;
    // Indices 1 and 3 are empty slots; 4 and -1 fall outside a table of four. Each of these
    // answers CONTINUE and logs nothing.
    for (int index : {1, 3, 4, -1}) {
        r.w.timer.current = Timer::Item{0, index, Timer::CHANGE};
        r.w.timer.previous = Timer::Item{0, index, Timer::NONE};
        EXPECT_EQ(r.table->executeCommand(r.w, update(1)), Animator::CONTINUE) << index;
    }
    EXPECT_EQ(joined(r.log), "");
}

// A slot's command that replaces itself (its last share) keeps running to
// the end of its update; a replaced slot releases the table's share.
TEST(Dispatcher, ASlotReplacedMidPassIsKeptUntilItReturns) {
    DispatcherRig r;
    std::weak_ptr<Tagged> old = r.slot0;
    // During its own update, slot 0 replaces itself with a none command through the script.
    r.slot0->action = [&r] { r.host.ok("commands.setCommandToAnimationTable(t, 0, commands.noneCommand())"); };
    // The Lua global and the test's pointer are dropped, so the table holds the last share of slot
    // 0.
    r.host.ok("slot0 = nil collectgarbage()");
    r.slot0.reset();
    r.table->executeCommand(r.w, update(1));
    // Once the update returns, the replaced command is gone; the log shows that it still finished
    // its update.
    EXPECT_TRUE(old.expired());
    EXPECT_EQ(joined(r.log), "slot0 UPDATE");
}

// ---- schedules ------------------------------------------------------------------

struct ScheduleRig {
    Host host;
    std::vector<std::string> log;
    std::shared_ptr<Tagged> a = std::make_shared<Tagged>("A", log);
    std::shared_ptr<Tagged> b = std::make_shared<Tagged>("B", log);
    std::shared_ptr<Tagged> c = std::make_shared<Tagged>("C", log);
    std::shared_ptr<Command> s;
    Walker w;

    explicit ScheduleRig(const char* ownClock) {
        host.set("A", std::shared_ptr<Command>(a));
        host.set("B", std::shared_ptr<Command>(b));
        host.set("C", std::shared_ptr<Command>(c));
        // The command given at creation (C) runs after all the spans. A has a span of 10 and then
        // B a span of 5, so B starts at 10 and C at 15. addToTimeScheduler returns nil.
        host.ok(std::string("s = commands.createTimeScheduler(C") + ownClock + ")\n"
                "assert(commands.addToTimeScheduler(s, 10, A) == nil)\n"
                "commands.addToTimeScheduler(s, 5, B)\n");
        s = host.command("s");
    }
};

TEST(Schedules, OwnClockRunsEachCommandForItsSpan) {
    ScheduleRig r(", true");
    r.s->executeCommand(r.w, enter());
    EXPECT_EQ(joined(r.log), "") << "ENTER is not passed on";
    std::vector<std::string> seen;
    for (int u = 1; u <= 16; ++u) {
        r.s->executeCommand(r.w, update(1));
        seen.push_back(joined(r.log));
    }
    // The first update puts the clock at 1 inside A, so A is entered at 1.
    EXPECT_EQ(seen[0], "A ENTER 1; A UPDATE");
    for (int u = 2; u <= 9; ++u) EXPECT_EQ(seen[u - 1], "A UPDATE") << u;
    // At 10, A's span ends and B is entered at offset 0.
    EXPECT_EQ(seen[9], "B ENTER 0; B UPDATE");
    EXPECT_EQ(seen[13], "B UPDATE");
    // At 15 (10 + 5), C takes over at offset 0.
    EXPECT_EQ(seen[14], "C ENTER 0; C UPDATE");
    EXPECT_EQ(seen[15], "C UPDATE");

    // A new ENTER restarts the scheduler's own clock at 0.
    r.s->executeCommand(r.w, enter());
    r.c->updateResult = Animator::DONE;
    EXPECT_EQ(r.s->executeCommand(r.w, update(20)), Animator::DONE) << "the active command's answer";
    // A jump of 20 passes A and B (15 in all) and enters C 5 into its time.
    EXPECT_EQ(joined(r.log), "C ENTER 5; C UPDATE") << "spans passed in one update are skipped";
    r.s->executeCommand(r.w, Event(Event::RENDER));
    // RENDER reaches all three commands in the order they were scheduled.
    EXPECT_EQ(joined(r.log), "A RENDER; B RENDER; C RENDER");
}

TEST(Schedules, AnimationClockReplaysAfterALoop) {
    // No flag, nil and false all select the animation's clock.
    for (const char* flag : {"", ", nil", ", false"}) {
        ScheduleRig r(flag);
        r.s->executeCommand(r.w, enter());
        r.w.timer.current = Timer::Item{12, 0, Timer::NONE};
        r.s->executeCommand(r.w, update(1));
        // Time 12 lies in B's span (10..15), 2 into it.
        EXPECT_EQ(joined(r.log), "B ENTER 2; B UPDATE") << flag;
        r.w.timer.current = Timer::Item{3, 0, Timer::NONE};
        r.s->executeCommand(r.w, update(1));
        // Time 3 lies 3 into A's span.
        EXPECT_EQ(joined(r.log), "A ENTER 3; A UPDATE");
        r.w.timer.current = Timer::Item{12, 0, Timer::NONE};
        r.s->executeCommand(r.w, update(1));
        // B was already entered in this run, so going back to 12 only updates it.
        EXPECT_EQ(joined(r.log), "B UPDATE") << "entered once per run";
        r.w.timer.current = Timer::Item{13, 0, Timer::LOOP};
        r.s->executeCommand(r.w, update(1));
        // LOOP clears the entered marks, so B is entered again at 13 - 10 = 3.
        EXPECT_EQ(joined(r.log), "B ENTER 3; B UPDATE") << "a loop replays";
    }
}

// A command that adds to its own schedule mid-pass: the walk goes on by
// index, over the grown list.
TEST(Schedules, AddingDuringAPassIsSafe) {
    ScheduleRig r(", true");
    r.b->action = [&r] {
        // B adds forty spans of 1 each while it is running.
        for (int i = 0; i < 40; ++i) r.host.ok("commands.addToTimeScheduler(s, 1, commands.noneCommand())");
    };
    r.s->executeCommand(r.w, enter());
    r.s->executeCommand(r.w, update(10));
    EXPECT_EQ(joined(r.log), "B ENTER 0; B UPDATE");
    r.s->executeCommand(r.w, update(60));
    // The spans now total 10 + 5 + 40 = 55, and time 70 lies 15 past them in C.
    EXPECT_EQ(joined(r.log), "C ENTER 15; C UPDATE") << "after the 40 added spans";
}

TEST(Schedules, ChargeChoosesByTheMeasuredTime) {
    const struct {
        double charged;
        const char* chosen;
    } cases[] = {{9.5, "A"}, {10, "B"}, {29.9, "B"}, {30, "C"}, {100, "C"}};
    for (const auto& c : cases) {
        ScheduleRig r(", true");
        r.host.ok("timer, chooser = commands.createChargeTimeCommands({{10, A}, {20, B}}, C)");
        auto timer = r.host.command("timer");
        auto chooser = r.host.command("chooser");
        chooser->executeCommand(r.w, update(1));
        // Before its first ENTER, the chooser sends events to the fallback C.
        EXPECT_EQ(joined(r.log), "C UPDATE") << "before its first ENTER";
        timer->executeCommand(r.w, enter());
        // Two halves add up to the measured charge.
        timer->executeCommand(r.w, update(c.charged / 2));
        timer->executeCommand(r.w, update(c.charged / 2));
        // On ENTER the chooser picks by the measured charge and passes the ENTER, with its 0.5, to
        // the command it picked.
        chooser->executeCommand(r.w, enter(0.5));
        chooser->executeCommand(r.w, Event(Event::RENDER));
        timer->executeCommand(r.w, enter());  // a new charge changes nothing until the next ENTER
        chooser->executeCommand(r.w, update(1));
        const std::string t = c.chosen;
        EXPECT_EQ(joined(r.log), t + " ENTER 0.5; " + t + " RENDER; " + t + " UPDATE") << c.charged;
    }
}

TEST(Schedules, RefuseBadArguments) {
    ScheduleRig r(", true");
    const struct {
        const char* call;
        const char* error;
    } cases[] = {
        {"commands.createChargeTimeCommands(5, C)", "bad argument #1"},
        {"commands.createChargeTimeCommands({{1, A}, 7}, C)", "entries must be"},
        {"commands.createChargeTimeCommands({{'x', A}}, C)", "bad argument"},
        {"commands.createChargeTimeCommands({{1, 2}}, C)", "bad argument"},
        {"commands.createChargeTimeCommands({}, nil)", "bad argument #2"},
        {"commands.addToTimeScheduler(A, 1, B)", "time scheduler expected"},
        {"commands.addToTimeScheduler(s, 0/0, B)", "bad argument #2"},
        {"commands.createTimeScheduler()", "bad argument #1"},
    };
    // Each refused call's message must contain its fragment.
    for (const auto& c : cases) EXPECT_NE(r.host.run(c.call).find(c.error), std::string::npos) << c.call;
}

// ---- movement-driven changers ------------------------------------------------------

TEST(MovementChangers, SpeedAgainstTheThreshold) {
    const struct {
        const char* below;
        double moved, td;
        bool changes;
    } cases[] = {
        {"false", 0.1, 1.0, true},   // speed 3.0
        {"false", 0.1, 0.5, true},   // speed 6.0
        {"false", 0.1, 0.4, false},  // too short a step to measure
        {"false", 0.09, 1.0, false}, {"true", 0.09, 1.0, true}, {"true", 0.1, 1.0, false},
        {"true", 5, 0.4, false},
    };
    for (const auto& c : cases) {
        Rig r(std::string("commands.changeAnimationIfVelocity(") + c.below + ", 3, 2, 4)");
        r.w.previous = Vector3d(1, 1, 1);
        r.w.position = Vector3d(1 + c.moved * 0.6, 1 + c.moved * 0.8, 9);
        r.run(update(c.td));
        EXPECT_EQ(r.next(), c.changes ? "4 2 2" : NONE) << c.below << " " << c.moved << " " << c.td;
        // ENTER never sets a change.
        r.run(enter(c.td));
        EXPECT_EQ(r.next(), NONE);
    }
    Rig up("commands.changeAnimationIfVelocity(true, 0.01, 1, 0)");
    // Only height changes, so the horizontal speed is 0, under 0.01.
    up.w.position = Vector3d(0, 0, 50);
    up.run(update(1));
    EXPECT_EQ(up.next(), "0 1 2") << "height does not count";
    Host host;
    // The first argument must be a boolean; 1 is refused.
    EXPECT_NE(host.run("commands.changeAnimationIfVelocity(1, 3, 2, 4)").find("bad argument #1"), std::string::npos);
}

TEST(MovementChangers, TurnsMeasuredFromTheEntryHeading) {
    const struct {
        double threshold, now;
        const char* next;
    } cases[] = {{0.5, -2.7, "1 7 2"}, {0.5, 2.4, "1 8 2"}, {0.5, 3.1, NONE}, {0.0, 3.0, "1 7 2"}, {0.0, 2.99, "1 8 2"}};
    for (const auto& c : cases) {
        Rig r("commands.changeAnimationOnTurn(" + std::to_string(c.threshold) + ", 1, 7, 8)");
        r.w.angle = Angle(3.0);
        r.run(enter());
        r.w.angle = Angle(c.now);
        r.run(update(1));
        EXPECT_EQ(r.next(), c.next) << c.threshold << " " << c.now;
    }
    Rig fresh("commands.changeAnimationOnTurn(0.5, 1, 7, 8)");
    fresh.w.angle = Angle(0.6);
    fresh.run(update(1));
    // 0.6 from heading 0 exceeds 0.5 in the positive direction, so index 7.
    EXPECT_EQ(fresh.next(), "1 7 2") << "measured from 0 before any ENTER";
}

TEST(MovementChangers, StraightWhileNotTurnedTooFar) {
    const struct {
        double threshold, sign, turned;
        bool changes;
    } cases[] = {
        {0.3, 1, 0.0, true},   {0.3, 1, -0.29, true},  {0.3, 1, -0.31, false}, {0.3, 1, 2.0, true},
        {0.3, -1, 0.29, true}, {0.3, -1, 0.31, false}, {-0.3, 1, 0.29, false}, {-0.3, 1, 0.31, true},
    };
    for (const auto& c : cases) {
        Rig r("commands.changeAnimationOnStraight(" + std::to_string(c.threshold) + ", " + std::to_string(c.sign) +
              ", 2, 9)");
        r.w.angle = Angle(-3.0);
        r.run(enter());
        r.w.angle = Angle(-3.0 + c.turned);
        r.run(update(1));
        EXPECT_EQ(r.next(), c.changes ? "2 9 2" : NONE) << c.threshold << " " << c.sign << " " << c.turned;
    }
}

}  // namespace
