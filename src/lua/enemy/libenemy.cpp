#include "lua/enemy/libenemy.hpp"

namespace {

const luaL_Reg functions[] = {
    {nullptr, nullptr},
};

}  // namespace

int luaopen_libenemy(lua_State* L) {
    lua_createtable(L, 0, 4);
    luaL_setfuncs(L, functions, 0);
    return 1;
}
