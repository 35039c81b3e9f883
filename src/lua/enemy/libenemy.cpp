// Opens "libenemy": one table holding the functions of every topic file.
//
// Layout: src/lua/enemy/ holds one topic file per group of functions. A
// topic file keeps its own classes in an unnamed namespace and ends with its
// registration array `libenemy::<topic>` of ZARV_LUA_FUNCTION entries; this
// opener joins the arrays. A new topic adds its file, its line in
// CMakeLists.txt, one declaration and one list entry below, and edits no
// other topic.
#include "lua/enemy/libenemy.hpp"

#include "zarv/lua.hpp"

namespace libenemy {
extern const luaL_Reg launcher[];  // launcher.cpp: the enemy launcher
extern const luaL_Reg strings[];   // strings.cpp: string tests
}  // namespace libenemy

// The table has room for all 4 functions of the module.
int luaopen_libenemy(lua_State* L) {
    using namespace libenemy;
    return Lua::openModule(L, {launcher, strings}, 4);
}
