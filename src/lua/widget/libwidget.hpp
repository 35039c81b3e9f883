#pragma once

#include <lua.hpp>

// Opens the Lua module "libwidget": leaves its table on the stack, returns 1.
int luaopen_libwidget(lua_State* L);
