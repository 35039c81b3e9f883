// Readers of Lua function arguments shared by every module: one reader per
// kind of value, each raising Lua's argument error (or giving the documented
// default) for a value it cannot take.
#pragma once

#include <string>

#include "vx/math/fraction.hpp"
#include "vx/math/vector.hpp"
#include "zarv/animator.hpp"
#include "zarv/lua.hpp"

namespace luaargs {

// Lua's own checks (luaL_checknumber, luaL_checklstring, luaL_checktype)
// with an object called by its word: "number expected, got node".
double number(lua_State* L, int i);
const char* string(lua_State* L, int i, size_t* length = nullptr);
void checkType(lua_State* L, int i, int type);

// A number or numeric string gives its value; anything else gives 0.
double lenientNumber(lua_State* L, int i);

// Integers, in every module: a number with a fraction rounds to the nearest
// integer, halves to the even neighbour (2.5 gives 2, 3.5 gives 4, -2.5
// gives -2; Lua's own luaL_checkinteger truncates instead). NaN, or a value
// that rounds outside [lo, hi], is Lua's argument error carrying `message`.
lua_Integer rangedInteger(lua_State* L, int i, lua_Integer lo, lua_Integer hi, const char* message);
// An integer within the range of int ("integer out of range" otherwise).
int integer(lua_State* L, int i);
// The integer rule on its own: the nearest integer, halves to even.
double roundHalfEven(double n);

// The key of the pair that lua_next has left on the stack, which must be an
// integer (exactly) within [lo, hi]; Lua's argument error for the table
// argument `arg` otherwise.
long long tableKey(lua_State* L, int arg, long long lo, long long hi);
// The same for a key that is an integer like any other from a script: a
// number with a fraction rounds to the nearest integer, halves to even.
// (Keys that are positions 1..n take tableKey: no two of them may meet.)
long long integerKey(lua_State* L, int arg, long long lo, long long hi);

// A number that is finite (NaN and the infinities are argument errors).
double finiteNumber(lua_State* L, int i);
// A finite number of at least 0 (sizes: radii, widths, heights), and at
// most the largest single-precision number, which physics keeps.
double nonNegativeNumber(lua_State* L, int i);

// The Vector3d value kind; every component must be finite.
Vector3d vector(lua_State* L, int i);
// The Fraction value kind.
Fraction fraction(lua_State* L, int i);

// The volume n/d given by arguments i and i + 1 (integers, each rounded by
// the rule above), clamped to 0..1. A non-finite value or a zero denominator is an argument error.
Fraction volume(lua_State* L, int i);

// Lua's argument error for argument i with `message`, as luaL_argerror.
[[noreturn]] void refuse(lua_State* L, int i, const std::string& message);

// What `query` answers about the object of argument i (its input, armature,
// mesh, group, ...); an object that lacks it (MissingPart) is Lua's argument
// error "<what> expected", for example "command with an armature expected".
template <class Query>
decltype(auto) part(lua_State* L, int i, const char* what, Query query) {
    try {
        return query();
    } catch (const MissingPart&) {
    }
    refuse(L, i, std::string(what) + " expected");
}

// Adds the node of argument `child` below `parent` (an entered parent sends
// it ENTER at once); a node that can't go there is Lua's argument error for
// `child` with the reason ("the node has a parent already").
void addChild(lua_State* L, NodeAnimator& parent, int child);

}  // namespace luaargs
