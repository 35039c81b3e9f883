// "libcommands2" as scripts see it: its 23 names, what each function
// returns, and the arguments it refuses.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "lua/commands/commands.hpp"
#include "lua/commands2/libcommands2.hpp"
#include "lua/host/host.hpp"
#include "zarv/mesh.hpp"

namespace {

// The names a script should find in the commands2 table. The first test compares them as a set, so
// their order here does not matter. A repeated name would shrink the set below 23 and fail the
// size check.
const char* const names[] = {
    "moveOrvamelDagger",      "sphereAttack",         "createSimpleTransform",
    "createSimplePosition",   "createCapsuleTransform", "capsuleAttack",
    "createBeamTailPosition", "createBeamYorpPosition", "createWarpYorpPosition",
    "createAnimatorLauncherWithDynamicPosition",        "createSimpleLife",
    "drawBeam",               "explosionAttack",      "yorpWarp",
    "setLayerOfCommand",      "ulvoMotion",           "opalinAngle",
    "playVoice",              "copyParticleMotion",   "addQuaternionRotation",
    "addBeamRotation",        "addPelluBitMotion",    "createTerminateCommand",
};

using libcommands::countLuaTable;

TEST(Commands2Registration, TheTableHoldsTheTwentyThreeFunctionsAndNothingElse) {
    // The size check proves the 23 entries of the array are all different, because a duplicate
    // would collapse in the set.
    const std::set<std::string> expected(std::begin(names), std::end(names));
    ASSERT_EQ(expected.size(), 23u);
    luahost::Host host;
    lua_State* L = host.L();
    std::set<std::string> registered;
    lua_getglobal(L, "commands2");
    // Pushing nil starts the walk. Before each lua_next call the commands2 table sits at -2, under
    // the previous key.
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        // Streaming the key means a failure names the entry that is not a function.
        EXPECT_EQ(lua_type(L, -1), LUA_TFUNCTION) << lua_tostring(L, -2);
        registered.insert(lua_tostring(L, -2));
        // Only the value is popped, because lua_next needs the key left on top to find the next
        // entry.
        lua_pop(L, 1);
    }
    // This pops the commands2 table itself and leaves the stack as it was before the walk.
    lua_pop(L, 1);
    EXPECT_EQ(registered, expected);
}

// Counts the entries of the global table and of the registry, runs luaopen_libcommands2 through
// the Lua wrapper, and then counts both again. Any global or registry entry the opener added would
// change a count.
TEST(Commands2Registration, OpeningSetsNoGlobalAndNoRegistryEntry) {
    Lua lua;
    lua_State* L = lua.get();
    // The global table is kept at index 1 so the same index can be counted before and after the
    // call.
    lua_pushglobaltable(L);
    const size_t globals = countLuaTable(L, 1);
    const size_t registry = countLuaTable(L, LUA_REGISTRYINDEX);
    lua_pushcfunction(L, luaopen_libcommands2);
    lua.call(2, 1);
    // The result is expected at index 2, where the opener was pushed, while the global table stays
    // at index 1.
    EXPECT_EQ(lua_type(L, 2), LUA_TTABLE);
    EXPECT_EQ(countLuaTable(L, 1), globals);
    EXPECT_EQ(countLuaTable(L, LUA_REGISTRYINDEX), registry);
}

// A command with a mesh, and a mesh.
class Meshed : public Command {
public:
    // Returning a real mesh lets this command pass the "command with a mesh" checks of
    // setLayerOfCommand and addBeamRotation.
    std::shared_ptr<BasicMeshRenderer> getMesh() const override { return mesh; }
    std::shared_ptr<BasicMeshRenderer> mesh = std::make_shared<MeshLayer>(nullptr, VxGLL_MIDDLE);
};

// Each test gets script globals of known kinds: meshed and mesh from C++, and capsule, plain,
// factory and curve from Lua. The tests pass them both as right arguments and as wrong ones.
struct Lib : ::testing::Test {
    luahost::Host host;
    std::shared_ptr<Meshed> meshed = std::make_shared<Meshed>();

