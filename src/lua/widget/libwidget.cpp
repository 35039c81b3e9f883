// Opens "libwidget": one table holding the functions of every topic file.
#include "lua/widget/libwidget.hpp"

#include "zarv/lua.hpp"

// Each topic file ends with its own array; add a topic with one line here
// and one in the list below.
namespace libwidget {
extern const luaL_Reg renderers[];  // widget.cpp
extern const luaL_Reg text[];       // text.cpp
extern const luaL_Reg windows[];    // window.cpp
extern const luaL_Reg files[];      // files.cpp
extern const luaL_Reg utilities[];  // utilities.cpp
extern const luaL_Reg sounds[];     // sounds.cpp
extern const luaL_Reg inputs[];     // inputs.cpp
}  // namespace libwidget

// The module's final size: the grids, page and list boxes, menu listeners
// and the message folder add the rest.
const int LIBWIDGET_FUNCTIONS = 42;

int luaopen_libwidget(lua_State* L) {
    using namespace libwidget;
    return Lua::openModule(L,
                           {
                               renderers,
                               text,
                               windows,
                               files,
                               utilities,
                               sounds,
                               inputs,
                           },
                           LIBWIDGET_FUNCTIONS);
}
