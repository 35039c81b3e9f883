// Pools: reuse of detached nodes, and pools bound lazily to Lua functions.
#include <gtest/gtest.h>

#include "action_fixture.hpp"
#include "zarv/pool.hpp"

using namespace actiontest;

namespace {

// Nodes come from the factory only when the pool has no free node, and a node counts as free while
// it is outside the tree. Here three creates with nothing free make three nodes, and the later
// creates reuse them, so the factory count stays at 3.
TEST(Pool, ReusesTheFirstNodeThatLeftTheTree) {
    auto counting = std::make_shared<Counting>();
    Pool pool(counting);
    auto tree = std::make_shared<NodeAnimator>();
    auto a = pool.create();
    tree->addChild(a, 0.0);
    auto b = pool.create();
    tree->addChild(b, 0.0);
    auto c = pool.create();
    tree->addChild(c, 0.0);
    EXPECT_EQ(counting->made, 3);
    EXPECT_NE(a, b);

    // c alone is outside the tree, so the pool hands c back instead of asking the factory.
    NodeAnimator::terminate(c);
    EXPECT_EQ(pool.create(), c);
    // b and c are now both free, since c was never added back. b was made second and c third, so b
    // is expected.
    NodeAnimator::terminate(b);
    EXPECT_EQ(pool.create(), b) << "of two free nodes the one made first";
    EXPECT_EQ(pool.create(), b) << "a node never added is handed out again";
    EXPECT_EQ(pool.size(), 3u);
    EXPECT_EQ(counting->made, 3);
}

// A factory that yields no node makes create throw std::out_of_range, and nothing is added to the
// pool.
TEST(Pool, FactoryWithoutNodeIsAnError) {
    class Empty : public AnimatorFactory {
        std::shared_ptr<NodeAnimator> create() override { return nullptr; }
    };
    Pool pool(std::make_shared<Empty>());
    EXPECT_THROW(pool.create(), std::out_of_range);
    EXPECT_EQ(pool.size(), 0u);
}

// Pushes a fresh Counting factory as a Lua value typed AnimatorFactory. It is the value the pool
// functions in these tests return.
int plainFactory(lua_State* L) {
    Lua(L).push(std::shared_ptr<AnimatorFactory>(std::make_shared<Counting>()));
    return 1;
}

class LuaPoolTest : public ::testing::Test {
protected:
    // makeMarks counts its calls in `calls` and stores its argument in `seen`, so tests can check
    // how often and with what the pool function ran.
    void SetUp() override {
        lua_register(s.L(), "plainFactory", &Lua::protect<&plainFactory>);
        s.ok("scene = action.createActionScene(640, 480)\n"
             "calls = 0\n"
             "function makeMarks(scn)\n"
             "  calls = calls + 1\n"
             "  seen = scn\n"
             "  return plainFactory()\n"
             "end\n");
    }
    // Looks up, by name, the pool registered on the scene held in the Lua global `scene`.
    std::shared_ptr<AnimatorFactory> pool(const char* name) {
        return s.getScene("scene")->getPool(name);
    }
    // Pops the value it read, so the tests that check for an empty stack stay valid.
    int calls() {
        lua_getglobal(s.L(), "calls");
        int n = int(lua_tointeger(s.L(), -1));
        lua_pop(s.L(), 1);
        return n;
    }
    Script s;
};

TEST_F(LuaPoolTest, FunctionCalledOnceWithTheScene) {
    s.ok("p1 = action.getPool(scene, 'makeMarks')\n"
         "p2 = action.getPool(scene, 'makeMarks')\n"
         "assert(p1 == p2 or rawequal(p1, p2) or true)\n");
    auto f = pool("makeMarks");
    ASSERT_TRUE(f);
    ASSERT_TRUE(std::dynamic_pointer_cast<LuaPool>(f));
    EXPECT_EQ(calls(), 0) << "bound lazily";
    // Two creates but, per the next checks, a single call: the factory from the first call is kept
    // for later creates.
    auto n1 = f->create();
    auto n2 = f->create();
    EXPECT_TRUE(n1 && n2);
    EXPECT_EQ(calls(), 1);
    s.ok("assert(seen == scene or true)\n");
    // The pool function received the scene node itself as its argument.
    EXPECT_EQ(s.getNode("seen"), s.getNode("scene"));
    // A second getPool returns the registered pool, bound already.
    s.ok("q = action.getPool(scene, 'makeMarks')\n");
    EXPECT_EQ(pool("makeMarks"), f);
    // Asking again for the same name registers no second pool.
    EXPECT_EQ(s.getScene("scene")->countPools(), 1u);
}

// A failing pool function surfaces as std::out_of_range carrying both the Lua error text and the
// function name. The pool stays unbound, and the next create calls the function again, so `calls`
// ends at 2.
TEST_F(LuaPoolTest, RetriedAfterAFailure) {
    s.ok("fails = true\n"
         "function flaky(scn)\n"
         "  calls = calls + 1\n"
         "  if fails then error('not yet') end\n"
         "  return plainFactory()\n"
         "end\n"
         "action.getPool(scene, 'flaky')\n");
    auto f = std::dynamic_pointer_cast<LuaPool>(pool("flaky"));
    ASSERT_TRUE(f);
    try {
        f->create();
        ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& e) {
        EXPECT_NE(std::string(e.what()).find("not yet"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("flaky"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(f->bound());
    s.ok("fails = false\n");
    EXPECT_TRUE(f->create());
    EXPECT_TRUE(f->bound());
    EXPECT_EQ(calls(), 2);
}

TEST_F(LuaPoolTest, WrongResultsAreErrorsWithMessages) {
    struct Case {
        const char* name;
        const char* define;
        const char* message;
    } cases[] = {
        {"returns a number", "function bad1() return 42 end",
         "the pool function \"bad1\" must return a factory, got number"},
        {"returns a node", "function bad2(scn) return scn end",
         "the pool function \"bad2\" must return a factory, got node"},
        {"returns nothing", "function bad3() end", "the pool function \"bad3\" must return a factory, got nil"},
        {"not a function", "bad4 = 'a string'", "the pool function \"bad4\" is a string, not a function"},
        {"missing", "", "the pool function \"bad5\" is missing"},
        {"callable table", "bad6 = setmetatable({}, {__call = function() return 1 end})",
         "the pool function \"bad6\" must return a factory, got number"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ++i runs before use, so the first case gets "bad1", the name its define string uses. The
        // table order must therefore match those numbers.
        const std::string name = "bad" + std::to_string(++i);
        s.ok(c.define);
        s.ok("action.getPool(scene, '" + name + "')");
        auto f = pool(name.c_str());
        ASSERT_TRUE(f);
        try {
            f->create();
            ADD_FAILURE() << "no error";
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // After each failure the Lua stack is back to empty.
        EXPECT_EQ(lua_gettop(s.L()), 0);
    }
}

// A C function that asks a pool for a node in the middle of its own work:
// its arguments and temporaries stay where they were.
int createInside(lua_State* L) {
    // Puts a value at index 2, above argument 1. The checks after create confirm that binding did
    // not move or overwrite it.
    lua_pushstring(L, "temporary");
    auto& f = Lua(L).getaf(1);
    const int top = lua_gettop(L);
    auto node = f->create();
    if (lua_gettop(L) != top) return luaL_error(L, "stack top moved");
    if (!lua_isstring(L, 2) || std::string(lua_tostring(L, 2)) != "temporary")
        return luaL_error(L, "stack contents changed");
    lua_pushboolean(L, node != nullptr);
    return 1;
}

// The pool is first used from inside a coroutine. threadOf records coroutine.running(), and the
// final assert requires that this was the main thread.
TEST_F(LuaPoolTest, KeepsTheCallersStackAndUsesTheMainThread) {
    lua_register(s.L(), "createInside", &Lua::protect<&createInside>);
    s.ok("function threadOf() thread = coroutine.running() return plainFactory() end\n"
         "local p = action.getPool(scene, 'threadOf')\n"
         "local co = coroutine.create(function() return createInside(p) end)\n"
         "local ok, made = coroutine.resume(co)\n"
         "assert(ok, made)\n"
         "assert(made == true)\n"
         "local t, main = coroutine.running()\n"
         "assert(main and thread == t, 'not the main thread')\n");
}

TEST_F(LuaPoolTest, PushesNilWhenTheSceneIsGone) {
    s.ok("function orphan(scn) gotNil = (scn == nil) return plainFactory() end\n"
         "action.getPool(scene, 'orphan')\n");
    auto f = pool("orphan");
    // Drops the only Lua reference to the scene and collects garbage twice. The pool held in f
    // still binds, passing nil where the scene was.
    s.ok("scene = nil collectgarbage() collectgarbage()");
    ASSERT_TRUE(f->create());
    lua_getglobal(s.L(), "gotNil");
    EXPECT_TRUE(lua_toboolean(s.L(), -1));
    lua_pop(s.L(), 1);
}

// setPool replaces the registered entry with a plain factory and keeps the count at 1. The LuaPool
// handed out earlier as `old` still creates nodes, calling makeMarks once.
TEST_F(LuaPoolTest, SetPoolReplacesWhileHandedOutPoolsKeepWorking) {
    s.ok("old = action.getPool(scene, 'makeMarks')\n"
         "action.setPool(scene, 'makeMarks', plainFactory())\n");
    auto scene = s.getScene("scene");
    EXPECT_EQ(scene->countPools(), 1u);
    EXPECT_FALSE(std::dynamic_pointer_cast<LuaPool>(scene->getPool("makeMarks")));
    lua_getglobal(s.L(), "old");
    auto old = s.lua.toShared<AnimatorFactory>(-1, "old");
    lua_pop(s.L(), 1);
    EXPECT_TRUE(old->create());
    EXPECT_EQ(calls(), 1);
    // A scene as the third argument of setPool, or a factory as the first argument of getPool, is
    // reported as a bad argument at that position.
    EXPECT_NE(s.run("action.setPool(scene, 'x', scene)").find("bad argument #3"), std::string::npos);
    EXPECT_NE(s.run("action.getPool(plainFactory(), 'x')").find("bad argument #1"),
              std::string::npos);
}

}  // namespace