    void SetUp() override {
        // The command is handed over as a std::shared_ptr<Command>, the pointer type the command
        // kind in the tests is built from.
        host.set("meshed", std::shared_ptr<Command>(meshed));
        host.setShared("mesh", meshed->mesh);
        // capsule is the capsule attack that createBeamTailPosition and drawBeam require. plain is
        // a command with no mesh that is not a capsule attack, so it serves as the wrong kind in
        // many refusal cases.
        host.ok("c2 = commands2\n"
                "capsule = c2.capsuleAttack(1, 8, 0, 0)\n"
                "plain = c2.createSimpleTransform(1)\n"
                "factory = commands.createLuaFactory(function() return machine.createMachine() end)\n"
                "curve = particle.createLinearMotion(commands.createVector(0, 0, 0), commands.createVector(1, 0, 0))\n");
    }
};

// The metatable name of each result of the chunk's last expression list.
std::string kindsOf(luahost::Host& host, const std::string& call) {
    // The stack is emptied first so that lua_gettop afterwards counts only the values the
    // expression returned.
    lua_State* L = host.L();
    lua_settop(L, 0);
    // Prefixing "return" keeps every value of the expression. A load or run error turns into an
    // "error: ..." string, so the comparison shows the message instead of the test aborting.
    if (luaL_loadstring(L, ("return " + call).c_str()) != LUA_OK || lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
        const std::string e = Lua::errorText(L, -1);
        lua_settop(L, 0);
        return "error: " + e;
    }
    std::string kinds;
    // The results are joined with " | ", so the two commands from createTerminateCommand read as
    // "K | K", where K is the command kind.
    for (int i = 1; i <= lua_gettop(L); ++i) kinds += (i > 1 ? " | " : "") + Lua::kindNameOf(L, i);
    lua_settop(L, 0);
    return kinds;
}

TEST_F(Lib, EachFunctionReturnsItsKindOfObject) {
    // Expected kinds come from ZARV_LUA_KIND applied to the pointer type the result should hold.
    // Positions have their own kind, distinct from commands.
    const std::string command = ZARV_LUA_KIND("std::shared_ptr<Command>");
    const std::string position = ZARV_LUA_KIND("std::shared_ptr<{anonymous}::DynamicPosition>");
    // drawBeam needs a window and playVoice the mixer: see their own tests.
    const struct {
        const char* call;
        std::string kinds;
    } cases[] = {
        {"c2.moveOrvamelDagger(1)", command},
        {"c2.sphereAttack()", command},
        {"c2.createSimpleTransform(1)", command},
        {"c2.createSimplePosition(1)", command},
        {"c2.createCapsuleTransform(1, 4)", command},
        {"c2.capsuleAttack(1, 8, 3, 10)", command},
        {"c2.capsuleAttack(0, 8, 0, 0)", command},  // a segment
        {"c2.capsuleAttack(1, 0, 0, 0)", command},  // a sphere
        {"c2.createBeamTailPosition(capsule)", position},
        {"c2.createBeamYorpPosition(0, 1)", position},
        {"c2.createWarpYorpPosition(0, 1)", position},
        {"c2.createAnimatorLauncherWithDynamicPosition(c2.createWarpYorpPosition(0, 1), factory)", command},
        {"c2.createSimpleLife(30)", command},
        {"c2.explosionAttack(3, 30, 10)", command},
        {"c2.yorpWarp(scene)", command},
        {"c2.setLayerOfCommand(meshed, 3)", command},
        {"c2.ulvoMotion()", command},
        {"c2.opalinAngle()", command},
        {"c2.copyParticleMotion(curve, 2)", command},
        {"c2.addQuaternionRotation(mesh)", command},
        {"c2.addBeamRotation(meshed, 0.05)", command},
        {"c2.addPelluBitMotion(plain, commands.createVector(1, 0, 0), 0.5)", command},
        {"c2.createTerminateCommand()", command + " | " + command},
    };
    // Streaming the call names the case that returned the wrong kinds.
    for (const auto& c : cases) EXPECT_EQ(kindsOf(host, c.call), c.kinds) << c.call;
}

