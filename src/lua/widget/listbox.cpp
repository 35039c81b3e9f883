// List boxes: the listener that moves the focus over a page box, its cursor,
// and the Lua functions that make and steer it.
#include "lua/widget/listbox.hpp"

#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "vx/system/gameloop.hpp"
#include "zarv/lua_args.hpp"

using grid::PHI;

namespace {

// One bracket: bars 0.015625 thick, the outer corner at (-0.015625,
// -0.015625), one arm up to y = 0.03125, the other right to x = 0.03125.
const Vector3 BRACKET[6] = {
    Vector3(0.0f, 0.03125f, 0.0f),  Vector3(-0.015625f, 0.03125f, 0.0f), Vector3(0.0f, 0.0f, 0.0f),
    Vector3(-0.015625f, -0.015625f, 0.0f), Vector3(0.03125f, 0.0f, 0.0f), Vector3(0.03125f, -0.015625f, 0.0f),
};

const double STICK = 0.7071067811865476;

}  // namespace

// ---- cursor -------------------------------------------------------------------

ListBoxCursorWidget::ListBoxCursorWidget()
    : dl(std::make_shared<VxDisplayListInstance>(VxMaterial(), VxPrimitive(BRACKET, 6))) {}

void ListBoxCursorWidget::draw() const {
    GLMatrixStack matrix;
    color.apply();
    myTranslate(-width * 0.5, -height * 0.5);
    dl->call();
    // Up the left side, right along the top, down the right side: each
    // step turns the bracket a quarter clockwise.
    for (double d : {height, width, height}) {
        myTranslate(0.0, d);
        glRotated(-90.0, 0.0, 0.0, 1.0);
        dl->call();
    }
}

// ---- stick --------------------------------------------------

void ListBoxButtonListener::AxisState::update(const Vector3d& a) {
    previous = current;
    if (a.x < -STICK)
        current = 1u << LEFT;
    else if (a.x > STICK)
        current = 1u << RIGHT;
    else if (a.y < -STICK)
        current = 1u << DOWN;
    else if (a.y > STICK)
        current = 1u << UP;
    else
        current = 0;
}

// ---- listener -----------------------------------------------------------------

ListBoxButtonListener::ListBoxButtonListener(lua_State* L, std::shared_ptr<WidgetRenderer> r,
                                             std::shared_ptr<PageBoxWidget> p,
                                             const std::shared_ptr<NodeAnimator>& node)
    : renderer(std::move(r)),
      page(std::move(p)),
      inputNode(node),
      callback(L),
      cursorWidget(std::make_shared<ListBoxCursorWidget>()),
      cursorTransform(std::make_shared<NoRotationTransform>(cursorWidget)),
      focus(node->getInput().isJoystick() && page->rows > 0 ? 0 : -1) {}

double ListBoxButtonListener::cursorPulse(uint32_t ticks) {
    return (std::sin((ticks & 0x3FFu) * 0.00614192112138767) + 1.0) * 0.015625;
}

Animator::ExecuteResult ListBoxButtonListener::executeCommand(NodeAnimator& node, const Event& event) {
    const std::shared_ptr<const Input> reader = inputNode.look();
    switch (event.type) {
    case Event::ENTER:
        if (isValidFocus()) setCursor(renderer->getWorldPositionOf(page.get()));
        previousButtonState.initialize();
        axisState.initialize();
        callFocusEventHandler(node);
        return CONTINUE;
    case Event::UPDATE:
        if (!reader) return CONTINUE;
        return update(node, *reader);
    case Event::RENDER:
        if (isValidFocus()) mesh::show(cursorTransform);
        return CONTINUE;
    default: return CONTINUE;
    }
}

Animator::ExecuteResult ListBoxButtonListener::update(NodeAnimator& node, const Input& input) {
    // CANCEL first: when both go down together, OK is not even looked at.
    if (previousButtonState.isPushed(ButtonState::CANCEL, input.getButton(Input::BUTTONS_GUI_CANCEL))) {
        seCancel.play();
        doCallback(-1);
        return DONE;
    }
    // The focus follows a pointer before OK is read, so a click in the
    // frame the pointer reaches a row (a quick flick, a tap on a touch
    // screen) chooses that row, not the one focused before. The stick
    // moves the focus only in frames without OK.
    const bool pointer = !input.isJoystick();
    if (pointer) moveFocus(node, input);
    if (previousButtonState.isPushed(ButtonState::OK, input.getButton(Input::BUTTONS_GUI_OK))) {
        seClick.play();
        if (page->hasPageBar() && focus < -1) {
            turnPage(focus == -2 ? 1 : -1);
            return CONTINUE;
        }
        return doCallback(isValidFocus() ? focus : -1) ? CONTINUE : DONE;
    }
    if (!pointer) moveFocus(node, input);
    return CONTINUE;
}

