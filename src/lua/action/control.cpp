// The game-control functions of "libaction": restarts, the window, sound,
// joysticks, the damage numbers and the resource cache.
#include <cstdint>
#include <memory>

#include "vx/audio/mixer.hpp"
#include "vx/core/resource.hpp"
#include "vx/system/gameloop.hpp"
#include "vx/system/screen.hpp"
#include "zarv/damage.hpp"
#include "zarv/input.hpp"
#include "zarv/lua.hpp"
#include "zarv/lua_args.hpp"
#include "zarv/settings.hpp"

namespace {

using luaargs::rangedInteger;
using luaargs::volume;

// Ends the running loop; does nothing (and opens no window) when none runs.
void quitLoop() {
    if (auto loop = VxGameLoop::current()) loop->quit();
}

int restartGame(lua_State* L) {
    // A true argument asks for a restart and ends the loop; a false one ends the loop only when a
    // restart was already asked for, as by setScreenSize, and otherwise does nothing.
    if (lua_toboolean(L, 1)) {
        restarts = true;
        quitLoop();
    } else if (restarts) {
        quitLoop();
    }
    return 0;
}

int setScreenSize(lua_State* L) {
    const auto w = uint16_t(rangedInteger(L, 1, 0, 65535, "width out of range (0 to 65535)"));
    const auto h = uint16_t(rangedInteger(L, 2, 0, 65535, "height out of range (0 to 65535)"));
    VxScreen::settings.width = w;
    VxScreen::settings.height = h;
    VxScreen::settings.fullscreen = false;
    // Only marks the restart; the loop keeps running until something ends it, such as
    // restartGame(false), which then quits because restarts is set.
    restarts = true;
    return 0;
}

int toggleFullScreen(lua_State*) {
    restarts = true;
    // Each call flips the flag, so two calls in a row leave it as it was, though both mark a
    // restart.
    VxScreen::settings.fullscreen = !VxScreen::settings.fullscreen;
    quitLoop();
    return 0;
}

int maximizeWindow(lua_State*) {
    // Zero width and height are stored with fullscreen on, and the loop ends at once, unlike
    // setScreenSize, which leaves it running.
    VxScreen::settings.width = 0;
    VxScreen::settings.height = 0;
    VxScreen::settings.fullscreen = true;
    restarts = true;
    quitLoop();
    return 0;
}

int setBGMVolume(lua_State* L) {
    const Fraction v = volume(L, 1);
    VxMixer().setMusicVolume(v);
    return 0;
}

int setSEVolume(lua_State* L) {
    const Fraction v = volume(L, 1);
    VxMixer().setSEVolume(v);
    return 0;
}

int countJoysticks(lua_State* L) {
    lua_pushinteger(L, InputList().countJoysticks());
    return 1;
}

int assignJoystickButton(lua_State* L) {
    const auto j = rangedInteger(L, 1, 0, 31, "joystick index out of range (0 to 31)");
    const auto b = rangedInteger(L, 2, 0, 31, "button index out of range (0 to 31)");
    const int v = Lua(L)[3];
    // This writes the shared settings only; applyJoystickConfig passes a joystick index to
    // settings.input.apply.
    settings.input.configOfJoysticks[j].table[b] = v;
    return 0;
}

int applyJoystickConfig(lua_State* L) {
    const int j = Lua(L)[1];
    settings.input.apply(j);
    return 0;
}

int createDamageViewer(lua_State* L) {
    // The DamageFactory is converted to shared_ptr<AnimatorFactory> before the push, so Lua
    // receives it as the base factory type.
    Lua(L).push(std::shared_ptr<AnimatorFactory>(std::make_shared<DamageFactory>()));
    return 1;
}

int playMusic(lua_State* L) {
    const char* path = Lua(L)[1];
    VxMixer().playMusic(path);
    return 0;
}

int stopMusic(lua_State*) {
    VxMixer().stopMusic();
    return 0;
}

int clearResourceCache(lua_State*) {
    VxCache_clear();
    return 0;
}

}  // namespace

namespace libaction {

// extern gives this const array external linkage so libaction.cpp can declare it; the {nullptr,
// nullptr} entry ends the list, as luaL_Reg arrays are ended.
extern const luaL_Reg control[] = {
    ZARV_LUA_FUNCTION(restartGame),
    ZARV_LUA_FUNCTION(setScreenSize),
    ZARV_LUA_FUNCTION(toggleFullScreen),
    ZARV_LUA_FUNCTION(maximizeWindow),
    ZARV_LUA_FUNCTION(setBGMVolume),
    ZARV_LUA_FUNCTION(setSEVolume),
    ZARV_LUA_FUNCTION(countJoysticks),
    ZARV_LUA_FUNCTION(assignJoystickButton),
    ZARV_LUA_FUNCTION(applyJoystickConfig),
    ZARV_LUA_FUNCTION(createDamageViewer),
    ZARV_LUA_FUNCTION(playMusic),
    ZARV_LUA_FUNCTION(stopMusic),
    ZARV_LUA_FUNCTION(clearResourceCache),
    {nullptr, nullptr},
};

}  // namespace libaction
