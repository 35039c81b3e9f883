// A second module that only accepts the objects of the first.
#include "lua_modules.hpp"

#include "zarv/lua_args.hpp"

namespace {

int tagOf(lua_State* L) {
    Lua lua(L);
    std::shared_ptr<NodeAnimator>& node = lua.geta(1);
    lua.push(static_cast<TestNode&>(*node).tag);
    return 1;
}

int adopt(lua_State* L) {
    Lua lua(L);
    std::shared_ptr<NodeAnimator>& parent = lua.geta(1);
    std::shared_ptr<NodeAnimator>& child = lua.geta(2);
    parent->addChild(child, 0.0);
    lua.push(int(parent->countChildren()));
    return 1;
}

int lengthOf(lua_State* L) {
    Lua lua(L);
    Vector3d& v = lua.getValue<Vector3d>(1);
    lua.push(v.length());
    return 1;
}

int fractionOf(lua_State* L) {
    Lua lua(L);
    const Fraction f = luaargs::fraction(L, 1);
    lua.push(double(f.n) / double(f.d));
    return 1;
}

// call(f, ...): calls f with the other arguments from native code; a Lua
// error in f is the error of call.
int call(lua_State* L) {
    Lua lua(L);
    lua.call(1, 0);
    return 0;
}

int isCommand(lua_State* L) {
    Lua lua(L);
    lua.getc(1);
    lua.push(true);
    return 1;
}

// fire(a, b, f): stores f, calls it back from native code with 10, and
// returns its own two arguments (read after the callback) and the result.
int fire(lua_State* L) {
    Lua lua(L);
    lua_settop(L, 3);
    LuaValue callback(L);
    double r = callLater(callback, 10.0);
    double a = lua[1];
    const char* b = lua[2];
    lua.push(a);
    lua.push(b);
    lua.push(r);
    return 3;
}

const luaL_Reg functions[] = {
    ZARV_LUA_FUNCTION(tagOf),
    ZARV_LUA_FUNCTION(adopt),
    ZARV_LUA_FUNCTION(lengthOf),
    ZARV_LUA_FUNCTION(fractionOf),
    ZARV_LUA_FUNCTION(call),
    ZARV_LUA_FUNCTION(isCommand),
    ZARV_LUA_FUNCTION(fire),
    {nullptr, nullptr},
};

}  // namespace

double callLater(const LuaValue& callback, double x) {
    double r = 0.0;
    // Called above the stack top of the running C function, which keeps its
    // arguments; a careless site would have cleared the stack here.
    callback.call(
        1, [x](Lua& lua) { lua.push(x); },
        [&r](Lua& lua, int first) { r = lua.toNumber(first, "callback result"); });
    return r;
}

int luaopen_testb(lua_State* L) {
    luaL_newlib(L, functions);
    return 1;
}
