// Opens "libterrain": one table holding the functions of every topic file.
#include "lua/terrain/libterrain.hpp"

#include "zarv/lua.hpp"

// Each topic file ends with its own array; add a topic with one line here
// and one in the list below.
namespace libterrain {
extern const luaL_Reg bodies[];   // bodies.cpp
extern const luaL_Reg sources[];  // sources.cpp
}  // namespace libterrain

int luaopen_libterrain(lua_State* L) {
    lua_createtable(L, 0, 6);
    for (const luaL_Reg* topic : {libterrain::bodies, libterrain::sources}) luaL_setfuncs(L, topic, 0);
    return 1;
}
