// The names of "libmachine", row by row: a row is registered once it is
// built; those built so far must be there; nothing else is registered.
#include <gtest/gtest.h>

#include <vector>

#include "lua/host/host.hpp"

namespace {

const std::vector<luahost::Row> rows = {
    {"createMachine", true},
    {"createIDMachine", true},
    {"createTerrainMachine", true},
    {"createCollisionMachine", true},
    {"createNamedCollisionMachine", true},
    {"createPlayerMachine", true},
    {"setCommandToMachine", true},
    {"getNameOf", true},
    {"createCharacterStatus", true},
    {"getLifeOf", true},
    {"addLifeOf", true},
    {"setSafeTimeOf", true},
    {"setArmor", true},
    {"createPotionFlash", true},
    {"createChargeFlash", true},
    {"createDaggerMachine", true},
    {"createDaggerLauncher", true},
    {"createTurningPointLauncher", true},
    {"createSimpleNode", true},
};

TEST(MachineRegistration, BuiltRowsAndNothingElse) {
    ASSERT_EQ(rows.size(), 19u);
    luahost::Host host;
    luahost::expectRows(host, "machine", rows);
}

}  // namespace
