// Readers of Lua function arguments shared by every module.
#include "zarv/lua_args.hpp"

#include <cmath>
#include <cstdint>

namespace luaargs {

double lenientNumber(lua_State* L, int i) {
    int isnum = 0;
    lua_Number n = lua_tonumberx(L, i, &isnum);
    return isnum ? n : 0.0;
}

lua_Integer rangedInteger(lua_State* L, int i, lua_Integer lo, lua_Integer hi, const char* message) {
    const lua_Number n = luaL_checknumber(L, i);
    if (!(n >= lua_Number(lo) && n <= lua_Number(hi))) luaL_argerror(L, i, message);
    return luaL_checkinteger(L, i);
}

Fraction volume(lua_State* L, int i) {
    const lua_Number n = std::trunc(luaL_checknumber(L, i));
    const lua_Number d = std::trunc(luaL_checknumber(L, i + 1));
    if (!std::isfinite(n)) luaL_argerror(L, i, "finite number expected");
    if (!std::isfinite(d)) luaL_argerror(L, i + 1, "finite number expected");
    if (d == 0) luaL_argerror(L, i + 1, "zero denominator");
    const double r = n / d;
    if (!(r > 0.0)) return Fraction(0, 1);
    if (r >= 1.0) return Fraction(1, 1);
    // 0 < |n| < |d|: exact while the denominator fits, else in 2^-30 steps.
    if (std::fabs(d) <= double(INT32_MAX)) return Fraction(int32_t(std::fabs(n)), int32_t(std::fabs(d)));
    return Fraction(int32_t(r * 1073741824.0), 1073741824);
}

}  // namespace luaargs
