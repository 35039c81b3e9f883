// The helpers that the topic files of "libcommands" share.
#include "lua/commands/commands.hpp"

#include <cmath>
#include <cstdint>
#include <string>

namespace libcommands {

void callWithNode(const LuaValue& f, NodeAnimator& node) {
    const NodePtr self = node.getSharedPtr();
    f.call(1, [&self](Lua& lua) { lua.push(self); }, [](Lua&, int) {});
}

void callWithoutArguments(const LuaValue& f) {
    f.call(1, [](Lua&) {}, [](Lua&, int) {});
}

size_t countLuaTable(lua_State* L, int index) {
    index = lua_absindex(L, index);
    luaL_checkstack(L, 2, "countLuaTable");
    size_t n = 0;
    lua_pushnil(L);
    while (lua_next(L, index)) {
        ++n;
        lua_pop(L, 1);
    }
    return n;
}

long long tableKey(lua_State* L, int arg, long long lo, long long hi) {
    const lua_Number k = lua_type(L, -2) == LUA_TNUMBER ? lua_tonumber(L, -2) : NAN;
    if (!(std::floor(k) == k && k >= double(lo) && k <= double(hi))) {
        const std::string m = "table keys must be integers from " + std::to_string(lo) + " to " + std::to_string(hi);
        luaL_argerror(L, arg, m.c_str());
    }
    return (long long)k;
}

VxColor double2Color(double v) {
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return VxColor(0, 0, 0, 0);
    const auto u = uint32_t(uint64_t(int64_t(v)));
    return VxColor(uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u));
}

}  // namespace libcommands
