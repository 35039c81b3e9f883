// The widget base, its decorators and renderers, and the screen queries.
#include "lua/widget/widget.hpp"

#include <GL/gl.h>

#include <cmath>

#include "vx/system/screen.hpp"
#include "zarv/lua_args.hpp"

// A leaf holds no other widget, so any w sits at its own centre.
Vector3d Widget::getWorldPositionOf(const Widget*) const { return Vector3d(); }

GLMatrixStack::GLMatrixStack() { glPushMatrix(); }
GLMatrixStack::~GLMatrixStack() { glPopMatrix(); }

Vector3d clampWidgetPosition(const Vector3d& location, double aspect, double width, double height) {
    // Each centre moves only as far as keeps the widget on screen: x = 1, aspect 4 / 3 and width
    // 0.5 give 13 / 12, putting the right edge at 4 / 3.
    return Vector3d(location.x * (2.0 * aspect - width) / 2.0, location.y * (2.0 - height) / 2.0, location.z);
}

void myTranslate(double x, double y) {
    // h is pixels per screen unit, and floor sends negative steps further left: on 480 pixels
    // 0.1021 becomes 24 pixels and -0.1021 becomes -25.
    const double h = VxScreen().getHeight() / 2.0;
    glTranslated(std::floor(x * h) / h, std::floor(y * h) / h, 0.0);
}

void WidgetTransform::draw() const {
    GLMatrixStack matrix;
    const Vector3d d = clampWidgetPosition(location, VxScreen().getAspect(), child->getWidth(), child->getHeight());
    myTranslate(d.x, d.y);
    child->draw();
}

Vector3d WidgetTransform::getWorldPositionOf(const Widget* w) const {
    return clampWidgetPosition(location, VxScreen().getAspect(), child->getWidth(), child->getHeight()) +
           child->getWorldPositionOf(w);
}

void SlideWidgetTransform::draw() const {
    GLMatrixStack matrix;
    const double dy = location.y * (2.0 - child->getHeight()) / 2.0;
    // At x = 1 the centre lies half the widget's width past the right edge, so its left edge just
    // meets that edge.
    const double dx = x * (VxScreen().getAspect() + child->getWidth() / 2.0);
    myTranslate(dx, dy);
    child->draw();
}

double SlideWidgetRenderer::slideAt(double t, double T, double f) {
    // With T = 100 and f = 10: t = 5 gives 0.5, t = 50 gives 0, t = 95 gives -0.5. The negated
    // test also returns 0 for NaN, and when T < 2f the slide out is checked first.
    if (!(f > 0.0)) return 0.0;
    if (t + f > T) return (T - (t + f)) / f;
    if (f > t) return (f - t) / f;
    return 0.0;
}

Animator::ExecuteResult SlideWidgetRenderer::executeCommand(NodeAnimator& node, const Event& event) {
    switch (event.type) {
    // x = 1 on entry keeps the widget off screen until the first update sets it.
    case Event::ENTER: transform->setX(1.0); break;
    case Event::UPDATE: {
        // The timer's current item gives the elapsed time and, by its index, the animation whose
        // length is T.
        const Timer::Item& current = node.getTimer().getCurrent();
        transform->setX(slideAt(current.time, node.getAnimationTimeOf(current.index), fadeTime));
        break;
    }
    case Event::RENDER: mesh::show(transform); break;
    default: break;
    }
    return CONTINUE;
}

void push(Lua& lua, Widget* widget) {
    // The shared pointer deletes the widget if its own allocation fails.
    std::shared_ptr<Widget> p(widget);
    lua.push(p);
}

namespace {

int getScreenHeight(lua_State* L) {
    lua_pushinteger(L, VxScreen().getHeight());
    return 1;
}

int getScreenAspect(lua_State* L) {
    lua_pushnumber(L, VxScreen().getAspect());
    return 1;
}

int createWidgetRenderer(lua_State* L) {
    Lua lua(L);
    push(lua, new WidgetRenderer(lua.getw(1)));
    return 1;
}

int createSlideWidgetRenderer(lua_State* L) {
    Lua lua(L);
    std::shared_ptr<Widget>& widget = lua.getw(1);
    const double fadeTime = luaargs::finiteNumber(L, 2);
    push(lua, new SlideWidgetRenderer(widget, fadeTime));
    return 1;
}

}  // namespace

namespace libwidget {

extern const luaL_Reg renderers[] = {
    ZARV_LUA_FUNCTION(getScreenHeight),
    ZARV_LUA_FUNCTION(getScreenAspect),
    ZARV_LUA_FUNCTION(createWidgetRenderer),
    ZARV_LUA_FUNCTION(createSlideWidgetRenderer),
    {nullptr, nullptr},
};

}  // namespace libwidget
