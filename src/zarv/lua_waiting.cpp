// A count hook that runs the waiting work while it is wanted.
#include "zarv/lua_waiting.hpp"

#include <algorithm>
#include <vector>

#include "vx/system/wait_hooks.hpp"

namespace {

// The main threads of the states whose waiting work is wanted now, once
// for each LuaWaitingWork alive.
std::vector<lua_State*>& wanted() {
    static std::vector<lua_State*> list;
    return list;
}

void runWaitingWork(lua_State* L, lua_Debug*) {
    lua_State* main = Lua::mainThreadOf(L);
    const auto& list = wanted();
    if (std::find(list.begin(), list.end(), main) != list.end()) {
        VxWaitHook::runAll();
        return;
    }
    // A coroutine made while the work was wanted: it takes what a
    // coroutine made now would get.
    lua_sethook(L, lua_gethook(main), lua_gethookmask(main), lua_gethookcount(main));
}

}  // namespace

LuaWaitingWork::LuaWaitingWork(lua_State* L)
    : state(L),
      main(Lua::mainThreadOf(L)),
      oldHook(lua_gethook(L)),
      oldMask(lua_gethookmask(L)),
      oldCount(lua_gethookcount(L)) {
    wanted().push_back(main);
    lua_sethook(L, runWaitingWork, LUA_MASKCOUNT, INSTRUCTIONS);
}

LuaWaitingWork::~LuaWaitingWork() {
    lua_sethook(state, oldHook, oldMask, oldCount);
    auto& list = wanted();
    list.erase(std::find(list.begin(), list.end(), main));
}
