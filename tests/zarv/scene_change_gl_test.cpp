// The scene loop in a real window (under Xvfb), with C++ scenes handed out
// by Lua scene functions.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/gl_test.hpp"
#include "vx/system/frame_clock.hpp"
#include "vx/system/gameloop.hpp"
#include "vx/system/wait_hooks.hpp"
#include "zarv/animator.hpp"
#include "zarv/lua.hpp"
#include "zarv/scene_change.hpp"

namespace {

// Every frame is long enough for a whole logic step.
struct SlowTicks : VxTickSource {
    uint32_t now = 1000;
    uint32_t getTicks() override { return now += 100; }
    void delay(uint32_t ms) override { now += ms; }
};

using Log = std::vector<std::string>;

// A test node that logs "name enter" and "name leave", counts UPDATE and RENDER events, can throw
// on leave, and passes the running update count to onUpdate.
class Probe : public NodeAnimator {
public:
    Probe(std::string n, Log* l) : name(std::move(n)), log(l) {}

    ExecuteResult execute(const Event& e) override {
        switch (e.type) {
            case Event::ENTER: log->push_back(name + " enter"); break;
            case Event::LEAVE:
                log->push_back(name + " leave");
                // The throw comes after the log entry, so a test can see that the leave was
                // attempted even though it failed.
                if (failOnLeave) throw std::runtime_error(name + " failed to leave");
                break;
            case Event::UPDATE:
                ++updates;
                // With SlowTicks every frame covers a whole step, so each UPDATE should carry a td
                // of exactly 1.0.
                EXPECT_EQ(e.update.td, 1.0);
                // The count is raised first, so the callback sees 1 on the first update.
                if (onUpdate) onUpdate(updates);
                break;
            case Event::RENDER: ++renders; break;
            default: break;
        }
        return CONTINUE;
    }

    // The whole screen, as the action scene answers.
    double getWidth() const override { return 0.0; }
    double getHeight() const override { return 0.0; }

    std::string name;
    Log* log;
    int updates = 0;
    int renders = 0;
    bool failOnLeave = false;
    std::function<void(int)> onUpdate;
};

class SceneLoop : public ::testing::Test {
protected:
    void SetUp() override {
        // The tick source must be installed before openLoop, so the loop reads time from this
        // fixture's SlowTicks.
        VxGameLoop::setTickSource(&ticks);
        loop = testsupport::openLoop();
    }
    void TearDown() override {
        // The Lua state and the pending request go before the loop. The tick source is cleared
        // last, because ticks is a member and is destroyed after TearDown; a still-installed
        // pointer to it would dangle.
        lua.reset();
        request.reset();
        loop.reset();
        VxGameLoop::setTickSource(nullptr);
    }

    // Registers a scene function that returns the node.
    void registerScene(const std::shared_ptr<NodeAnimator>& node) {
        // Stores the node in a global. The chunk captures it in a local and returns a closure that
        // hands it back; running the chunk leaves that closure on the stack, where set takes it as
        // the scene function.
        lua_State* L = lua->get();
        lua->push(node);
        lua_setglobal(L, "theScene");
        ASSERT_EQ(luaL_loadstring(L, "local s = theScene return function() return s end"), LUA_OK);
        lua->call(lua_gettop(L), 1);
        request->set(SceneChangeCommand::CHANGE, L);
        // Empties the stack, so the next registration's chunk sits alone and lua_gettop points at
        // it.
        lua_settop(L, 0);
    }

    // Like registerScene, except the given script must itself return the scene function.
    void registerScript(const char* body) {
        lua_State* L = lua->get();
        ASSERT_EQ(luaL_loadstring(L, body), LUA_OK);
        lua->call(lua_gettop(L), 1);
        request->set(SceneChangeCommand::CHANGE, L);
        lua_settop(L, 0);
    }

