/*
 * Prepares the Lua side of a start. runStartupScript loads scene.lua, leaves one result per module
 * opener above the chunk, and runs the chunk with those results as arguments. pushGameMain then
 * checks the global game_main for the caller to call, and each failure becomes std::out_of_range.
 */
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
    const int loaded = luaL_loadfilex(L, path.c_str(), nullptr);
    if (loaded == LUA_ERRFILE) {
        // Lua says "cannot open scene.lua: <reason>"; the folder is what the
        // reader does not know.
        const std::string lua = Lua::errorText(L, -1);
        const size_t at = lua.find(path + ": ");
        // For "cannot open /d/scene.lua: No such file", the reason is the text after the path and
        // ": ". Without the path, the whole message is kept.
        const std::string reason = at == std::string::npos ? lua : lua.substr(at + path.size() + 2);
        throw std::out_of_range(VxPath_exeDir() + "/scene.lua: couldn't read the start-up script (" + reason + ")");
    }
    if (loaded != LUA_OK) throw std::out_of_range(Lua::errorText(L, -1));
    // The chunk's index is taken before the openers push anything, so their results sit above it
    // as its arguments.
    int chunk = lua_gettop(L);
    for (lua_CFunction open : luaModuleOpeners) {
        // Each opener runs protected, so a failure (out of memory) reports.
        lua_pushcfunction(L, open);
        callProtected(L, lua_gettop(L), 1);
    }
    callProtected(L, chunk, 1);
    // This drops the chunk's result and leaves the stack as it was before the load.
    lua_settop(L, chunk - 1);
}

int pushGameMain(lua_State* L) {
    Lua lua(L);
    const int f = lua.pushLuaFunction("game_main");
    if (lua_isnil(L, f)) throw std::out_of_range("scene.lua: game_main is missing");
    if (!Lua::callable(L, f))
        throw std::out_of_range("scene.lua: game_main is " + Lua::withArticle(Lua::kindOf(L, f)) + ", not a function");
    return f;
}
