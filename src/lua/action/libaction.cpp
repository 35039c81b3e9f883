#include "lua/action/libaction.hpp"

#include "lua/action/libaction_functions.hpp"

int luaopen_libaction(lua_State* L) {
    lua_createtable(L, 0, 31);
    luaL_setfuncs(L, libaction::functions, 0);
    return 1;
}
