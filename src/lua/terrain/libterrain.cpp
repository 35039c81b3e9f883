// Opens "libterrain": one table holding the functions of every topic file.
#include "lua/terrain/libterrain.hpp"

#include "zarv/lua.hpp"

// Each topic file ends with its own array; add a topic with one line here
// and one in the list below.
namespace libterrain {
extern const luaL_Reg bodies[];   // bodies.cpp
extern const luaL_Reg sources[];  // sources.cpp
}  // namespace libterrain

int luaopen_libterrain(lua_State* L) { return Lua::openModule(L, {libterrain::bodies, libterrain::sources}, 6); }
