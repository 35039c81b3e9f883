#include "lua/widget/libwidget.hpp"

namespace {

const luaL_Reg functions[] = {
    {nullptr, nullptr},
};

}  // namespace

int luaopen_libwidget(lua_State* L) {
    lua_createtable(L, 0, 42);
    luaL_setfuncs(L, functions, 0);
    return 1;
}
