#pragma once

#include <lua.hpp>

// Opens the Lua module "libcommands2": leaves its table on the stack, returns 1.
int luaopen_libcommands2(lua_State* L);
