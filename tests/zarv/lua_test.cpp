/*
 * Tests a C++ bridge to Lua. A fixture opens two test modules into an owning state as the globals
 * A and B, then runs script chunks named scene.lua. The tests check that objects pass from one
 * module to the other, and that wrong argument and result kinds are reported in words. They also
 * check that errors from native code and callbacks carry the script's place once, and that garbage
 * collection or closing the state releases shared objects. runError turns the std::out_of_range
 * that a failing chunk ends in into its message. keepLast, probe and integers are small C
 * functions, wrapped by Lua::protect, that exercise LuaValue and the argument getters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "lua_modules.hpp"
#include "zarv/lua.hpp"
#include "zarv/lua_args.hpp"

namespace {

class LuaBridge : public ::testing::Test {
protected:
    // Each open function leaves a module value on top, which lua_setglobal pops into A or B, so
    // every test starts with an empty stack.
    LuaBridge() {
        luaopen_testa(lua.get());
        lua_setglobal(lua.get(), "A");
        luaopen_testb(lua.get());
        lua_setglobal(lua.get(), "B");
    }

    // Runs a chunk named "scene.lua"; its results stay on the stack.
    void run(const char* code, int nresults = 0) {
        // Lua prints a chunk name that starts with '=' as it stands, which is why places read
        // "scene.lua:N:". On a load failure, ASSERT returns from run after printing the error text
        // that luaL_loadbufferx left on top.
        ASSERT_EQ(luaL_loadbufferx(lua.get(), code, std::strlen(code), "=scene.lua", nullptr), LUA_OK)
            << lua_tostring(lua.get(), -1);
        // call takes the function's stack index. The chunk was pushed last, so its index is the
        // stack height, which is 1 when the stack was empty.
        lua.call(lua_gettop(lua.get()), nresults);
    }

    // Gives the message of the std::out_of_range that a failing chunk ends in. Otherwise it gives
    // "(no error)", a text no case expects, so a chunk that wrongly succeeds fails its comparison.
    std::string runError(const char* code) {
        try {
            run(code);
        } catch (const std::out_of_range& e) {
            // Drops whatever the failed call left, so the next case and later lua_gettop checks
            // start from an empty stack.
            lua.clearStack();
            return e.what();
        }
        return "(no error)";
    }

    // A per-test owning state. While it lives, Lua::mainState() returns it; after it closes,
    // mainState() is nullptr (see ClosingReleasesEverythingLuaHeld).
    Lua lua;
};

TEST_F(LuaBridge, OwningStateIsTheMainState) {
    EXPECT_EQ(Lua::mainState(), lua.get());
    // A wrapper built from a raw pointer gives back that same pointer from get().
    Lua borrowed(lua.get());
    EXPECT_EQ(borrowed.get(), lua.get());
}

// A coroutine's main thread is the state's; a script that cleared the
// registry's entry leaves each thread its own.
TEST_F(LuaBridge, MainThreadOfACoroutine) {
    lua_State* L = lua.get();
    run("co = coroutine.create(function() end)");
    lua_getglobal(L, "co");
    lua_State* co = lua_tothread(L, -1);
    // Popped so the check at the end can expect an empty stack.
    lua_pop(L, 1);
    ASSERT_NE(co, nullptr);
    EXPECT_EQ(Lua::mainThreadOf(L), L);
    EXPECT_EQ(Lua::mainThreadOf(co), L);
    // Registry slot 1 is LUA_RIDX_MAINTHREAD. With it set to nil, mainThreadOf can only answer
    // with the thread it was given, so the coroutine becomes its own main thread.
    run("debug.getregistry()[1] = nil");
    EXPECT_EQ(Lua::mainThreadOf(L), L);
    EXPECT_EQ(Lua::mainThreadOf(co), co);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaBridge, NodeMadeByOneModuleIsAcceptedByAnother) {
    // The three results land at indices 1 to 3 because the stack was empty and run asked for 3:
    // the tag of n, adopt's result and the tag of m.
    run("local n = A.makeNode(7); local m = A.makeNode(8); "
        "return B.tagOf(n), B.adopt(n, m), B.tagOf(m)",
        3);
    EXPECT_EQ(lua.toInteger(1, "tag"), 7);
    EXPECT_EQ(lua.toInteger(2, "count"), 1);
    EXPECT_EQ(lua.toInteger(3, "tag"), 8);
}

// Argument errors say what was expected and what came in words, at the
// script's place.
TEST_F(LuaBridge, WrongKindIsALuaErrorNamingTheKindInWords) {
    const struct {
        const char* chunk;
        const char* message;
    } cases[] = {
        // Shared kinds.
        {"B.tagOf({})", "bad argument #1 to 'tagOf' (node expected, got table)"},
        {"B.tagOf()", "bad argument #1 to 'tagOf' (node expected, got no value)"},
        {"B.tagOf(A.makeCommand())", "bad argument #1 to 'tagOf' (node expected, got command)"},
        {"B.tagOf(A.makeVector(1, 2, 3))", "bad argument #1 to 'tagOf' (node expected, got vector)"},
        {"B.adopt(A.makeNode(1), 'child')", "bad argument #2 to 'adopt' (node expected, got string)"},
        {"B.isCommand(A.makeNode(1))", "bad argument #1 to 'isCommand' (command expected, got node)"},
        {"B.isCommand(io.stdout)", "bad argument #1 to 'isCommand' (command expected, got userdata)"},
        // Value kinds.
        {"B.lengthOf(A.makeNode(1))", "bad argument #1 to 'lengthOf' (vector expected, got node)"},
        {"B.lengthOf(A.makeFraction(1, 2))", "bad argument #1 to 'lengthOf' (vector expected, got fraction)"},
        {"B.fractionOf(0.5)", "bad argument #1 to 'fractionOf' (fraction expected, got number)"},
        // Plain values given an object.
        {"A.makeVector(A.makeNode(1), 0, 0)", "bad argument #1 to 'makeVector' (number expected, got node)"},
        {"A.fail(A.makeCommand())", "bad argument #1 to 'fail' (string expected, got command)"},
        // A released object.
        {"local n = A.makeNode(1)\ngetmetatable(n).__gc(n)\nB.tagOf(n)",
         "bad argument #1 to 'tagOf' (object already released)"},
        // A function kept for later is the last argument.
        {"B.fire(1, 'x', A.makeNode(1))", "bad argument #3 to 'fire' (function expected, got node)"},
    };
    for (const auto& c : cases) {
        // The expected place is the chunk's last line, one more than its newline count. For
        // example, the released-object case has two newlines, so its message must begin with
        // "scene.lua:3: ".
        const int line = 1 + int(std::count(c.chunk, c.chunk + std::strlen(c.chunk), '\n'));
        EXPECT_EQ(runError(c.chunk), "scene.lua:" + std::to_string(line) + ": " + c.message) << c.chunk;
    }
    // The state stays usable.
    run("return B.isCommand(A.makeCommand()), B.fractionOf(A.makeFraction(1, 4))", 2);
    EXPECT_TRUE(lua.toBoolean(1));
    // fractionOf hands 1/4 back as the plain number 0.25.
    EXPECT_EQ(lua.toNumber(2, "fraction"), 0.25);
}

// Every kind has a word of its own, which is what kindOf says of an object
// of that kind.
TEST(LuaKindWords, EveryKindHasAWordOfItsOwn) {
    // A separate state: this test needs only kindOf and the registry, not the modules.
    Lua lua;
    std::set<std::string> words;
    for (const LuaKind& k : luaKinds) {
        ASSERT_NE(k.word, nullptr) << k.name;
        EXPECT_NE(std::string(k.word), "") << k.name;
        EXPECT_EQ(std::string(k.word).find("::"), std::string::npos) << k.word;
        // insert's second member is false for a repeat, which flags a word used by two kinds.
        EXPECT_TRUE(words.insert(k.word).second) << "twice: " << k.word;
        EXPECT_STREQ(luaKindWord(k.name), k.word);
        // kindOf can name the kind from a bare 16-byte userdata under the kind's registered
        // metatable, with no object inside.
        lua_newuserdata(lua.get(), 16);
        luaL_newmetatable(lua.get(), k.name);
        lua_setmetatable(lua.get(), -2);
        EXPECT_EQ(Lua::kindOf(lua.get(), -1), k.word);
        lua_pop(lua.get(), 1);
    }
    // A name with no kind comes back unchanged.
    EXPECT_STREQ(luaKindWord("no kind"), "no kind");
}

TEST_F(LuaBridge, GcReleasesSharedObjects) {
    auto node = std::make_shared<TestNode>();
    std::weak_ptr<TestNode> weak = node;
    // Pushed as the base NodeAnimator pointer, because pushing the TestNode pointer itself throws
    // logic_error (see OnlyKindsOfTheTableArePushed).
    lua.push(std::shared_ptr<NodeAnimator>(node));
    lua_setglobal(lua.get(), "held");
    // From here Lua's copy is the only owner, so weak shows exactly when Lua lets go.
    node.reset();
    // A full collection while the global still refers to the object must not release it.
    lua_gc(lua.get(), LUA_GCCOLLECT, 0);
    EXPECT_FALSE(weak.expired());  // Lua still holds it
    run("held = nil");
    // With the global gone, this collection runs __gc, which drops the last owner.
    lua_gc(lua.get(), LUA_GCCOLLECT, 0);
    EXPECT_TRUE(weak.expired());
}

TEST_F(LuaBridge, GcCalledTwiceByHandDoesNoHarm) {
    auto node = std::make_shared<TestNode>();
    std::weak_ptr<TestNode> weak = node;
    lua.push(std::shared_ptr<NodeAnimator>(node));
    lua_setglobal(lua.get(), "held");
    node.reset();
    // The finalizer, called by hand twice and then on a plain number, raises no error; the first
    // call already releases the object.
    run("local gc = getmetatable(held).__gc; gc(held); gc(held); gc(42)");
    EXPECT_TRUE(weak.expired());
    // The userdata is still reachable through the global, but its object is gone, so B's check
    // reports it as released.
    std::string e = runError("B.tagOf(held)");
    EXPECT_NE(e.find("already released"), std::string::npos) << e;
}

TEST(LuaState, ClosingReleasesEverythingLuaHeld) {
    auto node = std::make_shared<TestNode>();
    std::weak_ptr<TestNode> weak = node;
    {
        Lua lua;
        lua.push(std::shared_ptr<NodeAnimator>(node));
        lua_setglobal(lua.get(), "held");
        node.reset();
        EXPECT_FALSE(weak.expired());
    }
    // Closing the state at the end of the block ran the finalizers and cleared mainState.
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(Lua::mainState(), nullptr);
}

TEST_F(LuaBridge, ValueKindsAreStoredByValueWithoutGc) {
    // The vector (3, 4, 0) has length 5, which lengthOf reads from the stored value.
    run("local v = A.makeVector(3, 4, 0); return B.lengthOf(v), v", 2);
    EXPECT_EQ(lua.toNumber(1, "length"), 5.0);
    // toValue returns a reference to the vector stored at index 2, not a copy.
    Vector3d& v = lua.toValue<Vector3d>(2, "vector");
    EXPECT_EQ(v.x, 3.0);
    ASSERT_TRUE(lua_getmetatable(lua.get(), 2));
    lua_getfield(lua.get(), -1, "__gc");
    // A vector needs no finalizer: its metatable has no __gc, unlike a node's, which is checked
    // next.
    EXPECT_TRUE(lua_isnil(lua.get(), -1));
    run("return getmetatable(A.makeNode(1)).__gc ~= nil", 1);
    EXPECT_TRUE(lua.toBoolean(-1));
}

TEST_F(LuaBridge, ExceptionInCFunctionReachesLuaWithItsMessage) {
    // Called by pcall, a C function: no script place to give.
    run("local ok, e = pcall(A.fail, 'broken thing'); return ok, e", 2);
    EXPECT_FALSE(lua.toBoolean(1));
    EXPECT_EQ(lua.toString(2, "message"), "broken thing");
    lua.clearStack();
    // Through a protected call from native code: std::out_of_range.
    EXPECT_EQ(runError("A.fail('from native')"), "scene.lua:1: from native");
    // The state stays usable.
    run("return B.tagOf(A.makeNode(3))", 1);
    EXPECT_EQ(lua.toInteger(-1, "tag"), 3);
}

TEST_F(LuaBridge, NonStringErrorValuesStillGiveAMessage) {
    // A table error value has no text of its own, so the message only has to mention its type.
    std::string e = runError("error({})");
    EXPECT_NE(e.find("table"), std::string::npos) << e;
    e = runError("error(A.makeNode(1))");
    // An object used as an error value is named by its kind word.
    EXPECT_EQ(e, "Lua error with a non-string error value (node)");
    e = runError("error(nil)");
    EXPECT_NE(e.find("nil"), std::string::npos) << e;
    // Level 0 adds no place, and a number error value converts to its digits.
    EXPECT_EQ(runError("error(42, 0)"), "42");
}

TEST_F(LuaBridge, CallbackInsideCFunctionKeepsItsArguments) {
    // fire returns its first two arguments and the callback's result. The result 30 means the
    // callback got 10, since it returns x * 3.
    run("return B.fire(2.5, 'two', function(x) return x * 3 end)", 3);
    EXPECT_EQ(lua.toNumber(1, "a"), 2.5);
    EXPECT_EQ(lua.toString(2, "b"), "two");
    EXPECT_EQ(lua.toNumber(3, "result"), 30.0);
    lua.clearStack();
    // A callback that fails reaches the caller as its error, as it was raised.
    std::string e = runError("B.fire(1, 'x', function() error('cb failed', 0) end)");
    EXPECT_EQ(e, "cb failed");
    // A callback result of the wrong kind is an out-of-range error, not a
    // Lua error outside a protected call.
    e = runError("B.fire(1, 'x', function() return {} end)");
    EXPECT_NE(e.find("callback result: number expected, got table"), std::string::npos) << e;
}

TEST_F(LuaBridge, CallbackFromNativeCodeRestoresTheStack) {
    run("return function(x) return x + 1, 'extra' end", 1);
    // LuaValue takes the function from the top of the stack and pops it, leaving the stack empty.
    LuaValue f(lua.get());
    EXPECT_EQ(lua_gettop(lua.get()), 0);
    lua.push(1.0);
    lua.push(2.0);
    // Only the first result is read: 41 + 1 = 42. The 'extra' second result is removed along with
    // the callback, so the two numbers pushed before remain as they were.
    EXPECT_EQ(callLater(f, 41.0), 42.0);
    EXPECT_EQ(lua_gettop(lua.get()), 2);
    EXPECT_EQ(lua.toNumber(2, "kept"), 2.0);
}

TEST_F(LuaBridge, CallWithNoArguments) {
    run("calls = 0; function count(...) calls = calls + 1; return select('#', ...) end");
    // pushLuaFunction pushes the global function and returns its stack index, which call takes.
    int f = lua.pushLuaFunction("count");
    lua.call(f, 1);
    // select('#', ...) counts 0, so call passed the function no arguments.
    EXPECT_EQ(lua.toInteger(-1, "count"), 0);
    // Index 5 holds no value, so call throws instead of calling.
    EXPECT_THROW(lua.call(5, 0), std::out_of_range);
}

// Errors that a module function raises carry the script's place, once.
TEST_F(LuaBridge, ModuleErrorsCarryTheScriptsPlaceOnce) {
    const struct {
        const char* chunk;
        const char* message;
    } cases[] = {
        {"local x = 1\nA.fail('the gate is shut')", "scene.lua:2: the gate is shut"},
        {"local function f()\n  A.fail('deep')\nend\nf()", "scene.lua:2: deep"},
        // A text that has a place already.
        {"A.fail('level.lua:7: given')", "level.lua:7: given"},
        {"A.fail('[string \"x: y\"]:3: given')", "[string \"x: y\"]:3: given"},
        // A place further on is not a place at the start.
        {"A.fail('pool \"p\": level.lua:7: no')", "scene.lua:1: pool \"p\": level.lua:7: no"},
        // A callback's own error passes through the C function that called it.
        {"B.call(function()\n  error('inner')\nend)", "scene.lua:2: inner"},
        {"B.call(function() error('bare', 0) end)", "bare"},
        {"B.call(function() B.call(function()\n\nA.fail('deeper') end) end)", "scene.lua:3: deeper"},
        {"B.call(B.tagOf, 5)", "bad argument #1 to 'B.tagOf' (node expected, got number)"},
        // LuaValue checks its function as an argument error.
        {"B.call(B.fire, 1, 'x', 2)", "bad argument #3 to 'B.fire' (function expected, got number)"},
    };
    // Texts that already begin with a place pass unchanged, as do errors raised at level 0. The
    // rest gain, once, the place of the script line that led into the module, even through nested
    // B.call.
    for (const auto& c : cases) EXPECT_EQ(runError(c.chunk), c.message) << c.chunk;
    EXPECT_TRUE(Lua::beginsWithPlace("scene.lua:12: x"));
    EXPECT_TRUE(Lua::beginsWithPlace("/home/my game/scene.lua:3: x"));
    // A place needs a line number between two colons. This text has none, and ":12: x" has no name
    // before its colons.
    EXPECT_FALSE(Lua::beginsWithPlace("scene.lua: game_main is missing"));
    EXPECT_FALSE(Lua::beginsWithPlace(":12: x"));
    // Only the start of the text counts: a place on a later line is not enough.
    EXPECT_FALSE(Lua::beginsWithPlace("no place\nscene.lua:1: x"));
}

// Results of script functions read back by native code: the function, what
// it must return and what it gave, in words.
TEST_F(LuaBridge, ResultsOfTheWrongKindAreOutOfRange) {
    // Five results remain: 1 a command, 2 a string, 3 nil, 4 a vector and 5 a node already
    // finalized by hand.
    run("local n = A.makeNode(1) getmetatable(n).__gc(n) "
        "return A.makeCommand(), 'text', nil, A.makeVector(1, 2, 3), n",
        5);
    const struct {
        std::function<void()> read;
        const char* message;
    } cases[] = {
        {[&] { lua.toShared<NodeAnimator>(1, "the scene function"); },
         "the scene function must return a node, got command"},
        {[&] { lua.toShared<NodeAnimator>(3, "the scene function"); }, "the scene function must return a node, got nil"},
        {[&] { lua.toShared<NodeAnimator>(5, "the scene function"); },
         "the scene function must return a node, got a released node"},
        {[&] { lua.toShared<AnimatorFactory>(4, "the pool function \"p\""); },
         "the pool function \"p\" must return a factory, got vector"},
        {[&] { lua.toShared<AttackResult>(2, "f"); }, "f must return an attack result, got string"},
        {[&] { lua.toValue<Vector3d>(1, "the offset function"); },
         "the offset function must return a vector, got command"},
        {[&] { lua.toNumber(2, "callback result"); }, "callback result: number expected, got string"},
        {[&] { lua.toNumber(4, "callback result"); }, "callback result: number expected, got vector"},
    };
    for (const auto& c : cases) {
        try {
            c.read();
            ADD_FAILURE() << "no exception: " << c.message;
        } catch (const std::out_of_range& e) {
            // Object reads say "must return a/an kind, got ...", while number reads say "number
            // expected". Both are matched in full.
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // The right kinds at indices 1 and 4 read without throwing.
    EXPECT_NO_THROW(lua.toShared<Command>(1, "command"));
    EXPECT_NO_THROW(lua.toValue<Vector3d>(4, "vector"));
}

TEST_F(LuaBridge, OnlyKindsOfTheTableArePushed) {
    // A derived pointer would make a kind that no module accepts.
    EXPECT_THROW(lua.push(std::make_shared<TestNode>()), std::logic_error);
    // 42 is not a value kind of the table either.
    EXPECT_THROW(lua.pushValue(42), std::logic_error);
    // Neither failed push leaves anything on the stack.
    EXPECT_EQ(lua_gettop(lua.get()), 0);
}

// Keeps its last argument as a callback (none given: index -1 would be
// this very function).
int keepLast(lua_State* L) {
    // LuaValue checks the top value as the last argument. keepLast(print, 1) fails as #2 because 1
    // is on top, while keepLast(1, print) passes.
    LuaValue kept(L);
    return 0;
}

TEST_F(LuaBridge, LuaValueNeedsAFunction) {
    lua.push(3.0);
    // Outside Lua::protect, the failed check is thrown as std::out_of_range.
    EXPECT_THROW(LuaValue v(lua.get()), std::out_of_range);
    lua.clearStack();
    // protect turns the exception that keepLast's LuaValue throws into a Lua error carrying the
    // script place and the function's name.
    lua_pushcfunction(lua.get(), &Lua::protect<keepLast>);
    lua_setglobal(lua.get(), "keepLast");
    EXPECT_EQ(runError("keepLast()"), "scene.lua:1: bad argument #1 to 'keepLast' (function expected, got no value)");
    EXPECT_EQ(runError("keepLast(print, 1)"),
              "scene.lua:1: bad argument #2 to 'keepLast' (function expected, got number)");
    run("keepLast(1, print)");
    // Outside any C function: the same text, without a function name.
    lua.push(3.0);
    try {
        LuaValue v(lua.get());
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "bad argument #1 (function expected, got number)");
    }
    lua.clearStack();
}

TEST(LuaState, LuaValueOutlivingItsStateTouchesNothing) {
    std::unique_ptr<LuaValue> kept;
    {
        Lua lua;
        ASSERT_EQ(luaL_loadstring(lua.get(), "return 1"), LUA_OK);
        kept.reset(new LuaValue(lua.get()));
        EXPECT_TRUE(kept->alive());
    }
    EXPECT_FALSE(kept->alive());
    // With its state closed, the value refuses to push.
    EXPECT_THROW(kept->push(), std::logic_error);
    // A new state, possibly at the same address, is not this value's state.
    Lua next;
    // alive must stay false even if the new state reuses the closed one's address.
    EXPECT_FALSE(kept->alive());
    kept.reset();  // under the sanitizers: no access to the closed state
}

int probe(lua_State* L) {
    Lua lua(L);
    // The getters convert argument 1 to int, argument 2 to size_t and argument 3 to bool, each
    // checking range or type.
    int n = lua[1];
    size_t s = lua[2];
    bool b = lua[3];
    lua.push(n + int(s) + (b ? 100 : 0));
    return 1;
}

TEST_F(LuaBridge, GetterConversionsCheckTheirArguments) {
    lua_pushcfunction(lua.get(), &Lua::protect<probe>);
    lua_setglobal(lua.get(), "probe");
    run("return probe(1, 2, true)", 1);
    // 1 + 2, plus 100 for true, gives 103.
    EXPECT_EQ(lua.toInteger(-1, "sum"), 103);
    lua.clearStack();
    // 1e12 is beyond int, -2 is below what size_t holds, NaN is not a boolean, and no int holds
    // NaN.
    EXPECT_NE(runError("probe(1e12, 2, true)").find("number out of range"), std::string::npos);
    EXPECT_NE(runError("probe(1, -2, true)").find("number out of range"), std::string::npos);
    EXPECT_NE(runError("probe(1, 2, 0/0)").find("boolean expected"), std::string::npos);
    EXPECT_NE(runError("probe(0/0, 2, true)").find("number out of range"), std::string::npos);
}

// The integer of argument 1 by the getter, of argument 2 by the ranged
// reader (within -10 to 10), as "a b".
int integers(lua_State* L) {
    Lua lua(L);
    const int a = lua[1];
    // On failure, the error text includes the given range words, which is what the cases below
    // match.
    const lua_Integer b = luaargs::rangedInteger(L, 2, -10, 10, "from -10 to 10");
    lua.push(std::to_string(a) + " " + std::to_string(b));
    return 1;
}

TEST_F(LuaBridge, IntegersRoundToTheNearestHalvesToEven) {
    lua_pushcfunction(lua.get(), &Lua::protect<integers>);
    lua_setglobal(lua.get(), "integers");
    // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. 10.5 gives 10, inside the range,
    // while 10.6 gives 11, outside it. 2147483647.5 rounds up to 2147483648, past int, yet
    // -2147483648.5 rounds to -2147483648, which fits. The string '4.5' is converted before
    // rounding.
    const struct {
        const char* args;
        const char* result;  // or the error
    } cases[] = {
        {"2.5, 2.5", "2 2"},      {"3.5, 3.5", "4 4"},       {"-2.5, -2.5", "-2 -2"},
        {"-2.7, -2.7", "-3 -3"},  {"3.49, 0.5", "3 0"},      {"1.5, -0.5", "2 0"},
        {"7, 10.5", "7 10"},      {"'4.5', -10.5", "4 -10"}, {"0, 10.6", "from -10 to 10"},
        {"0, 0/0", "from -10 to 10"},  {"0/0, 0", "number out of range"},
        {"2147483647.5, 0", "number out of range"},  {"-2147483648.5, 0", "-2147483648 0"},
        {"1/0, 0", "number out of range"},
    };
    for (const auto& c : cases) {
        const std::string chunk = std::string("return integers(") + c.args + ")";
        std::string got;
        try {
            run(chunk.c_str(), 1);
            got = lua.toString(-1, "result");
            lua.clearStack();
        } catch (const std::out_of_range& e) {
            lua.clearStack();
            got = e.what();
        }
        // Matching a substring lets one case hold either a result or part of an error text.
        EXPECT_NE(got.find(c.result), std::string::npos) << c.args << ": " << got;
    }
    // Rounding -0.5 gives -0, which compares equal to 0.0.
    EXPECT_EQ(luaargs::roundHalfEven(-0.5), 0.0);
    // Doubles of this size are already whole, so rounding must hand them back unchanged.
    EXPECT_EQ(luaargs::roundHalfEven(4503599627370497.0), 4503599627370497.0);  // 2^52 + 1 stays
}

}  // namespace