    SlowTicks ticks;
    std::unique_ptr<VxGameLoop> loop;
    std::unique_ptr<SceneChangeCommand> request{new SceneChangeCommand};
    std::unique_ptr<Lua> lua{new Lua};
    Log log;
};

// With no request set, runScenes returns without starting a scene: nothing is logged and the loop
// is not marked as ended.
TEST_F(SceneLoop, NoSceneEndsAtOnce) {
    SceneChangeCommand::runScenes(*loop);
    EXPECT_FALSE(loop->ends());
    EXPECT_TRUE(log.empty());
}

// A second set replaces the first request, so a never enters. b quits on its first update. NONE
// afterwards shows that runScenes used up the request.
TEST_F(SceneLoop, OnlyTheLastRegisteredSceneRuns) {
    auto a = std::make_shared<Probe>("a", &log);
    auto b = std::make_shared<Probe>("b", &log);
    b->onUpdate = [this](int) { loop->quit(); };
    registerScene(a);
    registerScene(b);
    SceneChangeCommand::runScenes(*loop);
    EXPECT_EQ(log, (Log{"b enter", "b leave"}));
    EXPECT_EQ(a->updates, 0);
    EXPECT_EQ(request->getType(), SceneChangeCommand::NONE);
}

TEST_F(SceneLoop, ExitTransitionThenLeaveThenEnter) {
    auto a = std::make_shared<Probe>("a", &log);
    auto child = std::make_shared<Probe>("a.child", &log);
    a->addChild(child, 1.0);
    auto b = std::make_shared<Probe>("b", &log);
    int rendersAtChange = -1;
    // A request set during a's third update is taken only after that frame. The render count at
    // that moment is the baseline for counting the frames that follow.
    a->onUpdate = [&](int n) {
        if (n == 3) {
            registerScene(b);
            rendersAtChange = a->renders;
        }
    };
    b->onUpdate = [&](int) {
        log.push_back("b update");
        loop->quit();
    };
    registerScene(a);
    SceneChangeCommand::runScenes(*loop);

    EXPECT_EQ(a->updates, 3) << "no UPDATE during the transition";
    // The frame of the change still renders, then 15 transition frames.
    EXPECT_EQ(a->renders - rendersAtChange, 1 + 15);
    // The child is drawn with its parent on every frame, including the transition frames.
    EXPECT_EQ(child->renders, a->renders);
    // Leaving goes from child to parent, and b enters only after a has fully left.
    EXPECT_EQ(log, (Log{"a enter", "a.child enter", "a.child leave", "a leave", "b enter", "b update",
                        "b leave"}));
    // The game loop ended during b: no transition frame for it.
    EXPECT_EQ(b->renders, 1);
    // Leaving the tree also detaches a's children.
    EXPECT_TRUE(a->children.empty());
}

TEST_F(SceneLoop, ANextSceneDrawsInTheWholeWindow) {
    // The first scene shrinks away; the next root is a plain node that sets
    // no viewport of its own (its size is the default 1 x 1).
    struct Plain : Probe {
        using Probe::Probe;
        // Falls back to NodeAnimator's own size instead of Probe's 0 x 0, so b asks for no
        // viewport of its own.
        double getWidth() const override { return NodeAnimator::getWidth(); }
        double getHeight() const override { return NodeAnimator::getHeight(); }
    };
    auto a = std::make_shared<Probe>("a", &log);
    auto b = std::make_shared<Plain>("b", &log);
    a->onUpdate = [&](int n) {
        if (n == 2) registerScene(b);
    };
    // Zero-filled, so a read that never happened shows up as a mismatch rather than as stale
    // values.
    GLint viewport[4] = {}, scissor[4] = {};
    b->onUpdate = [&](int) {
        // Read during b's update, after the transition, to catch a viewport or scissor box that
        // a's shrinking left behind.
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_SCISSOR_BOX, scissor);
        loop->quit();
    };
    registerScene(a);
    SceneChangeCommand::runScenes(*loop);
    ASSERT_EQ(b->updates, 1);
    // The window size that openLoop gives; the first ScreenViewport case gets the same rectangle.
    const GLint whole[4] = {0, 0, 640, 480};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(viewport[i], whole[i]) << "viewport @" << i;
        EXPECT_EQ(scissor[i], whole[i]) << "scissor @" << i;
    }
}

TEST_F(SceneLoop, AnErrorLeavesTheTreeAndKeepsItsMessage) {
    auto a = std::make_shared<Probe>("a", &log);
    auto child = std::make_shared<Probe>("a.child", &log);
    a->addChild(child, 1.0);
    child->failOnLeave = true;
    // a throws on its first update. While the tree is left, the child throws too. The test checks
    // that the exception reaching the caller is the first one.
    a->onUpdate = [](int) { throw std::runtime_error("update failed"); };
    registerScene(a);
    try {
        SceneChangeCommand::runScenes(*loop);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "update failed");
    }
    // The log runs "a enter", "a.child enter", then the child's leave, so index 2 shows that the
    // tree was still left after the update failed.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[2], "a.child leave");
}

