#include "lua/action/libaction.hpp"

namespace {

const luaL_Reg functions[] = {
    {nullptr, nullptr},
};

}  // namespace

int luaopen_libaction(lua_State* L) {
    lua_createtable(L, 0, 31);
    luaL_setfuncs(L, functions, 0);
    return 1;
}
