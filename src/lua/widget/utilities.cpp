// Script utilities: files, nodes that update and draw in Lua, bitmaps drawn
// from Lua, one-shot timers and names shown above nodes.
#include "lua/widget/utilities.hpp"

#include <GL/gl.h>

#include <memory>

#include "lua/commands/commands.hpp"
#include "lua/widget/text.hpp"
#include "vx/file/path.hpp"
#include "vx/system/camera.hpp"
#include "zarv/animator.hpp"
#include "zarv/lua.hpp"
#include "zarv/mesh.hpp"

namespace {

// Calls a stored function without arguments; its one result is dropped.
void callBack(const LuaValue& f) {
    f.call(1, [](Lua&) {}, [](Lua&, int) {});
}

}  // namespace

// Runs when the queued renderer is drawn in its layer's pass, not inside execute.
void LuaAnimator::Renderer::draw() const { callBack(callback); }

LuaAnimator::LuaAnimator(lua_State* L, bool alpha)
    : renderer(std::make_shared<Renderer>(L, alpha ? VxGLL_SCREEN_ALPHA : VxGLL_SCREEN)) {}

// On UPDATE the script gets the time step and a true result ends the node; RENDER only queues the
// renderer, so the draw call comes later.
Animator::ExecuteResult LuaAnimator::execute(const Event& event) {
    switch (event.type) {
    case Event::UPDATE: {
        bool done = false;
        renderer->callback.call(
            1, [&](Lua& lua) { lua.push(event.update.td); },
            [&](Lua& lua, int first) { done = lua.toBoolean(first); });
        return done ? DONE : CONTINUE;
    }
    case Event::RENDER: mesh::show(renderer); return CONTINUE;
    default: return CONTINUE;
    }
}

Animator::ExecuteResult CallbackTimer::execute(const Event& event) {
    if (event.type == Event::ENTER) {
        // ENTER restarts the count, so a timer entered again waits its full life anew.
        time = 0.0;
    } else if (event.type == Event::UPDATE) {
        time += event.update.td;
        // Fires in the first update whose summed steps reach life: life 30 with steps of 1 fires
        // on the 30th update, and life 0 fires on the first.
        if (time >= life) {
            callBack(callback);
            return DONE;
        }
    }
    return CONTINUE;
}

HandleNameViewer::HandleNameViewer(std::shared_ptr<Widget> w)
    : widget(std::move(w)),
      transform(std::make_shared<NoRotationTransform>(widget)),
      layer(std::make_shared<MeshLayer>(transform, VxGLL_SCREEN)) {}

Animator::ExecuteResult HandleNameViewer::execute(const Event& event) {
    // Without a parent the widget keeps its last place.
    if (event.type == Event::UPDATE && parent) {
        Vector3d p = parent->getPosition();
        // The point one unit above the parent is projected to the screen and becomes the
        // transform's location.
        p.z += 1.0;
        transform->location = VxCamera().toScreenPosition(p);
    } else if (event.type == Event::RENDER) {
        mesh::show(layer);
    }
    return CONTINUE;
}

namespace {

int fileExists(lua_State* L) {
    const char* path = Lua(L)[1];
    lua_pushboolean(L, VxPath_exists(path));
    return 1;
}

int removeFile(lua_State* L) {
    const char* path = Lua(L)[1];
    VxPath_remove(path);
    return 0;
}

int createLuaAnimator(lua_State* L) {
    // The function is the last argument; alone it is the flag as well.
    const bool alpha = lua_toboolean(L, 1) != 0;
    Lua(L).push(std::shared_ptr<NodeAnimator>(std::make_shared<LuaAnimator>(L, alpha)));
    return 1;
}

int drawBitmap(lua_State* L) {
    Lua lua(L);
    auto* widget = dynamic_cast<FontWidget*>(lua.getw(1).get());
    // luaL_argerror raises a Lua error, so a widget that is not a FontWidget never reaches the
    // draw below.
    if (!widget) luaL_argerror(L, 1, "text, icon or screen texture widget expected");
    // x, y, z, angle (degrees), sx, sy, sz
    double v[7];
    for (int i = 0; i < 7; ++i) v[i] = lua[i + 2];
    const double color = lua[9];
    GLMatrixStack matrix;
    // GL applies these to the widget in reverse: scaled first, then rotated about z, then moved;
    // GLMatrixStack restores the matrix on return.
    glTranslated(v[0], v[1], v[2]);
    glRotated(v[3], 0.0, 0.0, 1.0);
    glScaled(v[4], v[5], v[6]);
    // The colour stays in the widget for later draws.
    widget->color = libcommands::double2Color(color);
    widget->draw();
    return 0;
}

int createCallbackTimer(lua_State* L) {
    const double life = Lua(L)[1];
    Lua(L).push(std::shared_ptr<NodeAnimator>(std::make_shared<CallbackTimer>(L, life)));
    return 1;
}

int showHandleName(lua_State* L) {
    Lua lua(L);
    // Argument 1 is the node and argument 2 the widget; the viewer becomes the node's child, so
    // the node is the parent it follows.
    auto viewer = std::make_shared<HandleNameViewer>(lua.getw(2));
    lua.geta(1)->addChild(viewer, 0.0);
    return 0;
}

}  // namespace

namespace libwidget {

extern const luaL_Reg utilities[] = {
    ZARV_LUA_FUNCTION(fileExists),
    ZARV_LUA_FUNCTION(removeFile),
    ZARV_LUA_FUNCTION(createLuaAnimator),
    ZARV_LUA_FUNCTION(drawBitmap),
    ZARV_LUA_FUNCTION(createCallbackTimer),
    ZARV_LUA_FUNCTION(showHandleName),
    {nullptr, nullptr},
};

}  // namespace libwidget
