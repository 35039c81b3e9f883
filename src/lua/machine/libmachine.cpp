#include "lua/machine/libmachine.hpp"

namespace {

const luaL_Reg functions[] = {
    {nullptr, nullptr},
};

}  // namespace

int luaopen_libmachine(lua_State* L) {
    lua_createtable(L, 0, 19);
    luaL_setfuncs(L, functions, 0);
    return 1;
}
