// Lua-to-C calls through the protecting wrapper against bare C functions,
// and UPDATE plus RENDER passes over animator trees against a plain walk.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "zarv/animator.hpp"
#include "zarv/lua.hpp"

namespace {

// ---- Lua calls ------------------------------------------------------------

int bareAdd(lua_State* L) {
    // luaL_checknumber raises a Lua error for a non-number argument. The bare function has no
    // wrapper around that error.
    double a = luaL_checknumber(L, 1), b = luaL_checknumber(L, 2);
    lua_pushnumber(L, a + b);
    return 1;
}

int add(lua_State* L) {
    Lua lua(L);
    double a = lua[1], b = lua[2];
    lua.push(a + b);
    return 1;
}

// luaL_checkudata accepts argument 1 only if its metatable is the registry entry under this exact
// name. It must therefore equal the name used when the shared_ptr was pushed.
const char* const nodeKind = "static const char* Lua::getMetaNameOf() [with T = std::shared_ptr<NodeAnimator>]";

int barePosition(lua_State* L) {
    // The userdata block holds the shared_ptr itself, so the cast points at it.
    auto* p = static_cast<std::shared_ptr<NodeAnimator>*>(luaL_checkudata(L, 1, nodeKind));
    Vector3d v = (*p)->getPosition();
    lua_pushnumber(L, v.x);
    lua_pushnumber(L, v.y);
    lua_pushnumber(L, v.z);
    return 3;
}

int position(lua_State* L) {
    Lua lua(L);
    Vector3d v = lua.geta(1)->getPosition();
    lua.push(v.x);
    lua.push(v.y);
    lua.push(v.z);
    return 3;
}

struct Placed : NodeAnimator {
    Vector3d p{1, 2, 3};
    Vector3d getPosition() const override { return p; }
};

constexpr int callsPerChunk = 1000;

void runCalls(benchmark::State& state, lua_CFunction f, const char* body) {
    Lua lua;
    // The chunk copies the globals f and node into locals, so calls inside the loop skip global
    // lookups.
    lua_pushcfunction(lua.get(), f);
    lua_setglobal(lua.get(), "f");
    lua.push(std::shared_ptr<NodeAnimator>(std::make_shared<Placed>()));
    lua_setglobal(lua.get(), "node");
    std::string code = "local f, node = f, node; for i = 1, " + std::to_string(callsPerChunk) +
                       " do " + body + " end";
    // The compiled chunk stays at stack index 1. Each iteration pushes a copy and calls that copy,
    // leaving the original for the next iteration.
    if (luaL_loadstring(lua.get(), code.c_str()) != LUA_OK) {
        state.SkipWithError("chunk");
        return;
    }
    for (auto _ : state) {
        lua_pushvalue(lua.get(), 1);
        lua.call(2, 0);
    }
    // Items are single calls: for example, 5 iterations count 5000.
    state.SetItemsProcessed(state.iterations() * callsPerChunk);
}

void BM_LuaAddBare(benchmark::State& s) { runCalls(s, &bareAdd, "f(i, 2)"); }
// Lua calls Lua::protect<add>, not add directly, so the difference from the bare version is the
// wrapper's cost.
void BM_LuaAddWrapped(benchmark::State& s) { runCalls(s, &Lua::protect<add>, "f(i, 2)"); }
void BM_LuaPositionBare(benchmark::State& s) { runCalls(s, &barePosition, "local x, y, z = f(node)"); }
void BM_LuaPositionWrapped(benchmark::State& s) {
    runCalls(s, &Lua::protect<position>, "local x, y, z = f(node)");
}
BENCHMARK(BM_LuaAddBare);
BENCHMARK(BM_LuaAddWrapped);
BENCHMARK(BM_LuaPositionBare);
BENCHMARK(BM_LuaPositionWrapped);

// ---- tree passes ----------------------------------------------------------

struct Counting : NodeAnimator {
    double t = 0.0;
    ExecuteResult execute(const Event& e) override {
        if (e.type == Event::UPDATE) t += e.update.td;
        return CONTINUE;
    }
};

// A root with groups of 10, each node of a group holding 9 leaves, about n
// nodes in all (the shape of a scene: groups, characters, effects).
std::shared_ptr<NodeAnimator> makeTree(int n) {
    // Each full group takes 1 + 10 × 10 = 101 nodes. For n = 1000, the root plus nine full groups
    // make 910, and the tenth group stops after 90 nodes, for exactly 1000.
    auto root = std::make_shared<Counting>();
    int made = 1;
    while (made < n) {
        auto group = std::make_shared<Counting>();
        root->addChild(group, 0.0);
        ++made;
        for (int i = 0; i < 10 && made < n; ++i) {
            auto c = std::make_shared<Counting>();
            group->addChild(c, 0.0);
            ++made;
            // made counts every node created, so the tree has exactly n nodes for any n of at
            // least 1.
            for (int j = 0; j < 9 && made < n; ++j, ++made) c->addChild(std::make_shared<Counting>(), 0.0);
        }
    }
    return root;
}

// The baseline: the same visits without any protection of the walk.
void plainWalk(NodeAnimator& n, const Animator::Event& e) {
    n.execute(e);
    // Visits each node before its children, depth first, in child order. Nothing guards against
    // the tree changing during the walk.
    for (size_t i = 0; i < n.children.size(); ++i) plainWalk(*n.children[i], e);
}

void BM_TreePassSafe(benchmark::State& state) {
    auto root = makeTree(int(state.range(0)));
    Animator::Event e(Animator::Event::UPDATE);
    // With td at 1.0, each UPDATE pass adds 1 to every node's t.
    e.update.td = 1.0;
    for (auto _ : state) {
        e.type = Animator::Event::UPDATE;
        // The engine's own recursive pass, compared against plainWalk over an identical tree.
        root->executeR(e);
        e.type = Animator::Event::RENDER;
        root->executeR(e);
    }
    // Each node is visited twice per iteration, but counted once.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_TreePassPlain(benchmark::State& state) {
    auto root = makeTree(int(state.range(0)));
    Animator::Event e(Animator::Event::UPDATE);
    e.update.td = 1.0;
    for (auto _ : state) {
        e.type = Animator::Event::UPDATE;
        plainWalk(*root, e);
        e.type = Animator::Event::RENDER;
        plainWalk(*root, e);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_TreePassPlain)->Arg(1000)->Arg(10000);
BENCHMARK(BM_TreePassSafe)->Arg(1000)->Arg(10000);

}  // namespace
