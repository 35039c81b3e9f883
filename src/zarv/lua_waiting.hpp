// Long runs of Lua code (a scene function that makes a large scene) that
// let the frame loop's waiting work go on meanwhile.
#pragma once

#include "zarv/lua.hpp"

// While it lives, Lua code run on the state runs the waiting work
// (VxWaitHook) every few thousand instructions. A hook the state had
// before comes back when it goes. A coroutine made meanwhile takes the
// hook with it (Lua copies it into every new thread); once the work is no
// longer wanted, the hook gives itself up there at its next run and puts
// the state's own hook of that moment in its place.
class LuaWaitingWork {
public:
    explicit LuaWaitingWork(lua_State* L);
    ~LuaWaitingWork();
    LuaWaitingWork(const LuaWaitingWork&) = delete;
    LuaWaitingWork& operator=(const LuaWaitingWork&) = delete;

    // Instructions between two runs.
    static constexpr int INSTRUCTIONS = 4096;

private:
    lua_State* state;
    lua_State* main;  // the state's main thread
    lua_Hook oldHook;
    int oldMask, oldCount;
};
