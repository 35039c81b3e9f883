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

double finiteArg(lua_State* L, int i) {
    const lua_Number n = luaL_checknumber(L, i);
    if (!std::isfinite(n)) luaL_argerror(L, i, "finite number expected");
    return n;
}

long long integerArg(lua_State* L, int i, long long lo, long long hi) {
    const lua_Number n = luaL_checknumber(L, i);
    if (std::isnan(n)) luaL_argerror(L, i, "integer expected, got NaN");
    double r = std::floor(n);
    const double rest = n - r;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
    if (!(r >= double(lo) && r <= double(hi))) {
        const std::string m = "integer from " + std::to_string(lo) + " to " + std::to_string(hi) + " expected";
        luaL_argerror(L, i, m.c_str());
    }
    return (long long)r;
}

int intArg(lua_State* L, int i) { return int(integerArg(L, i, INT32_MIN, INT32_MAX)); }

Vector3d vectorArg(lua_State* L, int i) {
    const Vector3d v = Lua(L).getValue<Vector3d>(i);
    if (!(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)))
        luaL_argerror(L, i, "finite vector expected");
    return v;
}

void pushVector(lua_State* L, const Vector3d& v) { Lua(L).pushValue(v); }

Fraction fractionArg(lua_State* L, int i) { return Lua(L).getValue<Fraction>(i); }

void pushFraction(lua_State* L, const Fraction& f) { Lua(L).pushValue(f); }

}  // namespace libcommands
