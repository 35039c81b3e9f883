// Readers of Lua function arguments shared by every module.
#include "zarv/lua_args.hpp"

#include <cfloat>
#include <cmath>
#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace luaargs {

// Takes a number or a string Lua can convert; any other value goes to Lua::kindError with
// "number".
double number(lua_State* L, int i) {
    int isnum = 0;
    const lua_Number n = lua_tonumberx(L, i, &isnum);
    if (!isnum) Lua::kindError(L, i, "number");
    return n;
}

// lua_tolstring turns a number at i into a string in its stack slot; other non-strings give null.
const char* string(lua_State* L, int i, size_t* length) {
    const char* s = lua_tolstring(L, i, length);
    if (!s) Lua::kindError(L, i, "string");
    return s;
}

void checkType(lua_State* L, int i, int type) {
    // lua_typename calls light userdata just "userdata".
    if (lua_type(L, i) != type)
        Lua::kindError(L, i, type == LUA_TLIGHTUSERDATA ? "light userdata" : lua_typename(L, type));
}

double lenientNumber(lua_State* L, int i) {
    int isnum = 0;
    lua_Number n = lua_tonumberx(L, i, &isnum);
    return isnum ? n : 0.0;
}

double roundHalfEven(double n) {
    double r = std::floor(n);
    const double rest = n - r;
    // 2.5: floor 2, even, stays 2; 3.5 goes to 4; -2.5: floor -3, odd, so -2. Infinity gives rest
    // NaN and stays.
    if (rest > 0.5 || (rest == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
    return r;  // NaN stays NaN
}

lua_Integer rangedInteger(lua_State* L, int i, lua_Integer lo, lua_Integer hi, const char* message) {
    // The test is negated so NaN also errors; 2147483647.5 rounds up to 2147483648 (odd floor) and
    // fails integer's INT_MAX.
    const lua_Number r = roundHalfEven(number(L, i));
    // 2^63 itself is beyond lua_Integer, though it compares equal to hi.
    if (!(r >= lua_Number(lo) && r <= lua_Number(hi) && r < 9223372036854775808.0)) luaL_argerror(L, i, message);
    return lua_Integer(r);
}

int integer(lua_State* L, int i) { return int(rangedInteger(L, i, INT_MIN, INT_MAX, "integer out of range")); }

namespace {

// k, an integer within [lo, hi] (the argument error for `arg` otherwise).
long long keyWithin(lua_State* L, int arg, lua_Number k, long long lo, long long hi) {
    // NaN fails floor(k) == k; an infinity passes it but fails a bound.
    if (!(std::floor(k) == k && k >= double(lo) && k <= double(hi))) {
        const std::string m = "table keys must be integers from " + std::to_string(lo) + " to " + std::to_string(hi);
        luaL_argerror(L, arg, m.c_str());
    }
    return (long long)k;
}

// Index -2 is the key under lua_next's value; a string key like "1" becomes NaN and is refused.
lua_Number numberKey(lua_State* L) { return lua_type(L, -2) == LUA_TNUMBER ? lua_tonumber(L, -2) : NAN; }

}  // namespace

long long tableKey(lua_State* L, int arg, long long lo, long long hi) { return keyWithin(L, arg, numberKey(L), lo, hi); }

long long integerKey(lua_State* L, int arg, long long lo, long long hi) {
    // Here 2.5 becomes 2 where tableKey refuses it.
    return keyWithin(L, arg, roundHalfEven(numberKey(L)), lo, hi);
}

double finiteNumber(lua_State* L, int i) {
    const lua_Number n = number(L, i);
    if (!std::isfinite(n)) luaL_argerror(L, i, "finite number expected");
    return n;
}

double nonNegativeNumber(lua_State* L, int i) {
    const lua_Number n = finiteNumber(L, i);
    if (n < 0) luaL_argerror(L, i, "number of at least 0 expected");
    // Physics keeps sizes in single precision.
    if (n > FLT_MAX) luaL_argerror(L, i, "number too large (above 3.4e38)");
    return n;
}

Vector3d vector(lua_State* L, int i) {
    const Vector3d v = Lua(L).getValue<Vector3d>(i);
    if (!(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)))
        luaL_argerror(L, i, "finite vector expected");
    return v;
}

Fraction fraction(lua_State* L, int i) { return Lua(L).getValue<Fraction>(i); }

Fraction volume(lua_State* L, int i) {
    const lua_Number n = roundHalfEven(number(L, i));
    // Rounding keeps NaN and infinities for the checks below; a denominator of 0.4 rounds to 0 and
    // is refused.
    const lua_Number d = roundHalfEven(number(L, i + 1));
    if (!std::isfinite(n)) luaL_argerror(L, i, "finite number expected");
    if (!std::isfinite(d)) luaL_argerror(L, i + 1, "finite number expected");
    if (d == 0) luaL_argerror(L, i + 1, "zero denominator");
    const double r = n / d;
    // Zero or opposite signs, e.g. -1 over 2, give 0/1; 3 over 2 gives 1/1.
    if (!(r > 0.0)) return Fraction(0, 1);
    if (r >= 1.0) return Fraction(1, 1);
    // 0 < |n| < |d|: exact while the denominator fits, else in 2^-30 steps.
    if (std::fabs(d) <= double(INT32_MAX)) return Fraction(int32_t(std::fabs(n)), int32_t(std::fabs(d)));
    // n and d share a sign here; e.g. 1e9 over 4e9 gives r = 0.25, so 268435456 / 2^30.
    return Fraction(int32_t(r * 1073741824.0), 1073741824);
}

void refuse(lua_State* L, int i, const std::string& message) {
    luaL_argerror(L, i, message.c_str());
    // luaL_argerror does not return; the throw keeps the [[noreturn]] promise if control ever did
    // come back.
    throw std::logic_error("luaL_argerror returned");
}

void addChild(lua_State* L, NodeAnimator& parent, int child) {
    const std::shared_ptr<NodeAnimator>& node = Lua(L).geta(child);
    // An empty reason lets the node go below parent; any other text becomes the error message.
    const std::string refused = parent.refusal(node.get());
    if (!refused.empty()) refuse(L, child, refused);
    parent.addChild(node, 0.0);
}

}  // namespace luaargs
