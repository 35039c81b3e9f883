// The names of "libai", row by row: a row is registered once it is built;
// those built so far must be there; nothing else is registered.
#include <gtest/gtest.h>

#include <vector>

#include "lua/host/host.hpp"

namespace {

// Checks that the Lua table "ai" holds exactly the names in rows, and that its remote functions
// reject wrong arguments with Lua's bad-argument messages. luahost::expectRows compares each row,
// a name with its flag, against the host's table. The second test first makes a remote timer t and
// a controller c, so later calls can pass one where the other is expected.
const std::vector<luahost::Row> rows = {
    {"createNoWalkAI", true},
    {"createTalkableAI", true},
    {"createEnemyAI", true},
    {"createPartnerAI", true},
    {"createRemoteTimer", true},
    {"setInitialAnimationToRemoteTimer", true},
    {"createRemoteController", true},
    {"createMailReceiver", true},
    {"addUpdaterToReceiver", true},
    {"removeUpdaterFromReceiver", true},
    {"createUpdateMailSender", true},
    {"createAttackMailSender", true},
    {"sendMail", true},
    {"lockTarget", true},
    {"lookatNearestEnemy", true},
    {"moveIcicleBit", true},
    {"random", true},
    {"warpNearestEnemy", true},
};

TEST(AIRegistration, BuiltRowsAndNothingElse) {
    // Guards the table itself: adding or removing a row without updating this count stops the test
    // before the host is asked.
    ASSERT_EQ(rows.size(), 18u);
    luahost::Host host;
    luahost::expectRows(host, "ai", rows);
}

// Each function names what it takes when given something else.
TEST(AIRegistration, RemoteArgumentErrors) {
    luahost::Host host;
    // t and c stay as globals; the cases below reuse them to test the type checks that name the
    // expected kind.
    host.ok("t = ai.createRemoteTimer(); c = ai.createRemoteController(1, 2)");
    const struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"ai.setInitialAnimationToRemoteTimer(t, -1)", "bad argument #2 to 'setInitialAnimationToRemoteTimer'"},
        {"ai.setInitialAnimationToRemoteTimer(c, 1)",
         "bad argument #1 to 'setInitialAnimationToRemoteTimer' (remote timer expected)"},
        {"ai.setInitialAnimationToRemoteTimer(nil, nil)", "bad argument #2 to 'setInitialAnimationToRemoteTimer'"},
        {"ai.createRemoteController(1)", "bad argument #2 to 'createRemoteController'"},
        {"ai.addUpdaterToReceiver(scene, t, 1, true)", "bad argument #1 to 'addUpdaterToReceiver' (mail receiver"},
        {"ai.addUpdaterToReceiver(scene, c, 1, true)", "bad argument #2 to 'addUpdaterToReceiver' (remote timer"},
        {"ai.addUpdaterToReceiver(scene, t, 1.5e10, true)", "bad argument #3 to 'addUpdaterToReceiver'"},
        {"ai.addUpdaterToReceiver(scene, t, 1)", "bad argument #4 to 'addUpdaterToReceiver'"},
        {"ai.removeUpdaterFromReceiver(scene, 1, 0)", "bad argument #3 to 'removeUpdaterFromReceiver'"},
        {"ai.removeUpdaterFromReceiver(scene, 'x', false)", "bad argument #2 to 'removeUpdaterFromReceiver'"},
        {"ai.removeUpdaterFromReceiver(scene, 1, false)", "bad argument #1 to 'removeUpdaterFromReceiver'"},
    };
    // Each call must fail, and its error must contain the fragment; a fragment may leave off the
    // end of the message.
    for (const auto& c : cases) {
        std::string e = host.run(c.call);
        EXPECT_NE(e.find(c.message), std::string::npos) << c.call << "\n" << e;
    }
    // Argument 2 rejects -1 and nil, yet this call shows it takes a fractional 2.5.
    host.ok("ai.setInitialAnimationToRemoteTimer(t, 2.5)");
}

}  // namespace
