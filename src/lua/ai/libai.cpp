// Opens "libai": one table holding the functions of every topic file.
//
// Layout: src/lua/ai/ holds one topic file per group of functions. A topic
// file keeps its own classes in an unnamed namespace and ends with its
// registration array `libai::<topic>` of ZARV_LUA_FUNCTION entries; this
// opener joins the arrays. A new topic adds its file, its line in
// CMakeLists.txt, one declaration and one list entry below, and edits no
// other topic.
//
// Module-internal headers: remote.hpp (the remote character components that
// the mail receiver feeds), ai.hpp (the controller base and the searches
// that controllers and motions share, defined in search.cpp).
#include "lua/ai/libai.hpp"

#include "zarv/lua.hpp"

namespace libai {
extern const luaL_Reg controllers[];  // controllers.cpp: standing, wandering and enemy controllers, random
extern const luaL_Reg partner[];      // partner.cpp: the partner controller
extern const luaL_Reg remote[];       // remote.cpp: remote timers and controllers
extern const luaL_Reg receiver[];     // receiver.cpp: the mail receiver and its registrations
extern const luaL_Reg senders[];      // senders.cpp: text mails, update and attack mail senders
extern const luaL_Reg nearest[];      // nearest.cpp: commands acting on the nearest enemy
}  // namespace libai

// The table has room for all 18 functions of the module.
int luaopen_libai(lua_State* L) {
    using namespace libai;
    return Lua::openModule(L, {controllers, partner, remote, receiver, senders, nearest}, 18);
}
