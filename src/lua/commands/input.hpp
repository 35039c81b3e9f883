// Handing a controller back to the game once the menus are closed.
#pragma once

#include <memory>

#include "zarv/animator.hpp"

namespace libcommands {

// Added under the scene's root while the controller of `owner` is in a
// menu state: ends at the first update at which no window is open and
// neither menu button is held, and on leaving the tree puts the controller
// back into its action state. It keeps the owner alive and asks it for its
// controller each time, so it never reads a controller that is gone.
class InputStateRestore : public NodeAnimator {
public:
    explicit InputStateRestore(std::shared_ptr<NodeAnimator> owner);
    ~InputStateRestore() override;

    ExecuteResult execute(const Event& event) override;

private:
    std::shared_ptr<NodeAnimator> owner;
};

}  // namespace libcommands
