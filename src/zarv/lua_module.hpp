// Opening a Lua module whose functions come from several topic arrays.
#pragma once

#include <initializer_list>

#include "zarv/lua.hpp"

// Creates a table with room for `size` named fields, registers into it every
// entry of every topic array (each ended by {null, null}) and leaves the
// table on the stack. A name that two entries share is a Lua error, so a
// module never loses a function silently.
void openLuaModule(lua_State* L, int size, std::initializer_list<const luaL_Reg*> topics);
