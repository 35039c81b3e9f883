#pragma once

#include "zarv/lua.hpp"

// The functions of "libaction", in the order the module registers them.
namespace libaction {

// Scene building, groups, removal, pools and the camera node.
int createActionScene(lua_State* L);
int setInputState(lua_State* L);
int terminate(lua_State* L);
int terminateImmediately(lua_State* L);
int terminateChildWithID(lua_State* L);
int setLaps(lua_State* L);
int addInput(lua_State* L);
int addPlayer(lua_State* L);
int addEnemy(lua_State* L);
int addWidget(lua_State* L);
int anyWidgetsRuns(lua_State* L);
int addTalkable(lua_State* L);
int addChest(lua_State* L);
int setNextScene(lua_State* L);
int setCameraFocus(lua_State* L);
int setCameraZFar(lua_State* L);
int getPool(lua_State* L);
int setPool(lua_State* L);

// Game control: restarts, the window, sound, joysticks, the damage numbers
// and the resource cache.
int restartGame(lua_State* L);
int setScreenSize(lua_State* L);
int toggleFullScreen(lua_State* L);
int maximizeWindow(lua_State* L);
int setBGMVolume(lua_State* L);
int setSEVolume(lua_State* L);
int countJoysticks(lua_State* L);
int assignJoystickButton(lua_State* L);
int applyJoystickConfig(lua_State* L);
int createDamageViewer(lua_State* L);
int playMusic(lua_State* L);
int stopMusic(lua_State* L);
int clearResourceCache(lua_State* L);

// All 31, each behind Lua::protect, ended by {null, null}.
extern const luaL_Reg functions[];

}  // namespace libaction
