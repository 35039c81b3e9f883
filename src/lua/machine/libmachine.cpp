// Opens "libmachine": one table holding the functions of every topic file.
//
// Layout: src/lua/machine/ holds one topic file per group of functions. A
// topic file keeps its own classes in an unnamed namespace and ends with its
// registration array `libmachine::<topic>` of ZARV_LUA_FUNCTION entries;
// this opener joins the arrays. A new topic adds its file, its line in
// CMakeLists.txt, one declaration and one list entry below, and edits no
// other topic.
//
// Module-internal headers: machine.hpp (the machine classes and the hit
// handling of RECEIVE events that several topics share), status.hpp (the
// damage formula, the named and player machines).
#include "lua/machine/libmachine.hpp"

#include "zarv/lua.hpp"

namespace libmachine {
extern const luaL_Reg machines[];  // machines.cpp: the machine makers, attaching a command
extern const luaL_Reg status[];    // status.cpp: character status, named and player machines
extern const luaL_Reg effects[];   // effects.cpp: flashes, the simple node, daggers and their launchers
}  // namespace libmachine

// The table has room for all 19 functions of the module.
int luaopen_libmachine(lua_State* L) {
    using namespace libmachine;
    return Lua::openModule(L, {machines, status, effects}, 19);
}
