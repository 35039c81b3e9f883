// The game-control functions of "libaction".
#include <cmath>
#include <cstdint>
#include <memory>

#include "lua/action/libaction_functions.hpp"
#include "vx/audio/mixer.hpp"
#include "vx/core/resource.hpp"
#include "vx/math/fraction.hpp"
#include "vx/system/gameloop.hpp"
#include "vx/system/screen.hpp"
#include "zarv/damage.hpp"
#include "zarv/input.hpp"
#include "zarv/settings.hpp"

namespace libaction {

namespace {

// An integer argument within [lo, hi]; Lua's argument error otherwise.
lua_Integer rangedInteger(lua_State* L, int i, lua_Integer lo, lua_Integer hi, const char* message) {
    // luaL_checknumber accepts any number, so the bounds are compared as floats; NaN fails both
    // comparisons and takes the argument error.
    const lua_Number n = luaL_checknumber(L, i);
    if (!(n >= lua_Number(lo) && n <= lua_Number(hi))) luaL_argerror(L, i, message);
    // A value inside the range but not integral, such as 2.5 for 0..31, passes the float test and
    // is refused here by luaL_checkinteger.
    return luaL_checkinteger(L, i);
}

// The volume n/d of arguments 1 and 2, within 0 to 1. A zero denominator is
// an argument error; the mixer computes the device volume from the result.
Fraction volume(lua_State* L) {
    // Both parts are truncated toward zero first: (1.9, 2) gives 1/2.
    const lua_Number n = std::trunc(luaL_checknumber(L, 1));
    const lua_Number d = std::trunc(luaL_checknumber(L, 2));
    if (!std::isfinite(n)) luaL_argerror(L, 1, "finite number expected");
    if (!std::isfinite(d)) luaL_argerror(L, 2, "finite number expected");
    if (d == 0) luaL_argerror(L, 2, "zero denominator");
    const double r = n / d;
    // Zero and negative ratios, such as (-1, 4), clamp to 0/1; ratios of 1 or more clamp to 1/1.
    if (!(r > 0.0)) return Fraction(0, 1);
    if (r >= 1.0) return Fraction(1, 1);
    // 0 < |n| < |d|: exact while the denominator fits, else in 2^-30 steps.
    if (std::fabs(d) <= double(INT32_MAX)) return Fraction(int32_t(std::fabs(n)), int32_t(std::fabs(d)));
    // Here |d| exceeds INT32_MAX; r < 1 keeps r * 2^30 below 2^30, so it fits int32_t. For (5e9,
    // 1e10), r is 0.5 and the result is 536870912/1073741824.
    return Fraction(int32_t(r * 1073741824.0), 1073741824);
}

void quitLoop() { VxGameLoop().quit(); }

}  // namespace

int restartGame(lua_State* L) {
    if (lua_toboolean(L, 1)) {
        // A true argument marks a restart and ends the loop; a false one ends it only when a
        // restart is already marked.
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
    // The loop keeps running here, so the new size waits for a quit, which restartGame(false) then
    // performs because restarts is set.
    restarts = true;
    return 0;
}

int toggleFullScreen(lua_State*) {
    restarts = true;
    VxScreen::settings.fullscreen = !VxScreen::settings.fullscreen;
    quitLoop();
    return 0;
}

int maximizeWindow(lua_State*) {
    VxScreen::settings.width = 0;
    VxScreen::settings.height = 0;
    VxScreen::settings.fullscreen = true;
    // Unlike setScreenSize, this ends the loop at once, with zero sizes and fullscreen stored.
    restarts = true;
    quitLoop();
    return 0;
}

int setBGMVolume(lua_State* L) {
    const Fraction v = volume(L);
    VxMixer().setMusicVolume(v);
    return 0;
}

int setSEVolume(lua_State* L) {
    const Fraction v = volume(L);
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
    // j and b were each bounded to 0..31 above, before this indexing.
    settings.input.configOfJoysticks[j].table[b] = v;
    return 0;
}

int applyJoystickConfig(lua_State* L) {
    const int j = Lua(L)[1];
    settings.input.apply(j);
    return 0;
}

int createDamageViewer(lua_State* L) {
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

}  // namespace libaction
