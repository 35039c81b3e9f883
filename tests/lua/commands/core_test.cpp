// Accessors, vectors, fractions, raw node addresses, lookup by id, colour
// numbers and table counting.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "lua/commands/commands.hpp"
#include "lua/host/host.hpp"
#include "support/armature_writer.hpp"
#include "support/tempdir.hpp"
#include "vx/anim/armature.hpp"

namespace {

using luahost::Host;
using luahost::Recorder;

// The text of a Fraction global, or the error of making it.
std::string fractionOf(Host& host, const std::string& args) {
    // On a failing script the error text is returned instead, so one string carries either result.
    const std::string e = host.run("f = commands.createFraction(" + args + ")");
    if (!e.empty()) return e;
    const Fraction f = host.fraction("f");
    return std::to_string(f.n) + "/" + std::to_string(f.d);
}

TEST(Fractions, ReducedWithADenominatorNotNegative) {
    Host host;
    const struct {
        const char* args;
        const char* result;  // the fraction, or a part of the error
    } cases[] = {
        {"6, -4", "3/2" /* -3/2 */},
        {"0, -5", "0/1"},
        {"-7, 0", "-1/0"},
        {"7, 0", "1/0"},
        {"2.5, 5", "2/5"},  // integers round, halves to even
        {"-2147483648, 2", "-1073741824/1"},
        {"2147483647, -1", "-2147483647/1"},
        {"0, 0", "bad argument #2 to 'createFraction' (0/0 has no value)"},
        {"-2147483648, -1", "bad argument #1 to 'createFraction' (reduced fraction out of range)"},
        {"-2147483648, -3", "bad argument #1 to 'createFraction' (reduced fraction out of range)"},
        {"3, -2147483648", "bad argument #2 to 'createFraction' (reduced fraction out of range)"},
        {"2^40, 1", "bad argument #1 to 'createFraction' (integer out of range)"},
        {"1, 0/0", "bad argument #2"},
    };
    // A substring match, so a case can check the start of a longer error text.
    for (const auto& c : cases) {
        const std::string got = fractionOf(host, c.args);
        EXPECT_NE(got.find(c.result), std::string::npos) << c.args << ": " << got;
    }
    EXPECT_EQ(fractionOf(host, "6, -4"), "-3/2");
}

TEST(Vectors, ValuesAreCopiesAndMustBeFinite) {
    Host host;
    auto body = host.recorder("body");
    // With the POSITION role, a machine running this recorder answers position calls, and
    // setPosition writes body->position.
    body->answer(Animator::POSITION);
        host.ok("x, y, z = commands.unpackVector(commands.createVector(1, 2, 3))\n"
            "assert(x == 1 and y == 2 and z == 3)\n"
            "m = machine.createMachine()\n"
            "machine.setCommandToMachine(m, body)\n"
            "assert(commands.setPosition(m, commands.createVector(4, 5, 6)) == m)\n"
            "v = commands.getPosition(m)\n"
            "commands.setPosition(m, commands.createVector(7, 8, 9))\n");
    // v was read before the second setPosition, yet still holds 4, so getPosition gives a copy.
    EXPECT_EQ(host.vector("v").x, 4.0) << "an earlier position stays as it was";
    EXPECT_EQ(body->position.z, 9.0);

    host.fails("commands.createVector(0/0, 0, 0)", "bad argument #1");
    host.fails("commands.createVector(0, 1/0, 0)", "bad argument #2");
    // A NaN stored in the body makes the get-then-set round trip fail.
    body->position = Vector3d(NAN, 0, 0);
    host.fails("commands.setPosition(m, commands.getPosition(m))", "finite vector expected");
    host.fails("commands.setPosition(m, 1)", "bad argument #2");
}

TEST(Angles, SetAngleWrapsAndReturnsTheNode) {
    Host host;
    auto turn = host.recorder("turn");
    turn->answer(Animator::ANGLE);
        host.ok("m = machine.setCommandToMachine(machine.createMachine(), turn)");
    const double pi = 3.141592653589793;
    const struct {
        const char* value;
        double expected;
    } cases[] = {{"4.0", 4.0 - 2 * pi}, {"-math.pi", pi}, {"math.pi", pi}, {"-1", -1.0}, {"7 * math.pi", pi}};
    for (const auto& c : cases) {
        host.ok(std::string("assert(commands.setAngle(m, ") + c.value + ") == m)\na = commands.getAngle(m)");
        EXPECT_NEAR(host.number("a"), c.expected, 1e-12) << c.value;
    }
    for (const char* bad : {"0/0", "1/0", "-1/0"})
        host.fails(std::string("commands.setAngle(m, ") + bad + ")", "finite number expected");
}

TEST(Queries, ObjectsWithoutTheRoleGiveTheBaseAnswers) {
    Host host;
    // Without a role each query gives a base answer. For example, the width and height are 1,
    // animation 3 lasts 30, the id is -1 and the height of a plain machine is 1.
    host.ok("c = commands.noneCommand()\n"
            "assert(commands.getWidth(c) == 1 and commands.getHeight(c) == 1)\n"
            "assert(commands.getAnimationTimeOf(c, 3) == 30)\n"
            "assert(commands.countAnimations(c) == 1)\n"
            "assert(commands.getAnimationIndexOf(c, 'walk') == 0)\n"
            "local m = machine.createMachine()\n"
            "assert(commands.getIDOfAnimator(m) == -1)\n"
            "assert(commands.getHeightOfAnimator(m) == 1)\n"
            "assert(commands.getIDOfAnimator(machine.createIDMachine(12)) == 12)\n");
    auto sized = host.recorder("sized");
    // With the POSITION and ANIMATION roles the recorder's own fields answer. For example, index 1
    // of the lengths {10, 20} gives 20, and 1.4 is read as index 1 too.
    sized->answer(Animator::POSITION).answer(Animator::ANIMATION);
    sized->height = 2.5;
    sized->lengths = {10, 20};
        host.ok("assert(commands.getHeight(sized) == 2.5)\n"
            "assert(commands.getAnimationTimeOf(sized, 1) == 20)\n"
            "assert(commands.getAnimationTimeOf(sized, 1.4) == 20)\n"
            "local m = machine.setCommandToMachine(machine.createMachine(), sized)\n"
            "assert(commands.getHeightOfAnimator(m) == 2.5)\n");
    const std::string e = host.run("commands.getBoneIndexOf(c, 'hand')");
    EXPECT_NE(e.find("bad argument #1 to 'getBoneIndexOf' (command with an armature expected)"), std::string::npos) << e;
}

TEST(Queries, BoneIndexOrZeroWithALine) {
    testsupport::TempDir dir;
    const std::string path = dir.put("body.arm", testsupport::writeArmature(testsupport::makeArmature(3, {2})));
    // Supplies an armature, the one role getBoneIndexOf needs from a command.
    struct Armed : Command {
        VxArmature armature;
        const VxArmature& getArmature() const override { return armature; }
    };
    auto armed = std::make_shared<Armed>();
    armed->armature = VxArmatureInstance::load(path.c_str());
    Host host;
    host.set("armed", std::shared_ptr<Command>(armed));
    // A missing bone gives index 0 and writes one line to stderr.
    testing::internal::CaptureStderr();
    host.ok("assert(commands.getBoneIndexOf(armed, 'bone2') == 2)\n"
            "assert(commands.getBoneIndexOf(armed, 'tail') == 0)\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "bone tail: not found!\n");
}

TEST(Lookup, FirstMemberOfTheIdOrNothing) {
    Host host;
    // p1 and p2 share id 5. The search starts from deep inside p2's subtree, yet returns p1, the
    // first member of the players group. A missing id gives exactly one nil, and 5.4 still finds a
    // member of id 5.
    host.ok("p1 = machine.createIDMachine(5)\n"
            "p2 = machine.createIDMachine(5)\n"
            "e = machine.createIDMachine(5)\n"
            "action.addPlayer(scene, p1)\n"
            "action.addPlayer(scene, p2)\n"
            "action.addEnemy(scene, e)\n"
            "deep = machine.createMachine()\n"
            "commands.addChild(p2, deep)\n"
            "assert(commands.isSameAnimator(commands.getPlayerOfID(deep, 5), p1))\n"
            "assert(not commands.isSameAnimator(commands.getPlayerOfID(deep, 5), p2))\n"
            "assert(commands.isSameAnimator(commands.getEnemyOfID(p1, 5), e))\n"
            "assert(select('#', commands.getPlayerOfID(p1, 6)) == 1)\n"
            "assert(commands.getPlayerOfID(p1, 6) == nil)\n"
            "assert(select('#', commands.getEnemyOfID(p1, 6)) == 1)\n"
            "assert(commands.getPlayerOfID(p1, 5.4) ~= nil)\n");
    // A node outside any scene has no players group.
    host.fails("commands.getPlayerOfID(machine.createMachine(), 1)",
               "bad argument #1 to 'getPlayerOfID' (node in an action scene expected)");
}

TEST(Children, AddChildChainsAndRefusesATakenChild) {
    Host host;
    // addChild returns the parent, so calls can chain. It sets the child's parent pointer.
    host.ok("a = machine.createMachine()\n"
            "b = machine.createMachine()\n"
            "assert(commands.addChild(a, b) == a)\n");
    EXPECT_EQ(host.node("b")->parent, host.node("a").get());
    // A node that already has a parent, or one that would end up below itself, is refused with
    // argument #2 named.
    host.fails("commands.addChild(scene, b)", "bad argument #2 to 'addChild' (the node has a parent already)");
    host.fails("commands.addChild(b, a)", "bad argument #2 to 'addChild' (a node can't be added below itself");
}

TEST(RawPointers, OnlyAddressesOfLiveNodesAreTaken) {
    Host host;
    // Dropping the Lua reference leaves the node alive in the enemies group, so p stays usable. b
    // then sits under a, which sits under the enemies group.
    host.ok("a = machine.createMachine()\n"
            "action.addEnemy(scene, a)\n"
            "p = commands.getRawPtrOf(a)\n"
            "a = nil\n"
            "collectgarbage()\n"  // the node lives on in the scene
            "b = machine.createMachine()\n"
            "assert(commands.addChildRaw(p, b) == p)\n");
    EXPECT_EQ(host.node("b")->parent->parent, host.scene->enemies().get());

    // A node that died, and an address that never came from getRawPtrOf.
    host.ok("local gone = machine.createMachine()\n"
            "stale = commands.getRawPtrOf(gone)\n"
            "gone = nil\n"
            "collectgarbage()\n");
    // Refused: an address of a collected node, a function, and a full userdata.
    for (const char* bad : {"commands.addChildRaw(stale, machine.createMachine())",
                            "commands.addChildRaw(commands.getRawPtrOf, machine.createMachine())",
                            "commands.addChildRaw(scene, machine.createMachine())"}) {
        host.fails(bad, "bad argument #1 to 'addChildRaw'");
    }
    // Many dead entries are swept while live ones stay.
    host.ok("for i = 1, 300 do commands.getRawPtrOf(machine.createMachine()) end\n"
            "collectgarbage()\n"
            "for i = 1, 300 do commands.getRawPtrOf(machine.createMachine()) end\n"
            "commands.addChildRaw(p, machine.createMachine())\n");
}

// Every module calls objects by the words of its guide, at the script's
// line.
TEST(Arguments, ObjectsAreNamedInWordsInEveryModule) {
    Host host;
    // Calling __gc by hand releases gone, so later use reports "object already released".
    host.ok("v = commands.createVector(0, 0, 0)\n"
            "gone = machine.createMachine()\n"
            "getmetatable(gone).__gc(gone)\n");
    const struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"terrain.createTrianglesBody({}, scene)",
         "bad argument #1 to 'createTrianglesBody' (terrain source expected, got table)"},
        {"widget.playSE('se/click.wav')", "bad argument #1 to 'playSE' (sound expected, got string)"},
        {"commands.addCursorRotation(commands.noneCommand())",
         "bad argument #1 to 'addCursorRotation' (mesh renderer expected, got command)"},
        {"commands.setPosition(scene, 5)", "bad argument #2 to 'setPosition' (vector expected, got number)"},
        {"commands.setPosition(v, v)", "bad argument #1 to 'setPosition' (node expected, got vector)"},
        {"machine.createNamedCollisionMachine(v, 'imp', 1, 2, 3, {})",
         "bad argument #1 to 'createNamedCollisionMachine' (character status expected, got vector)"},
        {"commands.getPosition(gone)", "bad argument #1 to 'getPosition' (object already released)"},
        {"commands.setAngle(scene, scene)", "bad argument #2 to 'setAngle' (number expected, got node)"},
        {"commands.loadDL(scene)", "bad argument #1 to 'loadDL' (string expected, got node)"},
        {"commands.addChildRaw(scene, scene)", "bad argument #1 to 'addChildRaw' (light userdata expected, got node)"},
        {"commands.createMultiAnimatorLauncher(v, {v})",
         "bad argument #2 to 'createMultiAnimatorLauncher' (table values must be factories, got vector)"},
        {"commands.createMultiAnimatorLauncher(v, {gone})",
         "bad argument #2 to 'createMultiAnimatorLauncher' (table values must be factories, got node)"},
        {"commands.createLuaFactory(scene)", "bad argument #1 to 'createLuaFactory' (function expected, got node)"},
        {"action.setNextScene(v)", "bad argument #1 to 'setNextScene' (function expected, got vector)"},
    };
    for (const auto& c : cases) EXPECT_EQ(host.run(c.call), std::string("scene.lua:1: ") + c.message);
}