TEST_F(SceneLoop, SceneFunctionErrors) {
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"return function() error('no stage today') end", "no stage today"},
        {"return function() return 42 end", "the scene function must return a node, got number"},
        {"return function() end", "the scene function must return a node, got nil"},
        {"return function() return {} end", "the scene function must return a node, got table"},
    };
    // Each registration replaces the previous request. Every script's function fails in a
    // different way: it raises an error, returns a number, returns nil, or returns a table.
    for (auto& c : cases) {
        registerScript(c.script);
        try {
            SceneChangeCommand::runScenes(*loop);
            ADD_FAILURE() << c.script;
        } catch (const std::out_of_range& e) {
            // runScenes reports each failure as std::out_of_range, whose text holds the Lua error
            // or the type name of the wrong result.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// A scene function that takes a while lets the waiting work run (an
// online game keeps reading its connection meanwhile); a hook the Lua
// state had before is back afterwards.
TEST_F(SceneLoop, ASceneFunctionThatTakesAWhileLetsTheWaitingWorkRun) {
    auto a = std::make_shared<Probe>("a", &log);
    a->onUpdate = [this](int) { loop->quit(); };
    lua->push(std::shared_ptr<NodeAnimator>(a));
    lua_setglobal(lua->get(), "theScene");
    // The sum over 200000 iterations runs long enough for the waiting work to be called many times
    // while the scene function runs.
    registerScript("return function() local n = 0 for i = 1, 200000 do n = n + i end return theScene end");
    // A non-capturing lambda converts to lua_Hook. It is installed beforehand so the test can
    // check that runScenes puts it back, mask included.
    const lua_Hook before = [](lua_State*, lua_Debug*) {};
    lua_sethook(lua->get(), before, LUA_MASKLINE, 0);
    int runs = 0;
    // The waiting work stays registered for as long as this object lives, here the whole runScenes
    // call.
    VxWaitHook work([&] { ++runs; });
    SceneChangeCommand::runScenes(*loop);
    EXPECT_GT(runs, 10);
    EXPECT_EQ(lua_gethook(lua->get()), before);
    EXPECT_EQ(lua_gethookmask(lua->get()), LUA_MASKLINE);
    EXPECT_EQ(log, (Log{"a enter", "a leave"}));
}

// A coroutine made by a scene function runs the waiting work while the
// function runs, and no longer once it has returned: it then has the
// state's own hook.
TEST_F(SceneLoop, ACoroutineMadeByASceneFunctionRunsTheWaitingWorkOnlyWhileItRuns) {
    auto a = std::make_shared<Probe>("a", &log);
    a->onUpdate = [this](int) { loop->quit(); };
    lua->push(std::shared_ptr<NodeAnimator>(a));
    lua_setglobal(lua->get(), "theScene");
    // The first resume runs one busy pass inside the scene function. The coroutine stays suspended
    // in the global co, so it can be resumed after runScenes has returned.
    registerScript(R"(
        local function busy()
            while true do
                local n = 0
                for i = 1, 200000 do n = n + i end
                coroutine.yield(n)
            end
        end
        return function()
            co = coroutine.create(busy)
            coroutine.resume(co)
            return theScene
        end)");
    const lua_Hook before = [](lua_State*, lua_Debug*) {};
    lua_sethook(lua->get(), before, LUA_MASKLINE, 0);
    int runs = 0;
    VxWaitHook work([&] { ++runs; });
    SceneChangeCommand::runScenes(*loop);
    EXPECT_GT(runs, 10) << "while the scene function ran";

    const int during = runs;
    lua_State* L = lua->get();
    // A second busy pass, now outside any scene function: the run count must not grow.
    ASSERT_EQ(luaL_loadstring(L, "assert(coroutine.resume(co))"), LUA_OK);
    lua->call(lua_gettop(L), 0);
    EXPECT_EQ(runs, during) << "after it returned";
    lua_getglobal(L, "co");
    lua_State* co = lua_tothread(L, -1);
    ASSERT_NE(co, nullptr);
    // The coroutine's hook must be the state's own hook again, not the one that ran the waiting
    // work.
    EXPECT_EQ(lua_gethook(co), before);
    EXPECT_EQ(lua_gethookmask(co), LUA_MASKLINE);
    lua_settop(L, 0);
}

TEST_F(SceneLoop, SetRejectsWhatIsNoFunction) {
    lua_State* L = lua->get();
    // A non-capturing lambda converts to lua_CFunction. It leaves the integer 5 on top of the
    // stack, where set expects a function.
    lua_pushcfunction(L, [](lua_State* s) -> int {
        lua_pushinteger(s, 5);
        SceneChangeCommand().set(SceneChangeCommand::CHANGE, s);
        return 0;
    });
    // The out_of_range thrown by set goes through the Lua call to the caller. Since a fresh
    // command was used, the fixture's request stays NONE.
    EXPECT_THROW(lua->call(lua_gettop(L), 0), std::out_of_range);
    EXPECT_EQ(request->getType(), SceneChangeCommand::NONE);
}

TEST_F(SceneLoop, ScreenViewport) {
    struct Case {
        uint16_t w, h;
        double scale;
        bool drawn;
        GLint viewport[4];
    } cases[] = {
        {0, 0, 1.0, true, {0, 0, 640, 480}},
        {320, 240, 0.5, true, {240, 180, 160, 120}},
        {2000, 100, 2.0, true, {0, 190, 640, 100}},
        {320, 240, 0.0, false, {0, 190, 640, 100}},  // unchanged
        {320, 240, -1.0, false, {0, 190, 640, 100}},
        {1, 1, 0.5, false, {0, 190, 640, 100}},
    };
    for (auto& c : cases) {
        // The result says whether a viewport was set. When it is false, the viewport stays as the
        // case before left it. For example, 320 x 240 at scale 0.5 gives 160 x 120, centred at
        // ((640-160)/2, (480-120)/2) = (240, 180).
        EXPECT_EQ(SceneChangeCommand::setScreenViewport(c.w, c.h, c.scale), c.drawn) << c.w << " " << c.scale;
        GLint v[4];
        glGetIntegerv(GL_VIEWPORT, v);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i], c.viewport[i]) << c.w << " " << c.scale << " @" << i;
    }
}

}  // namespace
