#include "lua/terrain/libterrain.hpp"

namespace {

const luaL_Reg functions[] = {
    {nullptr, nullptr},
};

}  // namespace

int luaopen_libterrain(lua_State* L) {
    lua_createtable(L, 0, 6);
    luaL_setfuncs(L, functions, 0);
    return 1;
}
