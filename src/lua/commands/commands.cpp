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
    // The index is made absolute because the pushes below would shift a negative index: -1 would
    // then name the pushed nil.
    index = lua_absindex(L, index);
    // Two slots are needed for the key and the value that lua_next pushes.
    luaL_checkstack(L, 2, "countLuaTable");
    size_t n = 0;
    lua_pushnil(L);
    while (lua_next(L, index)) {
        ++n;
        // Only the value is popped; the key stays for the next lua_next call.
        lua_pop(L, 1);
    }
    return n;
}

VxColor double2Color(double v) {
    // The range test comes before the cast, since converting an out-of-range double is undefined.
    // NaN fails both comparisons.
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return VxColor(0, 0, 0, 0);
    const auto u = uint32_t(uint64_t(int64_t(v)));
    return VxColor(uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u));
}

}  // namespace libcommands
