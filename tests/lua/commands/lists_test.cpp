// Command lists: order, DONE, roles, refused cycles, additions during a walk.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "lua/host/host.hpp"

namespace {

using luahost::Host;
using luahost::Recorder;
using Event = Animator::Event;

// Fixture with recorders "a", "b" and "c" made by the host under those names, so Lua code can add
// them to lists and the tests can read what each one saw.
struct Lists : ::testing::Test {
    Lists() {
        for (const char* name : {"a", "b", "c"}) {
            rec[name] = host.recorder(name);
        }
    }
    Animator::ExecuteResult run(const char* list, Event::Type type) {
        return host.command(list)->executeCommand(node, Event(type));
    }
    // Joins what each recorder logged in a, b, c order; the next call after a run sees only newer
    // events, as the second RENDER check in RunsInOrderUntilDone shows.
    std::string logs() { return rec["a"]->take() + " | " + rec["b"]->take() + " | " + rec["c"]->take(); }

    Host host;
    std::map<std::string, std::shared_ptr<Recorder>> rec;
    NodeAnimator node;
};

TEST_F(Lists, EmptyListContinuesAndPlaysNoRole) {
    host.ok("l = commands.createCommandList()");
    for (auto t : {Event::ENTER, Event::UPDATE, Event::RENDER, Event::LEAVE}) EXPECT_EQ(run("l", t), Animator::CONTINUE);
    // An empty list has no item to answer, so every role from 0 up to TYPE_TOTAL finds nullptr.
    for (int t = 0; t < Animator::TYPE_TOTAL; ++t) EXPECT_EQ(host.command("l")->find(Animator::Type(t)), nullptr);
}

TEST_F(Lists, RunsInOrderUntilDone) {
    host.ok("l = commands.createCommandList()\n"
            "assert(commands.addToCommandList(l, a) == l)\n"
            "commands.addToCommandList(commands.addToCommandList(l, b), c)\n");
    // The walk goes a then b: a's IGNORED lets it go on, b's DONE stops it, so c logs nothing and
    // the list itself returns DONE.
    rec["a"]->reply(Event::UPDATE, Animator::IGNORED);
    rec["b"]->reply(Event::UPDATE, Animator::DONE);
    EXPECT_EQ(run("l", Event::UPDATE), Animator::DONE);
    EXPECT_EQ(logs(), "UPDATE 0 | UPDATE 0 | ") << "C does not see the event";
    // RENDER gets no scripted reply here, so all three items see it and the walk ends with
    // CONTINUE.
    EXPECT_EQ(run("l", Event::RENDER), Animator::CONTINUE);
    EXPECT_EQ(logs(), "RENDER | RENDER | RENDER");
    rec["b"]->reply(Event::UPDATE, Animator::IGNORED);
    EXPECT_EQ(run("l", Event::UPDATE), Animator::CONTINUE) << "IGNORED from every item is still CONTINUE";
}

TEST_F(Lists, FirstItemThatPlaysTheRoleAnswers) {
    // Both b and c play POSITION; the list answers with the earlier item, b, while ANGLE can only
    // come from c.
    rec["b"]->answer(Animator::POSITION).answer(Animator::TIMER);
    rec["c"]->answer(Animator::POSITION).answer(Animator::ANGLE);
    host.ok("l = commands.createCommandList()\n"
            "commands.addToCommandList(l, a)\n"
            "commands.addToCommandList(l, b)\n"
            "commands.addToCommandList(l, c)\n"
            "outer = commands.createCommandList()\n"
            "commands.addToCommandList(outer, l)\n");
    // The outer list holds l as its one item, so the same lookups pass through the nesting and
    // give the same recorders.
    for (const char* list : {"l", "outer"}) {
        auto l = host.command(list);
        EXPECT_EQ(l->find(Animator::POSITION), rec["b"].get());
        EXPECT_EQ(l->find(Animator::ANGLE), rec["c"].get());
        EXPECT_EQ(l->find(Animator::INPUT), nullptr);
    }
}

// The same command added twice is kept as two entries, so one ENTER reaches it twice.
TEST_F(Lists, ACommandAddedTwiceRunsTwice) {
    host.ok("l = commands.createCommandList()\n"
            "commands.addToCommandList(l, a)\n"
            "commands.addToCommandList(l, a)\n");
    run("l", Event::ENTER);
    EXPECT_EQ(rec["a"]->take(), "ENTER 0; ENTER 0");
}

TEST_F(Lists, AListNeverContainsItself) {
    host.ok("l1 = commands.createCommandList()\n"
            "l2 = commands.createCommandList()\n"
            "l3 = commands.createCommandList()\n"
            "commands.addToCommandList(l1, l2)\n"
            "commands.addToCommandList(l2, l3)\n"
            "commands.addToCommandList(l1, l3)\n");  // shared, not a cycle
    // Each call would close a loop: l1 into itself, and l2 or l3 into l1, which already reaches
    // both.
    for (const char* bad : {"commands.addToCommandList(l1, l1)", "commands.addToCommandList(l2, l1)",
                            "commands.addToCommandList(l3, l1)"}) {
        host.fails(bad, "bad argument #2 to 'addToCommandList' (a command list can't contain itself)");
    }
    // The refused additions leave the lists unchanged, so the walk over l1, l2 and l3 still ends.
    EXPECT_EQ(run("l1", Event::UPDATE), Animator::CONTINUE);
}

TEST_F(Lists, WrongArguments) {
    const struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"commands.addToCommandList(a, b)", "bad argument #1 to 'addToCommandList' (command list expected)"},
        {"commands.addToCommandList(commands.createCommandList(), scene)", "bad argument #2"},
        {"commands.addToCommandList(scene, a)", "bad argument #1"},
    };
    for (const auto& c : cases) {
        host.fails(c.call, c.message);
    }
}

// The callback adds to the list only when n is 1, so only the first ENTER appends the twenty
// copies of a.
TEST_F(Lists, ACommandAddedDuringTheWalkRunsInIt) {
    // Each ENTER appends one more item; the items appended run in the same
    // walk (the list grows under the walk, as a script may make it).
    host.ok("l = commands.createCommandList()\n"
            "local n = 0\n"
            "commands.addToCommandList(l, commands.createLuaCallbackCommand(function()\n"
            "  n = n + 1\n"
            "  if n == 1 then for i = 1, 20 do commands.addToCommandList(l, a) end end\n"
            "end))\n"
            "m = machine.setCommandToMachine(machine.createMachine(), l)\n"
            "action.addEnemy(scene, m)\n");
    host.enter();
    // Twenty entries means every copy appended during the walk ran in that same walk, and nothing
    // else added a.
    EXPECT_EQ(rec["a"]->log.size(), 20u);
}

}  // namespace
