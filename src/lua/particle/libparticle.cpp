#include "lua/particle/libparticle.hpp"

namespace {

const luaL_Reg functions[] = {
    {nullptr, nullptr},
};

}  // namespace

int luaopen_libparticle(lua_State* L) {
    lua_createtable(L, 0, 27);
    luaL_setfuncs(L, functions, 0);
    return 1;
}
