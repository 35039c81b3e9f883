#include "zarv/pool.hpp"

#include <stdexcept>

#include "zarv/lua.hpp"

Pool::~Pool() {
    factory.reset();
    items.clear();
}

std::shared_ptr<NodeAnimator> Pool::create() {
    for (const std::shared_ptr<NodeAnimator>& item : items)
        if (!item->parent) return item;
    std::shared_ptr<NodeAnimator> node = factory ? factory->create() : nullptr;
    if (!node)
        throw std::out_of_range(
            "virtual std::shared_ptr<NodeAnimator> Pool::create(): the factory made no node");
    items.push_back(node);
    return node;
}

namespace {

lua_State* mainThreadOf(lua_State* L) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    lua_State* main = lua_tothread(L, -1);
    lua_pop(L, 1);
    return main ? main : L;
}

}  // namespace

LuaPool::LuaPool(lua_State* L, const char* n, const std::shared_ptr<NodeAnimator>& s)
    : lua(mainThreadOf(L)), name(n), scene(s) {}

LuaPool::~LuaPool() = default;

std::shared_ptr<NodeAnimator> LuaPool::create() {
    if (pool) return pool->create();
    // Called from inside a tree pass, perhaps while a C function of this
    // state is running: work above the current top and restore it.
    LuaStackGuard guard(lua);
    Lua l(lua);
    // Error texts begin with the function's signature; scripts and logs match them.
    if (!lua_checkstack(lua, 3)) throw std::out_of_range("LuaPool::create(): Lua stack overflow");
    lua_getglobal(lua, name.c_str());
    const int f = lua_gettop(lua);
    if (std::shared_ptr<NodeAnimator> s = scene.lock())
        l.push(s);
    else
        lua_pushnil(lua);
    const std::string what = "the pool function \"" + name + "\"";
    try {
        l.call(f, 1);
    } catch (const std::out_of_range& e) {
        throw std::out_of_range(what + ": " + e.what());
    }
    pool = l.toShared<AnimatorFactory>(f, (what + "'s result").c_str());
    return pool->create();
}
