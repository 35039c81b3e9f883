// List boxes: a page box shown by a widget renderer, driven by one player's
// mouse or joystick, with a pulsing corner-bracket cursor on the focused row.
#pragma once

#include <cstdint>
#include <memory>

#include "lua/widget/buttons.hpp"
#include "lua/widget/grid.hpp"
#include "lua/widget/inputs.hpp"
#include "lua/widget/sounds.hpp"
#include "lua/widget/widget.hpp"
#include "vx/video/color.hpp"
#include "vx/model/displaylist.hpp"
#include "zarv/input.hpp"
#include "zarv/lua.hpp"
#include "zarv/mesh.hpp"

// Four L-shaped brackets at the corners of a width x height rectangle
// centred on the origin, corners pointing outward.
class ListBoxCursorWidget : public Widget {
public:
    ListBoxCursorWidget();
    void draw() const override;

    VxDisplayList dl;
    VxColor color{255, 255, 255, 255};
    double width = 0.0, height = 0.0;
};

// Reads one player's input each update: with a mouse the row under the
// pointer (or a page arrow above the rows) gets the focus, with a joystick
// the GUI stick steps row by row and page by page. OK confirms the focused
// row (or turns the page on an arrow), CANCEL leaves; both call back.
//
// focus: the row in the whole table, -1 none, -2 the next-page arrow, -3
// the previous-page arrow. Buttons and stick act only when they go down,
// and count as held at ENTER. The focus follows a pointer before OK is
// read, the stick after.
class ListBoxButtonListener : public Command {
public:
    // Buttons and stick directions as seen at the last update.
    // Only OK and CANCEL are used.
    struct ButtonState : PushedButtons<4> {
        enum Names { OK = 0, CANCEL = 1, UP = 2, DOWN = 3, TOTAL = 4 };
        ButtonState() { initialize(); }
    };
    struct AxisState {
        enum Positions { LEFT = 0, RIGHT = 1, DOWN = 2, UP = 3 };
        void initialize() { previous = current = 0x0F; }
        // One direction of the stick, or none, past 1/sqrt(2).
        void update(const Vector3d& axis);
        bool isPushed(Positions p) const { return (current & (1u << p)) && !(previous & (1u << p)); }
        uint8_t previous = 0, current = 0;
    };

    // The input is the one `inputNode` answers, read at each update (see
    // InputNodeHold for how long).
    ListBoxButtonListener(lua_State* L, std::shared_ptr<WidgetRenderer> renderer, std::shared_ptr<PageBoxWidget> page,
                          const std::shared_ptr<NodeAnimator>& inputNode);

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override;

    // Focus `index` (rows - 1 beyond the last row) and turn to its page; a
    // negative index is kept and leaves the page alone.
    void setFocus(double index);
    void setFocusEventHandler(lua_State* L);
    int getFocus() const { return focus; }

    // The cursor's growth at a tick count in milliseconds: 0.015625 at 0,
    // between 0 and 0.03125, every 1023 ms.
    static double cursorPulse(uint32_t ticks);

    std::shared_ptr<WidgetRenderer> renderer;
    std::shared_ptr<PageBoxWidget> page;
    InputNodeHold inputNode;
    LuaValue callback;
    // Shared, so a handler that replaces itself stays alive until it returns.
    std::shared_ptr<LuaValue> onFocus;
    std::shared_ptr<ListBoxCursorWidget> cursorWidget;
    std::shared_ptr<NoRotationTransform> cursorTransform;
    int focus;
    ButtonState previousButtonState;
    AxisState axisState;
    FocusSE seFocus;
    ClickSE seClick;
    CancelSE seCancel;

private:
    ExecuteResult update(NodeAnimator& node, const Input& input);
    // The pointer or the stick moves the focus: cursor, sound, handler and
    // page arrows follow.
    void moveFocus(NodeAnimator& node, const Input& input);
    // The row under the pointer at (dx, dy) from the rows' centre, or -1.
    int pickRow(double dx, double dy) const;
    void setJoystickFocus(int64_t f);
    void turnPage(int delta) { page->addPage(delta); }
    bool isValidFocus() const { return focus >= 0 && focus < int64_t(page->rows); }
    // Grows the cursor to the focused row and puts it there.
    void setCursor(const Vector3d& rows);
    // Calls the callback with i; whether it asks to keep the list.
    bool doCallback(int i);
    void callFocusEventHandler(NodeAnimator& node);
};
