// Players' input devices: which device each player uses, and the node that
// updates a device and shows its cursor.
#pragma once

#include <memory>

#include "vx/math/vector.hpp"
#include "zarv/animator.hpp"
#include "zarv/cursor.hpp"
#include "zarv/input.hpp"
#include "zarv/lua.hpp"

namespace libwidget {
// The device of each player 0..3: -1 the mouse and keyboard, j >= 0
// joystick j. All start as joystick 0 and keep their values for the whole
// run, across scenes and restarts; only device detection writes them.
extern int devices[4];
}  // namespace libwidget

// The device of player 0..3: the mouse and keyboard, or the joystick the
// player was given (the mouse and keyboard when that joystick is not
// connected). Another player: std::out_of_range.
std::shared_ptr<Input> getInputPtr(int player);
// The player 0..3 of argument i (Lua's argument error otherwise).
int playerArg(lua_State* L, int i);

// Updates one device around the position of what it controls and shows its
// cursor: in the world while acting, on the screen in menus (where a
// joystick shows none).
class InputUpdater : public NodeAnimator {
public:
    explicit InputUpdater(std::shared_ptr<Input> input);
    ExecuteResult execute(const Event& event) override;
    void setPosition(const Vector3d& p) override { ownerPosition = p; }
    const Input& getInput() const override { return *input; }

    Vector3d ownerPosition{0.0, 0.0, 0.0};
    std::shared_ptr<Input> input;
    std::shared_ptr<Cursor> cursor;
};

// The input a listener reads, given as a node. A plain input node (made
// by getMouse or getInputOf) is only a handle on its device, so the device
// itself is held: a node the script made inline and did not keep still
// answers, and nothing is kept in a cycle when the listener runs on or
// below that node. Any other node is read while it lives but never held:
// it may own the listener.
class InputNodeHold {
public:
    explicit InputNodeHold(const std::shared_ptr<NodeAnimator>& node);
    // The input, held while the caller uses it; null once its node is gone.
    std::shared_ptr<const Input> look() const;

private:
    std::shared_ptr<const Input> device;
    std::weak_ptr<NodeAnimator> node;
};
