// What the special moves, followers, hooks, launchers and changers refuse:
// argument errors at creation, and a node without the parent a command
// reads, which is an error naming the command, never a crash.
#include <memory>
#include <stdexcept>
#include <string>

#include "lua/commands/moves_fixture.hpp"

namespace {

using namespace movestest;
using Event = Animator::Event;

// Each case is a Lua call that must raise an error containing the given fragment. The globals v,
// cursor and list give the calls well-typed values for the arguments not under test, so that the
// error lands on the argument the case names.
TEST(Refusals, BadArgumentsBuildNothing) {
    Owner o;
    o.s.host.ok("v = commands.createVector(0, 0, 0)\n"
                "cursor = machine.createMachine()\n"
                "list = commands.createAnimatorFactoryList()");
    struct Case {
        const char* call;
        const char* part;
    };
    // For argument #3, the launcher cases reject a table that does not start at index 1, one
    // holding a number among the machines, and one with a non-integer key. The numeric cases cover
    // a negative value, NaN (0/0) and both infinities. The last four expect "function expected"
    // instead of a numbered argument message.
    const Case cases[] = {
        {"createDrumelLauncher(v, v, {[2] = cursor})", "bad argument #3"},
        {"createDrumelLauncher(v, v, {cursor, 5})", "bad argument #3"},
        {"createDrumelLauncher(v, v, {[1.5] = cursor})", "bad argument #3"},
        {"zenfoMotion(5, 3, 3)", "bad argument #3"},
        {"quorroLMotion(0, probes)", "bad argument #1"},
        {"tazzoBulletMotion()", "bad argument #2"},
        {"tazzoBulletMotion(cursor, -1, probes)", "bad argument #2"},
        {"homingBulletMotion(-0.5, 1, 1)", "bad argument #1"},
        {"drumelBackMotion(0/0, 2)", "bad argument #1"},
        {"dollBackMotion(math.huge)", "bad argument #1"},
        {"dollRMotion(cursor, -math.huge)", "bad argument #2"},
        {"startFourOfAKind(10, 7, 0, 1)", "bad argument #2"},
        {"createKillerDaggerLTrigger(-1, cursor, 0, 1, 0, 2)", "bad argument #1"},
        {"addSoundToFactory(probes, 'x.wav')", "bad argument #1"},
        {"createMultiAnimatorLauncher(v, 5)", "bad argument #2"},
        {"createMultiAnimatorLauncher(v, {list, 3})", "bad argument #2"},
        {"moveAtConstantTime(1, 2, 3, 1)", "bad argument #4"},
        {"moveAtConstantTime(1, 2, 3)", "bad argument #4"},
        {"linkPositionToBone(-1, 0, 0, 0)", "bad argument #1"},
        {"moveInParentSpace(0/0, 0, 0, 1)", "bad argument #1"},
        {"createAnimatorLauncherWithAngle(v, math.huge, probes)", "bad argument #2"},
        {"createStair(4, 2, 1)", "function expected"},
        {"receiveTalk(1, 0, 2, 'f')", "function expected"},
        {"keepDynamicOffset(5)", "function expected"},
        {"itemDropMotion(probes, probes)", "function expected"},
    };
    for (const Case& c : cases) {
        // c is reset before each call, so the isNil check below proves that this case's failed
        // call assigned nothing, rather than seeing a value left by an earlier case.
        o.s.host.ok("c = nil");
        // The assignment happens only if the call returns, so a raised error leaves c nil.
        o.s.host.fails(std::string("c = commands.") + c.call, c.part);
        EXPECT_TRUE(o.s.host.isNil("c")) << c.call;
    }
    // The state stays usable.
    o.s.host.ok("c = commands.dollBackMotion(1)");
}

// The message of whatever f throws; "" when it throws nothing.
template <class F>
std::string errorOf(F f) {
    // Only std::exception and its subclasses are caught; anything else thrown by f escapes the
    // test.
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    // An empty result makes a later find of a command name fail, so a command that reads no parent
    // is reported, with the empty message shown.
    return "";
}

// Each case builds one command with o.make and a Mover holding only that command. The command is
// fired with the event on which it reads its parent; the thrown message must contain the command's
// name.
TEST(Refusals, ACommandThatReadsAMissingParentNamesItself) {
    Owner o;
    o.s.host.ok("function three() return 1, 2, 3 end\n"
                "cursor = machine.createMachine()\n"
                "v = commands.createVector(0, 0, 1)");
    struct Case {
        const char* name;
        const char* args;
        // ENTER for commands that read the parent when they start, UPDATE for those that read it
        // only while updating.
        Event::Type event;
    };
    const Case cases[] = {
        {"syncPositionToParent", "v", Event::ENTER},
        {"keepOffset", "", Event::ENTER},
        {"keepDynamicOffset", "three", Event::ENTER},
        {"moveInParentSpace", "1, 2, 3, 4", Event::ENTER},
        {"lookatInParentSpace", "1, 2, 3", Event::UPDATE},
        {"moveAtConstantTime", "1, 2, 3, true", Event::ENTER},
        {"linkPositionToBone", "0, 1, 2, 3", Event::ENTER},
        {"drumelBackMotion", "1, 2", Event::UPDATE},
        {"dollBackMotion", "1", Event::UPDATE},
        {"dollRMotion", "cursor, 1", Event::ENTER},
        {"launchDollBeam", "1, 0, 0, probes", Event::ENTER},
        {"spinBeam", "0, 10, v, 1", Event::ENTER},
        {"breltMotion", "4, 1, 0, 7", Event::ENTER},
        {"maidBoomerangMotion", "8", Event::ENTER},
        {"homingBulletMotion", "0.1, 1, 0.1", Event::UPDATE},
        {"moskRMotion", "5, 10, probes", Event::ENTER},
        {"quorroLMotion", "1, probes", Event::ENTER},
        {"createBrotherLauncher", "v, probes", Event::ENTER},
    };
    for (const Case& c : cases) {
        auto command = o.make(std::string(c.name) + "(" + c.args + ")");
        Mover alone({command});
        const std::string seen = errorOf([&] { fire(*command, *alone.node, c.event, 1.0); });
        // The failure message prints the name and whatever was thrown, or nothing if no error
        // came.
        EXPECT_NE(seen.find(c.name), std::string::npos) << c.name << ": " << seen;
    }

    // The drumel's fall reads its parent at every update.
    auto fall = o.make("drumelFallMotion()");
    Mover alone({fall});
    EXPECT_NE(errorOf([&] { fire(*fall, *alone.node, Event::UPDATE, 1.0); }).find("drumelFallMotion"),
              std::string::npos);
    // The wind reads its owner once it sweeps.
    auto wind = o.make("taviWindLAttack(4, 3, 0.2, 10)");
    Mover gust({wind});
    // This first fire is not wrapped in errorOf, so it must not throw; a throw here would end the
    // test.
    fire(*wind, *gust.node);
    // The clock is moved from time 1 to time 2 so that the next update covers a span of time, and
    // only that update is expected to fail.
    gust.clock().previous.time = 1;
    gust.clock().current.time = 2;
    EXPECT_NE(errorOf([&] { fire(*wind, *gust.node, Event::UPDATE, 1.0); }).find("taviWindLAttack"),
              std::string::npos);
    // The menu listener of a player outside any group.
    auto player = std::make_shared<Mover>();
    // The player's node is handed to Lua as the global player, with no group above it.
    o.s.host.set("player", std::shared_ptr<NodeAnimator>(player->node));
    o.s.host.ok("commands.listenMenuButton(player, function() end)");
    // listenMenuButton must have added exactly one child, the listener, to the player's node.
    ASSERT_EQ(player->node->children.size(), 1u);
    // With the menu button up, ENTER and a first UPDATE must run without error.
    player->state->input.buttons[Input::BUTTONS_MENU] = false;
    auto listener = player->node->children.front();
    listener->execute(Event(Event::ENTER));
    Event up(Event::UPDATE);
    up.update.td = 1.0;
    listener->execute(up);
    // Only once the button is down does the listener fail, and its message must name
    // listenMenuButton.
    player->state->input.buttons[Input::BUTTONS_MENU] = true;
    EXPECT_NE(errorOf([&] { listener->execute(up); }).find("listenMenuButton"), std::string::npos);
}

}  // namespace