void ListBoxButtonListener::moveFocus(NodeAnimator& node, const Input& input) {
    const int old = focus;
    const Vector3d a = input.getAxis(Input::AXES_GUI);
    const Vector3d rows = renderer->getWorldPositionOf(page.get());
    if (!input.isJoystick()) {
        const double dx = a.x - rows.x, dy = a.y - rows.y;
        if (page->hasPageBar() && dy >= 0.5 * page->height)
            focus = dx < 0.0 ? -3 : -2;
        else
            focus = pickRow(dx, dy);
    } else {
        axisState.update(a);
        const int64_t f = focus, view = int64_t(page->viewCount);
        if (axisState.isPushed(AxisState::LEFT)) {
            turnPage(-1);
            setJoystickFocus(f - view);
        } else if (axisState.isPushed(AxisState::RIGHT)) {
            turnPage(1);
            setJoystickFocus(f + view);
        } else if (axisState.isPushed(AxisState::DOWN)) {
            setJoystickFocus(f + 1);
        } else if (axisState.isPushed(AxisState::UP)) {
            setJoystickFocus(f - 1);
        }
    }
    if (focus >= 0) setCursor(rows);
    if (focus != old) {
        seFocus.play();
        callFocusEventHandler(node);
    }
    page->page.setFocus(focus == -2 ? 1 : focus == -3 ? -1 : 0);
}

int ListBoxButtonListener::pickRow(double dx, double dy) const {
    // Only a pointer over a visible row picks it: beside the rows, above
    // the first or below the last it points at none, so a click there
    // chooses nothing. Worked out in double: rows of height 0 or a pointer
    // far away give infinities or NaN here, which fail the tests.
    if (!(std::fabs(dx) <= 0.5 * page->width)) return -1;
    const double q = std::floor(page->getRowIndexAt(Vector3d(0.0, dy, 0.0)));
    if (!(q >= double(page->viewOffset) && q < double(page->visibleEnd()))) return -1;
    return int(q);
}

void ListBoxButtonListener::setJoystickFocus(int64_t f) {
    const int64_t first = int64_t(page->viewOffset), end = int64_t(page->visibleEnd());
    focus = int(f < first ? end - 1 : f >= end ? first : f);
}

void ListBoxButtonListener::setCursor(const Vector3d& rows) {
    const double rh = page->rowHeight;
    const double p = cursorPulse(VxGameLoop().getTicks());
    cursorWidget->color = VxColor(255, 0, 0, 255);
    cursorWidget->width = page->width + p;
    cursorWidget->height = rh + p;
    cursorTransform->location =
        Vector3d(rows.x, rows.y + (page->height - rh) * 0.5 - (double(focus) - double(page->viewOffset)) * rh * PHI, 0.5);
}

bool ListBoxButtonListener::doCallback(int i) {
    bool keep = false;
    callback.call(1, [&](Lua& lua) { lua.push(i); }, [&](Lua& lua, int first) { keep = lua.toBoolean(first); });
    return keep;
}

void ListBoxButtonListener::callFocusEventHandler(NodeAnimator& node) {
    if (!onFocus) return;
    // The handler may install another one; this one lives until it returns.
    const std::shared_ptr<LuaValue> handler = onFocus;
    const std::shared_ptr<NodeAnimator> self = node.getSharedPtr();
    const int f = focus;
    handler->call(
        1,
        [&](Lua& lua) {
            lua.push(self);
            lua.push(f);
        },
        [](Lua&, int) {});
}

void ListBoxButtonListener::setFocus(double index) {
    const double rows = double(page->rows);
    if (index >= rows)
        focus = int(rows) - 1;
    else
        focus = index < double(INT_MIN) ? INT_MIN : int(index);
    if (focus < 0 || page->viewCount == 0) return;
    int n = int(size_t(focus) / page->viewCount + 1);
    if (n > page->page.d) n -= page->page.d;
    page->page.n = n;
    page->viewOffset = size_t(n - 1) * page->viewCount;
}

void ListBoxButtonListener::setFocusEventHandler(lua_State* L) { onFocus = std::make_shared<LuaValue>(L); }

// ---- Lua ----------------------------------------------------------------------

namespace {

ListBoxButtonListener& listener(lua_State* L) {
    auto* l = dynamic_cast<ListBoxButtonListener*>(Lua(L).getc(1).get());
    if (!l) luaL_argerror(L, 1, "list box listener expected");
    return *l;
}

int listenListBoxButton(lua_State* L) {
    Lua lua(L);
    auto renderer = std::dynamic_pointer_cast<WidgetRenderer>(lua.getc(1));
    if (!renderer) luaL_argerror(L, 1, "widget renderer expected");
    auto page = std::dynamic_pointer_cast<PageBoxWidget>(lua.getw(2));
    if (!page) luaL_argerror(L, 2, "page box expected");
    const std::shared_ptr<NodeAnimator>& node = lua.geta(3);
    luaargs::part(L, 3, "node with an input", [&]() -> const Input& { return node->getInput(); });
    push(lua, new ListBoxButtonListener(L, renderer, page, node));
    return 1;
}

int setListBoxFocus(lua_State* L) {
    ListBoxButtonListener& l = listener(L);
    const double index = luaargs::roundHalfEven(luaargs::number(L, 2));
    if (std::isnan(index)) luaL_argerror(L, 2, "integer expected");
    l.setFocus(index);
    return 0;
}

int setListBoxFocusEventHandler(lua_State* L) {
    listener(L).setFocusEventHandler(L);
    return 0;
}

}  // namespace

namespace libwidget {

extern const luaL_Reg listBoxes[] = {
    ZARV_LUA_FUNCTION(listenListBoxButton),
    ZARV_LUA_FUNCTION(setListBoxFocus),
    ZARV_LUA_FUNCTION(setListBoxFocusEventHandler),
    {nullptr, nullptr},
};

}  // namespace libwidget
