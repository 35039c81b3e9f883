#pragma once

#include <lua.hpp>

// Opens the Lua module "libai": leaves its table on the stack, returns 1.
int luaopen_libai(lua_State* L);
