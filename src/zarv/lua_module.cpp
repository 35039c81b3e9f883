/*
 * Builds one Lua table from several luaL_Reg arrays, reading each name before setting it so a
 * duplicate raises a Lua error; size only presizes the table.
 */
#include "zarv/lua_module.hpp"

void openLuaModule(lua_State* L, int size, std::initializer_list<const luaL_Reg*> topics) {
    lua_createtable(L, 0, size);
    for (const luaL_Reg* topic : topics) {
        for (const luaL_Reg* f = topic; f->name; ++f) {
            lua_getfield(L, -1, f->name);
            const bool taken = !lua_isnil(L, -1);
            lua_pop(L, 1);
            if (taken) luaL_error(L, "%s: registered twice", f->name);
            lua_pushcfunction(L, f->func);
            lua_setfield(L, -2, f->name);
        }
    }
}
