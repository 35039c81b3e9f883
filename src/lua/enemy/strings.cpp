// String tests for scripts (entry 4 of "libenemy").
#include <cstring>

#include "zarv/lua.hpp"
#include "zarv/lua_args.hpp"

namespace libenemy {

namespace {

// startsWith(s, prefix): whether s begins with prefix, compared up to the
// first zero byte of prefix (an empty prefix always matches).
int startsWith(lua_State* L) {
    const char* prefix = luaargs::string(L, 2);
    size_t length = 0;
    const char* s = luaargs::string(L, 1, &length);
    const size_t n = std::strlen(prefix);
    lua_pushboolean(L, n <= length && std::memcmp(s, prefix, n) == 0);
    return 1;
}

}  // namespace

extern const luaL_Reg strings[] = {
    ZARV_LUA_FUNCTION(startsWith),
    {nullptr, nullptr},
};

}  // namespace libenemy
