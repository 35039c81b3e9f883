/*
 * Runs the game's scenes one after another. A Lua function stored through set is called by create
 * to build a scene's root node, and runScene drives that root through ENTER, per-frame UPDATE and
 * RENDER passes, a shrinking exit and the removal of its children. All handles share one Impl from
 * VxSharedState, so a set made through any handle ends the running scene's frame loop and is
 * picked up by runScenes.
 */
#include "zarv/scene_change.hpp"

#include <cmath>
#include <stdexcept>

#include "vx/core/shared_state.hpp"
#include "vx/system/gameloop.hpp"
#include "vx/system/screen.hpp"
#include "zarv/animator.hpp"
#include "zarv/lua.hpp"
#include "zarv/lua_waiting.hpp"

namespace {

// Example of the exit: at one frame per pass the scales run 15/15, 14/15 down to 1/15, then a last
// frame at 0, which setScreenViewport refuses, so nothing is rendered in it.
void runScene(VxGameLoop& loop, SceneChangeCommand& request, const std::shared_ptr<NodeAnimator>& root) {
    try {
        // The last transition frame left a shrunk viewport; a scene that sets
        // none of its own draws in the whole window.
        SceneChangeCommand::setScreenViewport(0, 0, 1.0);
        Animator::Event enter(Animator::Event::ENTER);
        root->executeEnterR(enter);
        // Clearing after ENTER drops anything queued while entering before the first frame.
        loop.clearRendererList();
        while (!loop.ends() && request.getType() == SceneChangeCommand::NONE) {
            loop.enter();
            Animator::Event e(Animator::Event::UPDATE);
            e.update.td = loop.getFrameSinceLastFrame();
            root->executeR(e);
            // The RENDER pass then queues onto an empty list.
            loop.clearRendererList();
            e.type = Animator::Event::RENDER;
            root->executeR(e);
            loop.leave();
        }
        for (double time = 15.0; !loop.ends() && time > 0.0; time -= loop.getFrameSinceLastFrame())
            SceneChangeCommand::drawScene(loop, *root, time * (1.0 / 15.0));
        SceneChangeCommand::drawScene(loop, *root, 0.0);
    } catch (...) {
        // The tree still leaves; an error while it does must not hide the
        // one that ends the scene.
        try {
            root->removeChildren();
        } catch (...) {
        }
        throw;
    }
    root->removeChildren();
}

}  // namespace

SceneChangeCommand::Impl::~Impl() = default;

SceneChangeCommand::SceneChangeCommand() : impl(VxSharedState<Impl>::acquire()) {}

void SceneChangeCommand::set(Type type, lua_State* L) {
    if (type == CHANGE) {
        if (!lua_isfunction(L, -1)) {
            // The argument index reported is the top, or 1 on an empty stack; luaL_argerror raises
            // a Lua error and does not return.
            const int top = lua_gettop(L);
            const std::string got = top < 1 ? "no value" : Lua::kindOf(L, -1);
            luaL_argerror(L, top < 1 ? 1 : top, lua_pushfstring(L, "function expected, got %s", got.c_str()));
        }
        impl->factory.reset(new LuaValue(L));
    }
    impl->type = type;
}

std::shared_ptr<NodeAnimator> SceneChangeCommand::create() {
    if (impl->type != CHANGE || !impl->factory) return nullptr;
    Lua lua(impl->factory->getState());
    // The stack is cleared first, so the result read at -1 is the scene function's.
    lua.clearStack();
    int f = impl->factory->push();
    {
        // Making a scene may take seconds; what waits on the loop goes on.
        LuaWaitingWork waiting(lua.get());
        lua.call(f, 1);
    }
    // Type and function are reset only after a successful call; a throwing call leaves the request
    // pending with its function.
    impl->type = NONE;
    impl->factory.reset();
    return lua.toShared<NodeAnimator>(-1, "the scene function");
}

SceneChangeCommand::Type SceneChangeCommand::getType() const { return impl->type; }

uint16_t SceneChangeCommand::toViewportSize(double v) {
    // Bounds lie just outside the int32 range, so the cast is defined; for example 320.9 gives
    // 320.
    if (!std::isfinite(v) || v <= -2147483649.0 || v >= 2147483648.0) return 0;
    return uint16_t(int32_t(v));
}

bool SceneChangeCommand::setScreenViewport(uint16_t w, uint16_t h, double scale) {
    VxScreen screen;
    uint16_t sw = screen.getWidth(), sh = screen.getHeight();
    if (w == 0 || w > sw) w = sw;
    if (h == 0 || h > sh) h = sh;
    // Example: a 640x480 screen, w 320, h 0, scale 0.5: h becomes 480, the sizes become 160 and
    // 240, and the viewport starts at (240, 120).
    if (!(scale >= 1.0)) {
        if (scale > 0.0) {
            w = uint16_t(w * scale);
            h = uint16_t(h * scale);
        } else {
            w = h = 0;  // nothing, also for a scale that is no number
        }
    }
    if (w == 0 || h == 0) return false;
    screen.setViewport(uint16_t((sw - w) / 2), uint16_t((sh - h) / 2), w, h);
    return true;
}

void SceneChangeCommand::drawScene(VxGameLoop& loop, NodeAnimator& root, double scale) {
    loop.enter();
    loop.clearRendererList();
    if (setScreenViewport(toViewportSize(root.getWidth()), toViewportSize(root.getHeight()), scale)) {
        Animator::Event render(Animator::Event::RENDER);
        root.executeR(render);
    }
    loop.leave();
}

void SceneChangeCommand::runScenes(VxGameLoop& loop) {
    SceneChangeCommand request;
    while (!loop.ends() && request.getType() == CHANGE) {
        std::shared_ptr<NodeAnimator> root = request.create();
        // An empty root, from a missing function, ends the loop.
        if (!root) break;
        runScene(loop, request, root);
    }
}
