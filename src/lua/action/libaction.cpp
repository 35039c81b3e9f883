// Opens "libaction": one table holding the functions of every topic file.
#include "lua/action/libaction.hpp"

#include "zarv/lua.hpp"

// Each topic file ends with its own array; add a topic with one line here
// and one in the list below.
namespace libaction {
extern const luaL_Reg scene[];    // scene.cpp
extern const luaL_Reg control[];  // control.cpp
}  // namespace libaction

int luaopen_libaction(lua_State* L) { return Lua::openModule(L, {libaction::scene, libaction::control}); }
