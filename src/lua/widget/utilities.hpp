// Nodes of the script utilities: drawing and updating in Lua, one-shot
// timers and names shown above nodes.
#pragma once

#include <memory>

#include "lua/widget/widget.hpp"
#include "zarv/animator.hpp"
#include "zarv/lua.hpp"
#include "zarv/mesh.hpp"

// A node whose update and drawing are a script's function: the update call
// gets the time step (true ends the node), the draw call nothing.
class LuaAnimator : public NodeAnimator {
public:
    class Renderer : public BasicMeshRenderer {
    public:
        // Takes the function on top of L's stack.
        Renderer(lua_State* L, VxGLLayer l) : layer(l), callback(L) {}
        void draw() const override;
        VxGLLayer getLayer() const override { return layer; }

        VxGLLayer layer;
        LuaValue callback;
    };

    // alpha: drawn on the screen's alpha layer, else on the opaque one.
    LuaAnimator(lua_State* L, bool alpha);
    ExecuteResult execute(const Event& event) override;

    std::shared_ptr<Renderer> renderer;
};

// Calls a script's function once, `life` frames after it was last entered.
class CallbackTimer : public NodeAnimator {
public:
    CallbackTimer(lua_State* L, double life) : life(life), callback(L) {}
    ExecuteResult execute(const Event& event) override;

    double time = 0.0;
    double life;
    LuaValue callback;
};

// Keeps a widget on the opaque screen layer one unit above its parent node,
// centred on that point's projection.
class HandleNameViewer : public NodeAnimator {
public:
    explicit HandleNameViewer(std::shared_ptr<Widget> widget);
    ExecuteResult execute(const Event& event) override;

    std::shared_ptr<Widget> widget;
    std::shared_ptr<NoRotationTransform> transform;
    std::shared_ptr<MeshLayer> layer;
};
