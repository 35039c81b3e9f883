#pragma once

#include <lua.hpp>

// Opens the Lua module "libaction": leaves its table on the stack, returns 1.
int luaopen_libaction(lua_State* L);
