// The names of "libmachine", row by row: a row is registered once it is
// built; those built so far must be there; nothing else is registered.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "lua/host/host.hpp"

namespace {

const struct {
    const char* name;
    bool built;
} rows[] = {
    {"createMachine", true},
    {"createIDMachine", true},
    {"createTerrainMachine", true},
    {"createCollisionMachine", true},
    {"createNamedCollisionMachine", false},
    {"createPlayerMachine", false},
    {"setCommandToMachine", true},
    {"getNameOf", false},
    {"createCharacterStatus", false},
    {"getLifeOf", false},
    {"addLifeOf", false},
    {"setSafeTimeOf", false},
    {"setArmor", false},
    {"createPotionFlash", false},
    {"createChargeFlash", false},
    {"createDaggerMachine", false},
    {"createDaggerLauncher", false},
    {"createTurningPointLauncher", false},
    {"createSimpleNode", false},
};

TEST(MachineRegistration, BuiltRowsAndNothingElse) {
    ASSERT_EQ(sizeof(rows) / sizeof(rows[0]), 19u);
    luahost::Host host;
    lua_State* L = host.L();
    std::set<std::string> registered;
    lua_getglobal(L, "machine");
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        EXPECT_EQ(lua_type(L, -1), LUA_TFUNCTION);
        registered.insert(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    std::set<std::string> all;
    for (const auto& r : rows) {
        all.insert(r.name);
        if (r.built) {
            EXPECT_TRUE(registered.count(r.name)) << r.name;
        }
    }
    for (const std::string& n : registered) EXPECT_TRUE(all.count(n)) << n;
}

}  // namespace
