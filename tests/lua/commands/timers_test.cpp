// Animation clocks through machines: the advance rule, the timer command,
// the strike hold, run speed, the parent synchronizer, lengths, safe time.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "lua/host/host.hpp"

namespace {

using luahost::Host;
using luahost::Recorder;
using Event = Animator::Event;

// Prints an item as "time index event", with the event as its number, so a whole item can be
// compared as one string.
std::string itemText(const Timer::Item& i) {
    std::ostringstream s;
    s << i.time << " " << i.index << " " << i.event;
    return s.str();
}

// A machine running `script` (a command list built in Lua as `list`) with a
// recorder `rec` at its end; the machine is `m`.
struct Rig {
    // `host` is declared before `rec` because members initialise in declaration order and `rec`'s
    // initialiser calls into `host`.
    Host host;
    std::shared_ptr<Recorder> rec = host.recorder("rec");
    std::shared_ptr<NodeAnimator> m;

    explicit Rig(const std::string& script) {
        // The caller's script runs before `rec` is appended, so `rec` always sits last in `list`.
        host.ok("list = commands.createCommandList()\n" + script +
                "\ncommands.addToCommandList(list, rec)\n"
                "m = machine.setCommandToMachine(machine.createMachine(), list)\n"
                "action.addEnemy(scene, m)\n");
        m = host.node("m");
    }
};

TEST(Timers, AddTimeWrapsAtTheLengthAndLeavesAChangeAlone) {
    const struct {
        double current, td, length;
        Timer::Event pending;
        const char* next;  // time index event
    } cases[] = {
        {28, 3, 30, Timer::NONE, "1 1 1"},     {27, 3, 30, Timer::NONE, "0 1 1"},
        {28, 1, 30, Timer::NONE, "29 1 0"},    {29.5, 0.5, 30, Timer::NONE, "0 1 1"},
        {10, 65, 30, Timer::NONE, "15 1 1"},   {0, 1, 0, Timer::NONE, "0 1 1"},
        {3, 1, -5, Timer::NONE, "0 1 1"},      {28, 3, 30, Timer::CHANGE, "7 4 2"},
        {28, 3, 30, Timer::LOOP, "7 4 1"},
    };
    for (const auto& c : cases) {
        Rig rig("commands.addToCommandList(list, commands.createStandardTimerUpdater())");
        // The updater gets the clock and the animation lengths from `rec`, so `rec` must answer
        // both TIMER and ANIMATION queries.
        rig.rec->answer(Animator::TIMER).answer(Animator::ANIMATION);
        rig.host.ok("machine.setCommandToMachine(m, list)");
        // Animation 1 (the current index) gets the case's length; index 0 stays at 30.
        rig.rec->lengths = {30, c.length};
        Timer& t = rig.rec->timer;
        t.current = Timer::Item{c.current, 1, Timer::NONE};
        // With nothing pending, `next` mirrors `current`; otherwise it holds a pending item at
        // time 7 on index 4.
        t.next = c.pending == Timer::NONE ? Timer::Item{c.current, 1, Timer::NONE} : Timer::Item{7, 4, c.pending};
        // Worked cases: 28 + 3 in 30 frames wraps to 1 with event 1, the same number as LOOP. 27 +
        // 3 lands exactly on 30 and wraps to 0. 28 + 1 gives 29 with event 0. 10 + 65 wraps to 15.
        // A length of 0 or below yields 0 with event 1. A pending CHANGE or LOOP is left
        // untouched.
        rig.m->execute(luahost::updateEvent(c.td));
        EXPECT_EQ(itemText(t.next), c.next) << c.current << " + " << c.td << " of " << c.length;
    }
}

TEST(Timers, TimerCommandOwnsTheClockAndAppliesEachUpdate) {
    Rig rig("commands.addToCommandList(list, commands.createTimer(2))\n"
            "commands.addToCommandList(list, commands.createStandardTimerUpdater())\n"
            "commands.addToCommandList(list, commands.createAnimationTimes({10, 10, 5}))\n");
    rig.host.enter();
    const Timer& t = rig.m->getTimer();
    // Entry puts the clock on animation 2 at time 0, and `previous` records that same index with
    // event 2, the number CHANGE prints as.
    EXPECT_EQ(itemText(t.current), "0 2 0");
    EXPECT_EQ(itemText(t.next), "0 2 0");
    EXPECT_EQ(itemText(t.previous), "0 2 2");
    // The timer command comes first in the list and applies `next` before the updater advances it,
    // so `current` trails by one update. Five updates leave it at 4, and the sixth shows the
    // 5-in-5 wrap as time 0 with event 1.
    rig.host.update(1.0, 5);
    EXPECT_EQ(itemText(t.current), "4 2 0");
    rig.host.update(1.0, 1);
    EXPECT_EQ(itemText(t.current), "0 2 1") << "the wrap is applied";

    // Without an updater the clock only applies what others write.
    Rig still("commands.addToCommandList(list, commands.createTimer(1))");
    still.host.enter();
    still.host.update(1.0, 3);
    EXPECT_EQ(itemText(still.m->getTimer().current), "0 1 0");
}

// A machine whose clock runs animation 0 (100 frames) with a strike hold
// at 10 within reach 2, facing +x from the origin, aiming at (x, 0, 0).
struct Strike : Rig {
    explicit Strike(double aimX)
        : Rig("commands.addToCommandList(list, commands.createTimer(0))\n"
              "commands.addToCommandList(list, commands.createStandardTimerUpdater())\n"
              "commands.addToCommandList(list, commands.createStrikeTimerUpdater(10, 2))\n") {
        // The strike updater asks for position, angle, input and animation lengths, so the
        // recorder must answer all four.
        rec->answer(Animator::POSITION).answer(Animator::ANGLE).answer(Animator::INPUT).answer(Animator::ANIMATION);
        rec->lengths = {100};
        rec->input.axes[Input::AXES_ACTION] = Vector3d(aimX, 0, 0);
        host.ok("machine.setCommandToMachine(m, list)");
        host.enter();
    }
    // Updates until the clock has passed the hold point; how many of them
    // ended with the next step at the hold point.
    int heldUpdates(double td) {
        int held = 0;
        // The 200-update cap stops the loop if the clock never passes 10.
        for (int i = 0; i < 200 && m->getTimer().current.time <= 10.0; ++i) {
            host.update(td);
            if (m->getTimer().next.time == 10.0) ++held;
        }
        return held;
    }
};

TEST(Timers, StrikeHoldsThirtyFramesWhileTheTargetIsOutOfReach) {
    // The hold lasts 30 frames, so it takes 60 updates of 0.5. An aim at x = 1 lies within reach
    // 2, so nothing is held.
    EXPECT_EQ(Strike(5).heldUpdates(1.0), 30);
    EXPECT_EQ(Strike(5).heldUpdates(0.5), 60);
    EXPECT_EQ(Strike(1).heldUpdates(1.0), 1) << "within reach: the clock passes 10 once, unheld";
    // Within reach at the hold point: no hold later in this entry either.
    Strike near(1);
    near.heldUpdates(1.0);
    // The target is moved out of reach and the clock is put back before the hold point, yet no
    // hold follows, because the in-reach check already passed during this entry.
    near.rec->input.axes[Input::AXES_ACTION] = Vector3d(50, 0, 0);
    near.m->getMutableTimer().set(0, 5.0);
    near.host.update();
    EXPECT_EQ(near.heldUpdates(1.0), 1);
    // A new entry refills the hold.
    near.m->execute(Event(Event::ENTER));
    EXPECT_EQ(near.heldUpdates(1.0), 30);
}

TEST(Timers, StrikeHoldReadsTheInputOfTheNode) {
    Rig rig("commands.addToCommandList(list, commands.createTimer(0))\n"
            "commands.addToCommandList(list, commands.createStandardTimerUpdater())\n"
            "commands.addToCommandList(list, commands.createStrikeTimerUpdater(1, 2))\n");
    rig.host.enter();
    // This recorder answers no queries, so the strike updater's input read throws std::logic_error
    // within the three updates.
    EXPECT_THROW(rig.host.update(1.0, 3), std::logic_error);
    rig.host.fails("commands.createStrikeTimerUpdater(0/0, 1)", "bad argument #1");
}

TEST(Timers, RunSpeedFollowsTheGroundWalked) {
    // `syncAnimationSpeedToVelocity` returns the controller it was given. A second entry for
    // animation 1 replaces factor 3 with 2.
    Rig rig("ctl = commands.createAnimationSpeedController()\n"
            "assert(commands.syncAnimationSpeedToVelocity(ctl, 1, 3) == ctl)\n"
            "commands.syncAnimationSpeedToVelocity(ctl, 1, 2)\n"  // the later entry wins
            "commands.addToCommandList(list, ctl)\n");
    rig.rec->answer(Animator::TIMER).answer(Animator::POSITION).answer(Animator::PREVIOUS_POSITION);
    rig.host.ok("machine.setCommandToMachine(m, list)");
    Timer& t = rig.rec->timer;
    const struct {
        int index;
        Vector3d from, to;
        double step;
    } cases[] = {
        {1, Vector3d(0, 0, 0), Vector3d(3, 4, 9), 10.0},  // 5 units across, z ignored
        {1, Vector3d(1, 1, 0), Vector3d(1, 1, 0), 0.0},   // standing still
        {0, Vector3d(0, 0, 0), Vector3d(3, 4, 0), 0.5},   // unlisted: the frame step
    };
    for (const auto& c : cases) {
        // The clock is reset for each case, so `next.time` equals that case's step alone.
        t = Timer();
        t.current.index = c.index;
        t.next.index = c.index;
        rig.rec->previousPosition = c.from;
        rig.rec->position = c.to;
        rig.m->execute(luahost::updateEvent(0.5));
        EXPECT_EQ(t.next.time, c.step) << c.index;
    }
    const struct {
        const char* call;
        const char* message;
    } errors[] = {
        {"commands.syncAnimationSpeedToVelocity(rec, 1, 1)", "bad argument #1 to 'syncAnimationSpeedToVelocity' "
                                                             "(animation speed controller expected)"},
        {"commands.syncAnimationSpeedToVelocity(ctl, 'x', 'y')", "bad argument #3"},
        {"commands.syncAnimationSpeedToVelocity(ctl, 1, 1/0)", "bad argument #3"},
        {"commands.syncAnimationSpeedToVelocity(ctl, 2^31, 1)", "bad argument #2"},
    };
    for (const auto& e : errors) rig.host.fails(e.call, e.message);
}

TEST(Timers, SynchronizerFollowsTheParentThroughItsRows) {
    Host host;
    auto parent = host.recorder("parentClock");
    parent->answer(Animator::TIMER);
        host.ok("p = machine.setCommandToMachine(machine.createMachine(), parentClock)\n"
            "action.addEnemy(scene, p)\n"
            "child = machine.setCommandToMachine(machine.createMachine(),\n"
            "  commands.syncTimerToParent({{0, 3, 0.0}, {1, 4, 5.0}, {-1, 'skipped'}}))\n");
    Timer& pt = parent->timer;
    pt.current = Timer::Item{2, 3, Timer::NONE};
    host.enter();
    host.ok("commands.addChild(p, child)");
    auto child = host.node("child");
    const Timer& ct = child->getTimer();
    EXPECT_EQ(itemText(ct.current), "0 0 0");
    pt.current.time = 6;
    child->execute(luahost::updateEvent(1));
    // At ENTER the parent stood at time 2 on index 3, so the child runs at the parent's time minus
    // 2 plus row offset 0; a parent time of 6 gives 4.
    EXPECT_EQ(itemText(ct.current), "4 0 0") << "offset -2 taken at ENTER";
    pt.current = Timer::Item{0, 4, Timer::CHANGE};
    child->execute(luahost::updateEvent(1));
    // After the parent's CHANGE onto index 4, the ENTER offset no longer applies: the child jumps
    // to animation 1 at 0 + 5.0, carrying the CHANGE event (2).
    EXPECT_EQ(itemText(ct.current), "5 1 2");
    pt.current = Timer::Item{30, 4, Timer::NONE};
    child->execute(luahost::updateEvent(1));
    EXPECT_EQ(itemText(ct.current), "5 1 1") << "35 wraps in 30 frames";
    pt.current = Timer::Item{0, 7, Timer::NONE};
    // Parent index 7 matches no row, so the synchronizer ends.
    EXPECT_EQ(child->execute(luahost::updateEvent(1)), Animator::DONE);

    const struct {
        const char* rows;
        const char* message;
    } errors[] = {
        {"{{65536, 1, 0}}", "bad argument"},
        {"{{0, 1, 0/0}}", "bad argument"},
        {"{{0.5, 1, 0}, 7}", "table expected"},
        {"{{'a', 1, 0}}", "number expected"},
    };
    for (const auto& e : errors) {
        host.fails(std::string("commands.syncTimerToParent(") + e.rows + ")", e.message);
    }
    host.fails("commands.syncTimerToParent(3)", "bad argument #1");
    host.ok("commands.syncTimerToParent({{65535, 1, 0}})");
}

TEST(Timers, AnimationLengthsFromATable) {
    Host host;
    // Lua index 1 holds animation 0. Any animation without an entry, including negative indices,
    // reads the default length of 30.
    host.ok("t = commands.createAnimationTimes({10, 20})\n"
            "assert(commands.getAnimationTimeOf(t, 0) == 10)\n"
            "assert(commands.getAnimationTimeOf(t, 1) == 20)\n"
            "assert(commands.getAnimationTimeOf(t, 5) == 30)\n"
            "assert(commands.getAnimationTimeOf(t, -1) == 30)\n"
            "t = commands.createAnimationTimes({[3] = 7})\n"
            "assert(commands.getAnimationTimeOf(t, 0) == 30 and commands.getAnimationTimeOf(t, 2) == 7)\n"
            "commands.createAnimationTimes({})\n"
            "commands.createAnimationTimes({[65536] = 1})\n");
    // Keys must be integers from 1 to 65536, and lengths must be positive and finite numbers.
    for (const char* bad : {"{[0] = 1}", "{[65537] = 1}", "{x = 1}", "{[1.5] = 1}", "{1, 0}", "{1, -2}", "{0/0}",
                            "{1/0}", "{'a'}", "7"}) {
        host.fails(std::string("commands.createAnimationTimes(") + bad + ")", "bad argument");
    }
}

TEST(Timers, SafeTimeOnEnter) {
    struct Guarded : NodeAnimator {
        double safe = 0.0;
        // Only a node that exposes a safe-time pointer receives the setter's value.
        const double* getSafeTimePointer() const override { return &safe; }
    };
    Host host;
    host.ok("s = commands.createSafeTimeSetter(12)");
    auto setter = host.command("s");
    Guarded g;
    NodeAnimator plain;
    // An update leaves the safe time alone; only ENTER writes 12. A node without the override
    // still gets CONTINUE.
    EXPECT_EQ(setter->executeCommand(g, luahost::updateEvent(1)), Animator::CONTINUE);
    EXPECT_EQ(g.safe, 0.0);
    setter->executeCommand(g, Event(Event::ENTER));
    EXPECT_EQ(g.safe, 12.0);
    EXPECT_EQ(setter->executeCommand(plain, Event(Event::ENTER)), Animator::CONTINUE);
}

}  // namespace
