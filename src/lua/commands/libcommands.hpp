#pragma once

#include <lua.hpp>

// Opens the Lua module "libcommands": leaves its table on the stack, returns 1.
int luaopen_libcommands(lua_State* L);
