#include "main/startup.hpp"

#include <stdexcept>
#include <string>

#include "lua/action/libaction.hpp"
#include "lua/ai/libai.hpp"
#include "lua/commands/libcommands.hpp"
#include "lua/commands2/libcommands2.hpp"
#include "lua/enemy/libenemy.hpp"
#include "lua/machine/libmachine.hpp"
#include "lua/particle/libparticle.hpp"
#include "lua/terrain/libterrain.hpp"
#include "lua/widget/libwidget.hpp"
#include "vx/file/path.hpp"

namespace {

std::string errorText(lua_State* L) {
    if (const char* s = lua_tostring(L, -1)) return s;
    return std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
}

}  // namespace

void callProtected(lua_State* L, int index, int nresults) {
    int nargs = lua_gettop(L) - index;
    if (lua_pcall(L, nargs, nresults, 0) != LUA_OK) throw std::out_of_range(errorText(L));
}

void runStartupScript(lua_State* L) {
    std::string path = VxPath_realPath("$LIB/scene.lua");
    if (luaL_loadfilex(L, path.c_str(), nullptr) != LUA_OK) throw std::out_of_range(errorText(L));
    int chunk = lua_gettop(L);
    lua_CFunction openers[] = {luaopen_libaction,   luaopen_libai,      luaopen_libcommands,
                               luaopen_libcommands2, luaopen_libenemy,   luaopen_libmachine,
                               luaopen_libparticle,  luaopen_libterrain, luaopen_libwidget};
    for (lua_CFunction open : openers) {
        // Each opener runs protected, so a failure (out of memory) reports.
        lua_pushcfunction(L, open);
        callProtected(L, lua_gettop(L), 1);
    }
    callProtected(L, chunk, 1);
    lua_settop(L, chunk - 1);
}

int pushGameMain(lua_State* L) {
    lua_getglobal(L, "game_main");
    return lua_gettop(L);
}
