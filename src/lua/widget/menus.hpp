// What menus, dialogue and messages are built from: listeners that wait for
// one player's confirmation and call Lua back, a command that ends when a
// menu opens, and a folder that shows a message once no widget runs.
//
// Every listener acts on a button only in the update in which it goes down,
// and counts its buttons as held when it starts.
#pragma once

#include <cstdint>
#include <memory>

#include "lua/widget/buttons.hpp"
#include "lua/widget/inputs.hpp"
#include "lua/widget/sounds.hpp"
#include "zarv/animator.hpp"
#include "zarv/input.hpp"
#include "zarv/lua.hpp"

// Whether no player of the node's scene is in a menu: every player node
// with an ID of 0 or more has its input in STATES_ACTION.
bool inputStateOfAllPlayerIsAction(NodeAnimator& node);

// Closes an error message: any button of the device that goes down calls
// back (then the cancel sound), and the listener ends.
class ErrorMessageButtonListener : public Command {
public:
    // The input is the one `inputNode` answers, read at each update (see
    // InputNodeHold for how long).
    ErrorMessageButtonListener(lua_State* L, const std::shared_ptr<NodeAnimator>& inputNode);
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override;

    InputNodeHold inputNode;
    LuaValue callback;
    uint32_t previousButtonState = ~uint32_t(0);
    CancelSE seCancel;
};

// One line of dialogue that the receiver speaks to the sender: OK calls
// back with true and puts the sender's input into STATES_GUI; CANCEL, the
// receiver going on to another animation, or either leaving its tree calls
// back with false.
class TalkPlayButtonListener : public Command {
public:
    struct ButtonState : PushedButtons<2> {
        enum Names { OK = 0, CANCEL = 1, TOTAL = 2 };
        ButtonState() { initialize(); }
    };

    TalkPlayButtonListener(lua_State* L, std::shared_ptr<NodeAnimator> sender, std::shared_ptr<NodeAnimator> receiver);
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override;

    std::shared_ptr<NodeAnimator> sender, receiver;
    LuaValue callback;
    ButtonState previousButtonState;
    int anim = 0;  // the receiver's animation when the line began
    TalkSE seTalk;

private:
    ExecuteResult finish(bool confirmed);
};

// Skips a scene: the attack or OK button going down calls back once. It
// updates its input itself, so it reads the device even when no other node
// does.
class SkipButtonListener : public NodeAnimator {
public:
    SkipButtonListener(lua_State* L, std::shared_ptr<Input> input);
    ExecuteResult execute(const Event& event) override;

    std::shared_ptr<Input> input;
    LuaValue callback;
    bool previousState = false;

private:
    bool pressed() const;
};

// Ends in the first update in which a player's input has left
// STATES_ACTION.
class TerminatorOnMenu : public Command {
public:
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override;
};

// Hands its message node to the scene's widgets group at the first update
// that finds the group empty; drops it when a menu is open first.
class MessageFolder : public NodeAnimator {
public:
    explicit MessageFolder(std::shared_ptr<NodeAnimator> m) : message(std::move(m)) {}
    ExecuteResult execute(const Event& event) override;

    std::shared_ptr<NodeAnimator> message;
};
