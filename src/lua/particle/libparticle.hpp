#pragma once

#include <lua.hpp>

// Opens the Lua module "libparticle": leaves its table on the stack, returns 1.
int luaopen_libparticle(lua_State* L);
