// Readers of Lua function arguments shared by every module: one reader per
// kind of value, each raising Lua's argument error (or giving the documented
// default) for a value it cannot take.
#pragma once

#include "vx/math/fraction.hpp"
#include "zarv/lua.hpp"

namespace luaargs {

// A number or numeric string gives its value; anything else gives 0.
double lenientNumber(lua_State* L, int i);

// An integer within [lo, hi]; Lua's argument error carrying `message`
// otherwise (also for NaN and for values beyond lua_Integer).
lua_Integer rangedInteger(lua_State* L, int i, lua_Integer lo, lua_Integer hi, const char* message);

// The volume n/d given by arguments i and i + 1 (each truncated), clamped to
// 0..1. A non-finite value or a zero denominator is an argument error.
Fraction volume(lua_State* L, int i);

}  // namespace luaargs
