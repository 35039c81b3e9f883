#pragma once

#include <lua.hpp>

// Calls the function at stack index `index` with the values above it as
// arguments, in protected mode; a Lua error becomes std::out_of_range with
// Lua's message.
void callProtected(lua_State* L, int index, int nresults);

// Loads "$LIB/scene.lua", opens the nine modules in their fixed order and
// runs the chunk with their tables as its arguments. A file that cannot be
// read is a std::out_of_range naming it and the reason.
void runStartupScript(lua_State* L);

// Pushes the global "game_main" and returns its index; a value that cannot
// be called is a std::out_of_range ("scene.lua: game_main is missing").
int pushGameMain(lua_State* L);
