// Two small Lua modules of the Lua bridge's tests (one makes nodes, the
// other takes only those) and a stored callback called from native code.
#pragma once

#include <memory>

#include "zarv/animator.hpp"
#include "zarv/lua.hpp"

struct TestNode : NodeAnimator {
    int tag = 0;
};

int luaopen_testa(lua_State* L);
int luaopen_testb(lua_State* L);

// Calls a stored callback with x from native code; returns its number.
double callLater(const LuaValue& callback, double x);
