// Commands that run other commands never hold themselves, directly or
// through a chain of holders: the call that would close the loop is an
// argument error, and what was built before still runs.
#include <gtest/gtest.h>

#include <string>

#include "lua/host/host.hpp"

namespace {

using luahost::Host;
using Event = Animator::Event;

struct Case {
    const char* setup;    // builds the holders
    const char* closing;  // the call that would close the loop
    const char* message;
    const char* run;      // the global to run afterwards
};

// Each loop here, once accepted, ran without end at the first event.
TEST(Holding, ALoopOfRunningCommandsIsRefused) {
    const Case cases[] = {
        {"t = commands.createAnimationCommandTable(2)", "commands.setCommandToAnimationTable(t, 0, t)",
         "bad argument #3 to 'setCommandToAnimationTable' (an animation command table can't contain itself)", "t"},
        {"t = commands.createAnimationCommandTable(1)\n"
         "l = commands.createCommandList()\n"
         "commands.setCommandToAnimationTable(t, 0, l)",
         "commands.addToCommandList(l, t)",
         "bad argument #2 to 'addToCommandList' (a command list can't contain itself)", "t"},
        {"t = commands.createAnimationCommandTable(1)\n"
         "l = commands.createCommandList()\n"
         "commands.addToCommandList(l, t)",
         "commands.setCommandToAnimationTable(t, 0, l)", "(an animation command table can't contain itself)", "l"},
        {"s = commands.createTimeScheduler(a)", "commands.addToTimeScheduler(s, 10, s)",
         "bad argument #3 to 'addToTimeScheduler' (a time scheduler can't contain itself)", "s"},
        {"l = commands.createCommandList()\n"
         "s = commands.createTimeScheduler(l)",
         "commands.addToCommandList(l, s)", "(a command list can't contain itself)", "s"},
        {"t = commands.createAnimationCommandTable(1)\n"
         "s = commands.createTimeScheduler(a, true)\n"
         "commands.addToTimeScheduler(s, 5, t)",
         "commands.setCommandToAnimationTable(t, 0, s)", "(an animation command table can't contain itself)", "s"},
        {"l = commands.createCommandList()\n"
         "x = commands.drawXOR(machine.createMachine(), l)",
         "commands.addToCommandList(l, x)", "(a command list can't contain itself)", "x"},
        {"l = commands.createCommandList()\n"
         "timer, c = commands.createChargeTimeCommands({}, l)",
         "commands.addToCommandList(l, c)", "(a command list can't contain itself)", "c"},
        {"t = commands.createAnimationCommandTable(1)\n"
         "timer, c = commands.createChargeTimeCommands({{10, t}}, a)\n"
         "l = commands.createCommandList()\n"
         "commands.addToCommandList(l, c)",
         "commands.setCommandToAnimationTable(t, 0, l)", "(an animation command table can't contain itself)", "t"},
        // The provider restarts its marks on each ENTER it is sent.
        {"p = commands.createTimeEventProvider()\n"
         "commands.addTimeEventListener(p, 0, a)",
         "commands.addTimeEventListener(p, 0, p)",
         "bad argument #3 to 'addTimeEventListener' (a time event provider can't contain itself)", "p"},
        {"p = commands.createTimeEventProvider2()\n"
         "l = commands.createCommandList()\n"
         "commands.addToCommandList(l, p)\n"
         "commands.addTimeEventListener(p, 0, a)",
         "commands.addTimeEventListener(p, 0, l)", "(a time event provider can't contain itself)", "l"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closing);
        Host host;
        host.recorder("a");
        host.ok(c.setup);
        host.fails(c.closing, c.message);
        NodeAnimator node;
        const auto command = host.command(c.run);
        for (const Event& e : {Event(Event::ENTER), luahost::updateEvent(1.0), Event(Event::RENDER)})
            EXPECT_EQ(command->executeCommand(node, e), Animator::CONTINUE);
    }
}

// Holders that only send ENTER along would not run without end, but a
// loop through them is refused all the same: it would never be freed.
TEST(Holding, ALoopThroughAnyHolderIsRefused) {
    const char* const holders[] = {
        "commands.createCadrelTimer(1, l, {})",
        "commands.createCollisionEventProvider(l)",
        "commands2.addPelluBitMotion(l, commands.createVector(0, 0, 0), 1)",
    };
    for (const char* holder : holders) {
        SCOPED_TRACE(holder);
        Host host;
        host.ok(std::string("l = commands.createCommandList()\nh = ") + holder);
        host.fails("commands.addToCommandList(l, h)", "(a command list can't contain itself)");
    }
}

TEST(Holding, SharingWithoutALoopIsAccepted) {
    Host host;
    auto a = host.recorder("a");
    host.ok("l = commands.createCommandList()\n"
            "commands.addToCommandList(l, a)\n"
            "t = commands.createAnimationCommandTable(2)\n"
            "commands.setCommandToAnimationTable(t, 0, l)\n"
            "commands.setCommandToAnimationTable(t, 1, l)\n"
            "s = commands.createTimeScheduler(t)\n"
            "commands.addToTimeScheduler(s, 5, l)\n"
            "commands.addToTimeScheduler(s, 5, t)\n"
            "p = commands.createTimeEventProvider()\n"
            "commands.addTimeEventListener(p, 0, s)\n"
            "commands.addTimeEventListener(p, 1, s)\n"
            "outer = commands.createCommandList()\n"
            "commands.addToCommandList(outer, l)\n"
            "commands.addToCommandList(outer, t)\n"
            "commands.addToCommandList(outer, s)\n"
            "commands.addToCommandList(outer, p)\n");
    NodeAnimator node;
    EXPECT_EQ(host.command("outer")->executeCommand(node, Event(Event::RENDER)), Animator::CONTINUE);
    // l directly, through t, through s (its item l, its item t's l, its
    // last t's l): five times.
    EXPECT_EQ(a->take(), "RENDER; RENDER; RENDER; RENDER; RENDER");
}

}  // namespace