TEST(Colors, NumbersReadAsRGBAFromTheLow32Bits) {
    const struct {
        double v;
        VxColor c;
    } cases[] = {
        {255.0 * 16777216 + 255, VxColor(255, 0, 0, 255)},
        {4294967295.0, VxColor(255, 255, 255, 255)},
        {4294967296.0 + 0x01020304, VxColor(1, 2, 3, 4)},
        {-1.0, VxColor(255, 255, 255, 255)},
        {305419896.9, VxColor(0x12, 0x34, 0x56, 0x78)},
        {NAN, VxColor(0, 0, 0, 0)},
        {1e30, VxColor(0, 0, 0, 0)},
        {-1e30, VxColor(0, 0, 0, 0)},
        {9223372036854775808.0, VxColor(0, 0, 0, 0)},
        {-9223372036854775808.0, VxColor(0, 0, 0, 0)},
    };
    for (const auto& c : cases) EXPECT_EQ(libcommands::double2Color(c.v), c.c) << c.v;
}

TEST(Tables, CountWalksBothPartsAndKeepsTheStack) {
    Lua lua;
    lua_State* L = lua.get();
    // Three entries in the array part and two in the hash part (x and [10]) make 5.
    ASSERT_EQ(luaL_dostring(L, "return {1, 2, 3, x = 4, [10] = 5}"), LUA_OK);
    // With 99 pushed on top, index -2 names the same table as index 1. The stack must still hold
    // exactly these two values afterwards.
    lua_pushinteger(L, 99);
    EXPECT_EQ(libcommands::countLuaTable(L, 1), 5u);
    EXPECT_EQ(libcommands::countLuaTable(L, -2), 5u);
    EXPECT_EQ(lua_gettop(L), 2);
}

}  // namespace
