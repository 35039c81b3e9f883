// A count hook that runs the waiting work.
#include "zarv/lua_waiting.hpp"

#include "vx/system/wait_hooks.hpp"

namespace {

void runWaitingWork(lua_State*, lua_Debug*) { VxWaitHook::runAll(); }

}  // namespace

LuaWaitingWork::LuaWaitingWork(lua_State* L)
    : state(L), oldHook(lua_gethook(L)), oldMask(lua_gethookmask(L)), oldCount(lua_gethookcount(L)) {
    lua_sethook(L, runWaitingWork, LUA_MASKCOUNT, INSTRUCTIONS);
}

LuaWaitingWork::~LuaWaitingWork() { lua_sethook(state, oldHook, oldMask, oldCount); }
