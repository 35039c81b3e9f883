#include "main/startup.hpp"

#include <stdexcept>
#include <string>

#include "lua/modules.hpp"
#include "vx/file/path.hpp"
#include "zarv/lua.hpp"

void callProtected(lua_State* L, int index, int nresults) {
    Lua lua(L);
    lua.call(index, nresults);
}

void runStartupScript(lua_State* L) {
    std::string path = VxPath_realPath("$LIB/scene.lua");
    if (luaL_loadfilex(L, path.c_str(), nullptr) != LUA_OK) throw std::out_of_range(Lua::errorText(L, -1));
    int chunk = lua_gettop(L);
    for (lua_CFunction open : luaModuleOpeners) {
        // Each opener runs protected, so a failure (out of memory) reports.
        lua_pushcfunction(L, open);
        callProtected(L, lua_gettop(L), 1);
    }
    callProtected(L, chunk, 1);
    lua_settop(L, chunk - 1);
}
