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
extern const luaL_Reg grids[];      // grid.cpp
extern const luaL_Reg listBoxes[];  // listbox.cpp
extern const luaL_Reg menus[];      // menus.cpp
}  // namespace libwidget

// The number of functions the module holds.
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
                               grids,
                               listBoxes,
                               menus,
                           },
                           LIBWIDGET_FUNCTIONS);
}
