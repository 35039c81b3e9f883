// Opens "libparticle": one table holding the curve makers of every topic
// file.
#include "lua/particle/libparticle.hpp"

#include "zarv/lua.hpp"

// Each topic file ends with its own array; add a topic with one line here
// and one in the list below.
namespace libparticle {
extern const luaL_Reg spaceMotions[];  // space_motions.cpp
extern const luaL_Reg planeMotions[];  // plane_motions.cpp
extern const luaL_Reg combinators[];   // combinators.cpp
extern const luaL_Reg angles[];        // angles.cpp (and the colour)
}  // namespace libparticle

int luaopen_libparticle(lua_State* L) {
    return Lua::openModule(
        L, {libparticle::spaceMotions, libparticle::planeMotions, libparticle::combinators, libparticle::angles}, 27);
}
