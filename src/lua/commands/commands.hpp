// What the topic files of "libcommands" share: object arguments and checked
// downcasts, results, table counting, colour numbers and the two value kinds
// (Vector3d, Fraction) through the shared readers.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "vx/math/fraction.hpp"
#include "vx/math/vector.hpp"
#include "vx/video/color.hpp"
#include "zarv/animator.hpp"
#include "zarv/lua.hpp"
#include "zarv/lua_args.hpp"

namespace libcommands {

// The readers of numbers, integers, table keys, vectors and fractions that
// every module shares.
using luaargs::finiteNumber;
using luaargs::fraction;
using luaargs::integer;
using luaargs::rangedInteger;
using luaargs::tableKey;
using luaargs::vector;

using NodePtr = std::shared_ptr<NodeAnimator>;
using CommandPtr = std::shared_ptr<Command>;
using FactoryPtr = std::shared_ptr<AnimatorFactory>;

// ---- object arguments -----------------------------------------------------

inline NodePtr& nodeArg(lua_State* L, int i) { return Lua(L).geta(i); }
inline CommandPtr& commandArg(lua_State* L, int i) { return Lua(L).getc(i); }
inline FactoryPtr& factoryArg(lua_State* L, int i) { return Lua(L).getaf(i); }

// Argument i as the class T below its object kind (a node, command or
// factory made by a particular function); Lua's argument error "<kind>
// expected" otherwise.
template <class T>
T& nodeAs(lua_State* L, int i, const char* kind) {
    auto* t = dynamic_cast<T*>(nodeArg(L, i).get());
    if (!t) luaL_argerror(L, i, (std::string(kind) + " expected").c_str());
    return *t;
}
template <class T>
T& commandAs(lua_State* L, int i, const char* kind) {
    auto* t = dynamic_cast<T*>(commandArg(L, i).get());
    if (!t) luaL_argerror(L, i, (std::string(kind) + " expected").c_str());
    return *t;
}
template <class T>
T& factoryAs(lua_State* L, int i, const char* kind) {
    auto* t = dynamic_cast<T*>(factoryArg(L, i).get());
    if (!t) luaL_argerror(L, i, (std::string(kind) + " expected").c_str());
    return *t;
}

// Argument i must be a table (Lua's argument error otherwise).
inline void tableArg(lua_State* L, int i) { luaargs::checkType(L, i, LUA_TTABLE); }

// ---- results --------------------------------------------------------------

// Adopts a command just made with new, pushes it and returns 1.
inline int newCommand(lua_State* L, Command* c) {
    Lua lua(L);
    push(lua, c);
    return 1;
}
inline int newNode(lua_State* L, const NodePtr& n) {
    Lua(L).push(n);
    return 1;
}
inline int newFactory(lua_State* L, const FactoryPtr& f) {
    Lua(L).push(f);
    return 1;
}
// Returns argument 1 itself (functions that change an object chain).
inline int returnFirst(lua_State* L) {
    lua_pushvalue(L, 1);
    return 1;
}

// ---- callbacks ----------------------------------------------------------------

// Calls f above the current stack top with the node as its one argument
// (shared as its parent holds it), for one result that is dropped. A node
// without a parent is a std::out_of_range before the call; a Lua error is a
// std::out_of_range with Lua's message.
void callWithNode(const LuaValue& f, NodeAnimator& node);
// The same without arguments.
void callWithoutArguments(const LuaValue& f);

// ---- tables and colours -----------------------------------------------------

// The number of entries of the table at `index` (array and hash part alike),
// counted with lua_next; the stack is left as it was.
size_t countLuaTable(lua_State* L, int index);

// A colour number 0xRRGGBBAA: the number truncated to a 64-bit integer, of
// which the low 32 bits count (so 2^31 and above read as unsigned). NaN and
// numbers outside the 64-bit range give 0.
VxColor double2Color(double v);

}  // namespace libcommands
