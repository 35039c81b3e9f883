#include "lua/commands2/libcommands2.hpp"

namespace {

const luaL_Reg functions[] = {
    {nullptr, nullptr},
};

}  // namespace

int luaopen_libcommands2(lua_State* L) {
    lua_createtable(L, 0, 23);
    luaL_setfuncs(L, functions, 0);
    return 1;
}
