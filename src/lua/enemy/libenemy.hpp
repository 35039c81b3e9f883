#pragma once

#include <lua.hpp>

// Opens the Lua module "libenemy": leaves its table on the stack, returns 1.
int luaopen_libenemy(lua_State* L);
