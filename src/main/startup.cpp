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
#include "zarv/lua.hpp"

void callProtected(lua_State* L, int index, int nresults) {
    Lua lua(L);
    lua.call(index, nresults);
}

void runStartupScript(lua_State* L) {
    std::string path = VxPath_realPath("$LIB/scene.lua");
    if (luaL_loadfilex(L, path.c_str(), nullptr) != LUA_OK) throw std::out_of_range(Lua::errorText(L, -1));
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