// Each case pairs a call with the error text it must produce. Several texts stop early and pin
// only the argument number and the function name. capsuleAttack takes a zero width or a zero
// height (the segment and sphere cases above) but refuses both at once, on argument #1.
TEST_F(Lib, RefusedArgumentsNameTheFunctionAndTheArgument) {
    const struct {
        const char* call;
        const char* message;
    } cases[] = {
        // sizes: finite, not negative
        {"c2.createSimplePosition(-1)", "bad argument #1 to 'createSimplePosition' (number of at least 0 expected)"},
        {"c2.createSimpleTransform(0/0)", "bad argument #1 to 'createSimpleTransform' (finite number expected)"},
        {"c2.createCapsuleTransform(1, -4)", "bad argument #2 to 'createCapsuleTransform' (number of at least 0"},
        {"c2.createCapsuleTransform(math.huge, 4)", "bad argument #1 to 'createCapsuleTransform' (finite number"},
        {"c2.capsuleAttack(0, 0, 0, 0)", "bad argument #1 to 'capsuleAttack' (width or height above 0 expected)"},
        {"c2.capsuleAttack(-1, 8, 0, 0)", "bad argument #1 to 'capsuleAttack' (number of at least 0 expected)"},
        {"c2.capsuleAttack(1, -8, 0, 0)", "bad argument #2 to 'capsuleAttack' (number of at least 0 expected)"},
        {"c2.capsuleAttack(1, 8, 0, 0/0)", "bad argument #4 to 'capsuleAttack' (finite number expected)"},
        {"c2.capsuleAttack(1, 8, 'x', 0)", "bad argument #3 to 'capsuleAttack' (number expected, got string)"},
        {"c2.explosionAttack(-3, 30, 10)", "bad argument #1 to 'explosionAttack' (number of at least 0 expected)"},
        {"c2.explosionAttack(3, -math.huge, 10)", "bad argument #2 to 'explosionAttack' (finite number expected)"},
        {"c2.explosionAttack(3, 30, 0/0)", "bad argument #3 to 'explosionAttack' (finite number expected)"},
        // times, speeds, angles and ranges: finite
        {"c2.createSimpleLife(0/0)", "bad argument #1 to 'createSimpleLife' (finite number or math.huge expected)"},
        {"c2.createSimpleLife(-math.huge)", "bad argument #1 to 'createSimpleLife' (finite number or math.huge"},
        {"c2.moveOrvamelDagger(0/0)", "bad argument #1 to 'moveOrvamelDagger' (finite number expected)"},
        {"c2.addPelluBitMotion(plain, commands.createVector(0, 0, 0), math.huge)",
         "bad argument #3 to 'addPelluBitMotion' (finite number expected)"},
        {"c2.addPelluBitMotion(plain, 1, 1)", "bad argument #2 to 'addPelluBitMotion'"},
        {"c2.addBeamRotation(meshed, -0.05)", "bad argument #2 to 'addBeamRotation' (number of at least 0 expected)"},
        {"c2.addBeamRotation(meshed, 0/0)", "bad argument #2 to 'addBeamRotation' (finite number expected)"},
        {"c2.createBeamYorpPosition(0/0, 1)", "bad argument #1 to 'createBeamYorpPosition' (finite number expected)"},
        {"c2.createWarpYorpPosition(0, math.huge)", "bad argument #2 to 'createWarpYorpPosition' (finite number"},
        // layers and blend modes
        {"c2.setLayerOfCommand(meshed, 5)", "bad argument #2 to 'setLayerOfCommand' (layer from 0 to 4 expected)"},
        {"c2.setLayerOfCommand(meshed, -1)", "bad argument #2 to 'setLayerOfCommand' (layer from 0 to 4 expected)"},
        {"c2.drawBeam('beam.png', 4, 30, 5, capsule, true)",
         "bad argument #2 to 'drawBeam' (blend mode from 0 to 3 expected)"},
        // the last blend mode (screen) is taken: the missing texture is what fails
        {"c2.drawBeam('beam.png', 3, 30, 5, capsule, true)", "beam.png: couldn't read! "},
        // capsule attacks only
        {"c2.createBeamTailPosition(plain)", "bad argument #1 to 'createBeamTailPosition' (capsule attack expected)"},
        {"c2.drawBeam('beam.png', 1, 30, 5, plain, true)", "bad argument #5 to 'drawBeam' (capsule attack expected)"},
        // drawBeam reads interval, life, texture, attack, hideEdge, blend
        {"c2.drawBeam(nil, nil, nil, nil, nil, nil)", "bad argument #4 to 'drawBeam'"},
        {"c2.drawBeam(nil, nil, nil, 5, nil, nil)", "bad argument #3 to 'drawBeam'"},
        {"c2.drawBeam(nil, nil, 30, 5, nil, nil)", "bad argument #1 to 'drawBeam'"},
        {"c2.drawBeam('beam.png', nil, 30, 5, nil, nil)", "bad argument #5 to 'drawBeam'"},
        {"c2.drawBeam('beam.png', nil, 30, 5, capsule, 1)", "bad argument #6 to 'drawBeam' (boolean expected"},
        {"c2.drawBeam('beam.png', nil, 30, 5, capsule, false)", "bad argument #2 to 'drawBeam'"},
        // object kinds
        {"c2.copyParticleMotion(plain, 1)", "bad argument #1 to 'copyParticleMotion'"},
        {"c2.copyParticleMotion(curve, 0.5 + 2^40)", "bad argument #2 to 'copyParticleMotion' (integer out of range)"},
        {"c2.addQuaternionRotation(plain)", "bad argument #1 to 'addQuaternionRotation'"},
        {"c2.createAnimatorLauncherWithDynamicPosition(plain, factory)",
         "bad argument #1 to 'createAnimatorLauncherWithDynamicPosition'"},
        {"c2.createAnimatorLauncherWithDynamicPosition(c2.createWarpYorpPosition(0, 1), plain)",
         "bad argument #2 to 'createAnimatorLauncherWithDynamicPosition'"},
        {"c2.yorpWarp(plain)", "bad argument #1 to 'yorpWarp'"},
        {"c2.addPelluBitMotion(scene, commands.createVector(0, 0, 0), 1)", "bad argument #1 to 'addPelluBitMotion'"},
        // a command without a mesh
        {"c2.setLayerOfCommand(plain, 1)", "bad argument #1 to 'setLayerOfCommand' (command with a mesh expected)"},
        {"c2.addBeamRotation(plain, 0.05)", "bad argument #1 to 'addBeamRotation' (command with a mesh expected)"},
    };
    // The drawBeam cases step through its read order. With every argument nil it refuses #4 first;
    // giving #4 moves the refusal to #3, then #1, then #5, then #6. Only then does #2, the blend
    // mode, get checked.
    for (const auto& c : cases) host.fails(c.call, c.message);
}

// The launcher's third argument is optional. Every variant here, from no third argument through
// nil, false, 0, a string and a table, must run with an empty result from host.run.
TEST_F(Lib, TheLauncherReadsItsFlagAsATruthValue) {
    // Any third value is taken, none is an error.
    for (const char* flag : {"", ", nil", ", false", ", 0", ", 'no'", ", {}"}) {
        // The string is cut in the middle of a call, so the flag text is appended just before the
        // closing parenthesis.
        EXPECT_EQ(host.run(std::string("c2.createAnimatorLauncherWithDynamicPosition(c2.createWarpYorpPosition(0, "
                                       "1), factory") +
                           flag + ")"),
                  "")
            << flag;
    }
}

}  // namespace
