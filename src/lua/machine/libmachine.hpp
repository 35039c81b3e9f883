#pragma once

#include <lua.hpp>

// Opens the Lua module "libmachine": leaves its table on the stack, returns 1.
int luaopen_libmachine(lua_State* L);
