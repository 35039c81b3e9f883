// Script text files: texts that scripts store, behind a check word.
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "script_text/codec.hpp"
#include "vx/file/path.hpp"
#include "zarv/lua.hpp"

namespace {

int writeFile(lua_State* L) {
    Lua lua(L);
    // The text up to its first zero byte, read before the path.
    const char* text = lua[2];
    const char* path = lua[1];
    const std::string file = scripttext::encode(text, std::strlen(text));
    // A file that cannot be written is an error naming it; the old one
    // stays whole.
    if (!VxPath_write(path, file.data(), file.size()))
        throw std::runtime_error(std::string(path) + ": couldn't write! " + std::strerror(errno));
    return 0;
}

int readFile(lua_State* L) {
    Lua lua(L);
    const char* path = lua[1];
    const VxFileData data(path);
    const scripttext::Decoded decoded = scripttext::decode(data.ptr(), data.length());
    if (!decoded.present)
        lua_pushnil(L);
    else
        lua.push(decoded.text);
    return 1;
}

}  // namespace

namespace libwidget {

extern const luaL_Reg files[] = {
    ZARV_LUA_FUNCTION(writeFile),
    ZARV_LUA_FUNCTION(readFile),
    {nullptr, nullptr},
};

}  // namespace libwidget
