#pragma once

#include <cstdint>
#include <memory>

struct lua_State;
class LuaValue;
class NodeAnimator;
class VxGameLoop;

// The request for the next scene: a handle onto one shared state. The first
// handle creates it, the last one destroys it with any stored function.
class SceneChangeCommand {
public:
    enum Type { NONE = 0, CHANGE = 1 };

    struct Impl {
        Type type = NONE;
        std::unique_ptr<LuaValue> factory;
        ~Impl();
    };

    SceneChangeCommand();

    // CHANGE: stores the function on top of L's stack as the next scene
    // (Lua's argument error when it is not a function). NONE: only the type.
    void set(Type type, lua_State* L);
    // Calls the stored scene function and returns the node it made; empty
    // when no scene is pending. A failing function is thrown with Lua's
    // message (std::out_of_range), not printed here.
    std::shared_ptr<NodeAnimator> create();
    Type getType() const;

    // A scene size truncated toward zero and cut to 16 bits; what does not
    // fit an integer (or is no number) gives 0, the whole screen.
    static uint16_t toViewportSize(double v);
    // A viewport of w x h (0 or too large: the screen's), scaled and centred.
    // False, with nothing changed, when nothing is to be drawn.
    static bool setScreenViewport(uint16_t w, uint16_t h, double scale);
    // One frame of the exit transition: RENDER only, in a viewport scaled by
    // `scale` around the screen centre.
    static void drawScene(VxGameLoop& loop, NodeAnimator& root, double scale);

    // The scene loop: runs scenes while the game loop lives and a next scene
    // is pending. Each scene enters in the whole window's viewport, runs its
    // frames, shrinks away over 15 frames of logic time and leaves bottom-up
    // before the next one enters.
    static void runScenes(VxGameLoop& loop);

private:
    std::shared_ptr<Impl> impl;
};
