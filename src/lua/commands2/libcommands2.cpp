// Opens "libcommands2": one table holding the functions of every topic file.
//
// Layout: src/lua/commands2/ holds one topic file per group of functions.
// A topic file keeps its own classes in an unnamed namespace and ends with
// its registration array `libcommands2::<topic>` of ZARV_LUA_FUNCTION
// entries; this opener joins the arrays. A new topic adds its file, its line
// in CMakeLists.txt, one declaration and one list entry below, and edits no
// other topic.
//
// Module-internal headers, for topics that derive from or read what another
// topic made:
//   state.hpp     SimplePosition, SimpleTransform, CapsuleTransform,
//                 SimpleLife, SimpleLifeMultiAttack
//   attacks.hpp   CapsuleAttack (its tail), capsuleArg
//   rotation.hpp  QuaternionRotationCommand, normalizedQuaternionOf
//   beams.hpp     BeamRenderer
#include "lua/commands2/libcommands2.hpp"

#include "zarv/lua.hpp"

namespace libcommands2 {
extern const luaL_Reg state[];      // state.cpp: positions, transforms, lives, terminate pair, layers
extern const luaL_Reg attacks[];    // attacks.cpp: sphere, capsule and explosion attacks
extern const luaL_Reg rotation[];   // rotation.cpp: quaternion rotation
extern const luaL_Reg positions[];  // positions.cpp: dynamic positions, their launcher, the warp
extern const luaL_Reg beams[];      // beams.cpp: beam renderer and beam rotation
extern const luaL_Reg motions[];    // motions.cpp: particle, dagger, turn, follower and bit motions
extern const luaL_Reg voice[];      // voice.cpp: the voice player
}  // namespace libcommands2

// The table has room for all 23 functions of the module.
int luaopen_libcommands2(lua_State* L) {
    using namespace libcommands2;
    return Lua::openModule(L, {state, attacks, rotation, positions, beams, motions, voice}, 23);
}
