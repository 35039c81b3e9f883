/*
 * Builds libaction's registration table of 31 functions, each wrapped by Lua::protect and ended by
 * a {nullptr, nullptr} entry.
 */
#include "lua/action/libaction_functions.hpp"

namespace libaction {

// #f turns the argument into its name, so each Lua name equals the C++ function name.
#define ENTRY(f) {#f, &Lua::protect<&f>}

// Adding a function needs its declaration in libaction_functions.hpp and a line here.
const luaL_Reg functions[] = {
    ENTRY(createActionScene),
    ENTRY(setInputState),
    ENTRY(terminate),
    ENTRY(terminateImmediately),
    ENTRY(terminateChildWithID),
    ENTRY(setLaps),
    ENTRY(addInput),
    ENTRY(addPlayer),
    ENTRY(addEnemy),
    ENTRY(addWidget),
    ENTRY(anyWidgetsRuns),
    ENTRY(addTalkable),
    ENTRY(addChest),
    ENTRY(setNextScene),
    ENTRY(restartGame),
    ENTRY(setScreenSize),
    ENTRY(toggleFullScreen),
    ENTRY(maximizeWindow),
    ENTRY(setBGMVolume),
    ENTRY(setSEVolume),
    ENTRY(countJoysticks),
    ENTRY(assignJoystickButton),
    ENTRY(applyJoystickConfig),
    ENTRY(createDamageViewer),
    ENTRY(setCameraFocus),
    ENTRY(setCameraZFar),
    ENTRY(playMusic),
    ENTRY(stopMusic),
    ENTRY(clearResourceCache),
    ENTRY(getPool),
    ENTRY(setPool),
    {nullptr, nullptr},
};

#undef ENTRY

}  // namespace libaction
