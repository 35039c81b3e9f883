#pragma once

#include <lua.hpp>

// Opens the Lua module "libterrain": leaves its table on the stack, returns 1.
int luaopen_libterrain(lua_State* L);
