// A Lua state with "libwidget" as the global `widget`, and small widgets
// and nodes the tests drive by hand.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lua/widget/libwidget.hpp"
#include "lua/widget/widget.hpp"
#include "vx/audio/mixer.hpp"
#include "vx/audio/sound_buffer.hpp"
#include "vx/video/color.hpp"
#include "zarv/animator.hpp"
#include "zarv/input.hpp"
#include "zarv/lua.hpp"

namespace widgettest {

class Script {
public:
    Script() {
        luaopen_libwidget(L());
        lua_setglobal(L(), "widget");
    }

    lua_State* L() const { return lua.get(); }

    // Runs the chunk, named "scene.lua"; "" when it succeeds, else Lua's
    // message. The stack is left empty.
    std::string run(const std::string& chunk) {
        std::string error;
        if (luaL_loadbufferx(L(), chunk.data(), chunk.size(), "=scene.lua", nullptr) != LUA_OK ||
            lua_pcall(L(), 0, 0, 0) != LUA_OK)
            error = Lua::errorText(L(), -1);
        lua_settop(L(), 0);
        return error;
    }
    void ok(const std::string& chunk) { EXPECT_EQ(run(chunk), "") << chunk; }

    // Globals.
    template <class T>
    std::shared_ptr<T> get(const char* name) {
        lua_getglobal(L(), name);
        std::shared_ptr<T> p = lua.toShared<T>(-1, name);
        lua_pop(L(), 1);
        return p;
    }
    template <class T>
    void set(const char* name, const std::shared_ptr<T>& p) {
        lua.push(p);
        lua_setglobal(L(), name);
    }
    void setWidget(const char* name, Widget* w) {
        push(lua, w);
        lua_setglobal(L(), name);
    }
    double number(const char* name) {
        lua_getglobal(L(), name);
        const double n = lua_tonumber(L(), -1);
        lua_pop(L(), 1);
        return n;
    }

    Lua lua;
};

// A widget of a chosen size that draws a solid rectangle of that size.
class Box : public Widget {
public:
    Box(double w, double h, VxColor c = VxColor(255, 0, 0, 255)) : width(w), height(h), color(c) {}
    double getWidth() const override { return width; }
    double getHeight() const override { return height; }
    void draw() const override {
        color.apply();
        glDisable(GL_TEXTURE_2D);
        const double x = width / 2, y = height / 2;
        glBegin(GL_TRIANGLE_STRIP);
        glVertex2d(-x, -y);
        glVertex2d(x, -y);
        glVertex2d(-x, y);
        glVertex2d(x, y);
        glEnd();
    }

    double width, height;
    VxColor color;
};

// A node with an animation clock: its current animation `index` at `time`,
// each animation `length` frames long.
class Clocked : public NodeAnimator {
public:
    const Timer& getTimer() const override { return timer; }
    double getAnimationTimeOf(int) const override { return length; }
    Timer timer;
    double length = 60.0;
};

// An input whose menu buttons, GUI axis and kind the test sets directly
// (OK and CANCEL may be down together, which no device reports).
class ScriptedInput : public Input {
public:
    Vector3d getAxis(Axes a) const override { return a == AXES_GUI ? gui : Vector3d(); }
    bool getButton(Buttons b) const override {
        return (b == BUTTONS_GUI_OK && ok) || (b == BUTTONS_GUI_CANCEL && cancel);
    }
    bool isJoystick() const override { return joystick; }

    bool ok = false, cancel = false, joystick = false;
    Vector3d gui;
};

// A node that answers a scripted input.
class Pad : public NodeAnimator {
public:
    const Input& getInput() const override { return input; }
    ScriptedInput input;
};

// The sound playing under a mixer tag, or null.
inline const VxSoundBuffer* playingUnder(const VxMixer& mixer, const void* tag) {
    SDL_LockAudio();
    const VxSoundBuffer* b = nullptr;
    for (const VxSoundSource& slot : mixer.getImpl()->sources)
        if (slot.hasTag(tag) && !slot.available()) b = slot.buffer;
    SDL_UnlockAudio();
    return b;
}

// Stops what plays under a mixer tag.
inline void stopUnder(const VxMixer& mixer, const void* tag) {
    SDL_LockAudio();
    for (VxSoundSource& slot : mixer.getImpl()->sources) slot.stop(tag);
    SDL_UnlockAudio();
}

inline Animator::Event event(Animator::Event::Type type, double td = 1.0) {
    Animator::Event e(type);
    e.update.td = td;
    return e;
}

}  // namespace widgettest
