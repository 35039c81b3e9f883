// The names of "libenemy": all four functions and nothing else.
#include <gtest/gtest.h>

#include <vector>

#include "lua/host/host.hpp"

namespace {

TEST(EnemyRegistration, AllRowsAndNothingElse) {
    luahost::Host host;
    luahost::expectRows(host, "enemy", {{"createEnemyLauncher", true},
                                         {"addEnemyToLauncher", true},
                                         {"removeEnemyFromLauncher", true},
                                         {"startsWith", true}});
}

}  // namespace
