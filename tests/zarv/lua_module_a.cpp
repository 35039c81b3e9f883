// A small module that makes objects, as a module of the game would.
#include "lua_modules.hpp"

#include <stdexcept>

#include "zarv/lua_args.hpp"

namespace {

int makeNode(lua_State* L) {
    Lua lua(L);
    auto node = std::make_shared<TestNode>();
    node->tag = lua[1];
    // Pushed as shared_ptr<NodeAnimator>, the type that geta in module b reads back and casts to
    // TestNode.
    lua.push(std::shared_ptr<NodeAnimator>(node));
    return 1;
}

int makeCommand(lua_State* L) {
    Lua lua(L);
    // Pushes a fresh Command through the free push overload, not lua.push.
    push(lua, new Command());
    return 1;
}

int makeVector(lua_State* L) {
    Lua lua(L);
    double x = lua[1], y = lua[2], z = lua[3];
    // Pushed as a value, not as a shared pointer, so lengthOf in module b reads it back with
    // getValue<Vector3d>.
    lua.pushValue(Vector3d(x, y, z));
    return 1;
}

int makeFraction(lua_State* L) {
    Lua lua(L);
    int n = lua[1], d = lua[2];
    lua.pushValue(Fraction(n, d));
    return 1;
}

// Throws a std::exception with the given text.
int fail(lua_State* L) {
    Lua lua(L);
    const char* text = lua[1];
    // The argument text becomes the what() of a std::out_of_range thrown out of the Lua C
    // function.
    throw std::out_of_range(text);
}

const luaL_Reg functions[] = {
    ZARV_LUA_FUNCTION(makeNode),
    ZARV_LUA_FUNCTION(makeCommand),
    ZARV_LUA_FUNCTION(makeVector),
    ZARV_LUA_FUNCTION(makeFraction),
    ZARV_LUA_FUNCTION(fail),
    {nullptr, nullptr},
};

}  // namespace

int luaopen_testa(lua_State* L) {
    // Returns one table of the five functions; the list ends with the null entry that luaL_newlib
    // needs.
    luaL_newlib(L, functions);
    return 1;
}
