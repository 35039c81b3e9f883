#include "lua/commands/libcommands.hpp"

namespace {

const luaL_Reg functions[] = {
    {nullptr, nullptr},
};

}  // namespace

int luaopen_libcommands(lua_State* L) {
    lua_createtable(L, 0, 206);
    luaL_setfuncs(L, functions, 0);
    return 1;
}
