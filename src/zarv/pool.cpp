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
    if (!node) throw std::out_of_range("the factory of a pool made no node");
    items.push_back(node);
    return node;
}

LuaPool::LuaPool(lua_State* L, const char* n, const std::shared_ptr<NodeAnimator>& s)
    : lua(Lua::mainThreadOf(L)), name(n), scene(s) {}

LuaPool::~LuaPool() = default;

std::shared_ptr<NodeAnimator> LuaPool::create() {
    if (pool) return pool->create();
    // Called from inside a tree pass, perhaps while a C function of this
    // state is running: work above the current top and restore it.
    LuaStackGuard guard(lua);
    Lua l(lua);
    const std::string what = "the pool function \"" + name + "\"";
    if (!lua_checkstack(lua, 3)) throw std::out_of_range(what + ": Lua stack overflow");
    lua_getglobal(lua, name.c_str());
    const int f = lua_gettop(lua);
    // The scene names pools that scripts may never have defined.
    if (lua_isnil(lua, f)) throw std::out_of_range(what + " is missing");
    if (!Lua::callable(lua, f))
        throw std::out_of_range(what + " is " + Lua::withArticle(Lua::kindOf(lua, f)) + ", not a function");
    if (std::shared_ptr<NodeAnimator> s = scene.lock())
        l.push(s);
    else
        lua_pushnil(lua);
    try {
        l.call(f, 1);
    } catch (const std::out_of_range& e) {
        throw std::out_of_range(what + ": " + e.what());
    }
    pool = l.toShared<AnimatorFactory>(f, what.c_str());
    return pool->create();
}
