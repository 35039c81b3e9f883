// Players' input devices: which device each player uses, and the node that
// updates a device and shows its cursor.
#pragma once

#include <memory>

#include "vx/math/vector.hpp"
#include "zarv/animator.hpp"
#include "zarv/cursor.hpp"
#include "zarv/input.hpp"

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

// The node whose input a listener reads, kept alive as long as the listener
// (a node the script made inline and did not keep still answers). The one
// exception is a listener that runs on that node or below it: the node then
// owns the listener, so it outlives it anyway, and a strong hold would be a
// cycle. Each look decides it again from the running node's parent chain.
class InputNodeHold {
public:
    explicit InputNodeHold(const std::shared_ptr<NodeAnimator>& node) : weak(node), strong(node) {}
    // The node, or null once it is gone; `runner` runs the listener.
    std::shared_ptr<NodeAnimator> look(const NodeAnimator& runner);

private:
    std::weak_ptr<NodeAnimator> weak;
    std::shared_ptr<NodeAnimator> strong;
};
