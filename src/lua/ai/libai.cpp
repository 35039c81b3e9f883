#include "lua/ai/libai.hpp"

namespace {

const luaL_Reg functions[] = {
    {nullptr, nullptr},
};

}  // namespace

int luaopen_libai(lua_State* L) {
    lua_createtable(L, 0, 18);
    luaL_setfuncs(L, functions, 0);
    return 1;
}
