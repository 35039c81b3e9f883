// Menu listeners (error messages, lines of dialogue, skipping), the command
// that ends when a menu opens, and the message folder.
#include "lua/widget/menus.hpp"

#include "lua/widget/inputs.hpp"
#include "zarv/lua_args.hpp"

// Returns true when there is no players node, when there are no children, or when every child with
// an ID is in the action state. Any other state means a menu is open.
bool inputStateOfAllPlayerIsAction(NodeAnimator& node) {
    const std::shared_ptr<NodeAnimator>& players = node.root().players();
    if (!players) return true;
    for (size_t i = 0; i < players->children.size(); ++i) {
        const std::shared_ptr<NodeAnimator> player = players->children[i];
        // Nodes without an ID (-1) are no players of their own.
        if (player->getID() < 0) continue;
        if (player->getInput().getState() != Input::STATES_ACTION) return false;
    }
    return true;
}

// ---- error message ------------------------------------------------------------

ErrorMessageButtonListener::ErrorMessageButtonListener(lua_State* L, const std::shared_ptr<NodeAnimator>& node)
    : inputNode(node), callback(L) {
    // A node without an input is refused now, not at the first update.
    node->getInput();
}

// Reacts to any real button, not only OK. While the input node is gone, it keeps waiting and never
// ends.
Animator::ExecuteResult ErrorMessageButtonListener::executeCommand(NodeAnimator&, const Event& event) {
    const std::shared_ptr<const Input> reader = inputNode.look();
    if (event.type != Event::UPDATE || !reader) return CONTINUE;
    const uint32_t current = reader->getRealButtonState();
    // Only the buttons that were up at the last update count; the current state is stored on every
    // update.
    const uint32_t pressed = current & ~previousButtonState;
    previousButtonState = current;
    if (!pressed) return CONTINUE;
    callback.call(1, [](Lua&) {}, [](Lua&, int) {});
    seCancel.play();
    return DONE;
}

// ---- line of dialogue ---------------------------------------------------------

TalkPlayButtonListener::TalkPlayButtonListener(lua_State* L, std::shared_ptr<NodeAnimator> s,
                                               std::shared_ptr<NodeAnimator> r)
    : sender(std::move(s)), receiver(std::move(r)), callback(L) {}

Animator::ExecuteResult TalkPlayButtonListener::executeCommand(NodeAnimator&, const Event& event) {
    switch (event.type) {
    case Event::ENTER:
        // Records the receiver's pending animation, so that a change to it later marks the line as
        // over.
        anim = receiver->getTimer().getNext().index;
        previousButtonState.initialize();
        seTalk.play(receiver->getPosition());
        return CONTINUE;
    case Event::UPDATE: {
        // A sender or receiver that was detached from its parent ends the line unconfirmed.
        if (!sender->parent || !receiver->parent) return finish(false);
        const Input& input = sender->getInput();
        if (previousButtonState.isPushed(ButtonState::CANCEL, input.getButton(Input::BUTTONS_GUI_CANCEL)))
            return finish(false);
        // The receiver has gone on to another animation: the line is over.
        if (receiver->getTimer().getNext().index != anim) return finish(false);
        // OK is checked last: an OK press in the same update as CANCEL, or as an animation change,
        // finishes with false.
        if (previousButtonState.isPushed(ButtonState::OK, input.getButton(Input::BUTTONS_GUI_OK))) return finish(true);
        return CONTINUE;
    }
    default: return CONTINUE;
    }
}

// The callback gets true only when OK confirmed the line.
Animator::ExecuteResult TalkPlayButtonListener::finish(bool confirmed) {
    callback.call(1, [&](Lua& lua) { lua.push(confirmed); }, [](Lua&, int) {});
    // After the callback, whatever state it chose.
    if (confirmed) sender->getMutableInput().setState(Input::STATES_GUI);
    return DONE;
}

// ---- skip ---------------------------------------------------------------------

SkipButtonListener::SkipButtonListener(lua_State* L, std::shared_ptr<Input> in) : input(std::move(in)), callback(L) {}

// Either the attack button or the GUI OK button counts as a skip.
bool SkipButtonListener::pressed() const {
    return input->getButton(Input::BUTTONS_ATTACK) || input->getButton(Input::BUTTONS_GUI_OK);
}

Animator::ExecuteResult SkipButtonListener::execute(const Event& event) {
    switch (event.type) {
    // Stores the state at ENTER, so a button already held then must be released and pressed again.
    case Event::ENTER: previousState = pressed(); return CONTINUE;
    case Event::UPDATE: {
        // This listener updates the input itself at the origin rather than through an input node.
        input->update(Vector3d(0.0, 0.0, 0.0), event.update.td);
        const bool now = pressed();
        if (now && !previousState) {
            callback.call(1, [](Lua&) {}, [](Lua&, int) {});
            return DONE;
        }
        previousState = now;
        return CONTINUE;
    }
    default: return CONTINUE;
    }
}

// ---- menus and messages -------------------------------------------------------

Animator::ExecuteResult TerminatorOnMenu::executeCommand(NodeAnimator& node, const Event& event) {
    // Ends at the first update in which any player has left the action state.
    if (event.type == Event::UPDATE && !inputStateOfAllPlayerIsAction(node)) return DONE;
    return CONTINUE;
}

Animator::ExecuteResult MessageFolder::execute(const Event& event) {
    if (event.type != Event::UPDATE) return CONTINUE;
    // Also reached after the message was shown or dropped, since both paths leave message empty.
    if (!message) return DONE;
    // A menu is open: the message is dropped.
    if (!inputStateOfAllPlayerIsAction(*this)) {
        message.reset();
        return DONE;
    }
    const std::shared_ptr<NodeAnimator> widgets = root().widgets();
    // Waits until the widgets layer is empty, so the message never appears over another widget.
    if (!widgets->hasNoChildren()) return CONTINUE;
    // Moving the message out empties the member, so the folder no longer holds what it has handed
    // over.
    const std::shared_ptr<NodeAnimator> shown = std::move(message);
    widgets->addChild(shown, 0.0);
    return DONE;
}

// ---- Lua ----------------------------------------------------------------------

namespace {

// The node is checked through luaargs::part under "node with an input" before the listener is
// made.
int listenErrorMessageButton(lua_State* L) {
    Lua lua(L);
    const std::shared_ptr<NodeAnimator>& node = lua.geta(1);
    luaargs::part(L, 1, "node with an input", [&]() -> const Input& { return node->getInput(); });
    push(lua, new ErrorMessageButtonListener(L, node));
    return 1;
}

// Neither node is checked here; the sender's input is first read at the listener's first update.
int listenTalkPlayButton(lua_State* L) {
    Lua lua(L);
    const std::shared_ptr<NodeAnimator>& sender = lua.geta(1);
    const std::shared_ptr<NodeAnimator>& receiver = lua.geta(2);
    push(lua, new TalkPlayButtonListener(L, sender, receiver));
    return 1;
}

// Attaches the listener directly to the parent and returns nothing, so the script gets no handle
// to it. The input is the player's device as resolved now.
int listenSkipButton(lua_State* L) {
    Lua lua(L);
    const std::shared_ptr<NodeAnimator> parent = lua.geta(1);
    std::shared_ptr<Input> input = getInputPtr(playerArg(L, 2));
    parent->addChild(std::make_shared<SkipButtonListener>(L, std::move(input)), 0.0);
    return 0;
}

int terminateOnMenu(lua_State* L) {
    Lua lua(L);
    push(lua, new TerminatorOnMenu());
    return 1;
}

int createMessageFolder(lua_State* L) {
    Lua lua(L);
    // Argument 1 goes directly to the MessageFolder constructor.
    lua.push(std::shared_ptr<NodeAnimator>(std::make_shared<MessageFolder>(lua.geta(1))));
    return 1;
}

}  // namespace

namespace libwidget {

// Ends with the null entry, like every topic array that luaopen_libwidget merges.
extern const luaL_Reg menus[] = {
    ZARV_LUA_FUNCTION(listenErrorMessageButton),
    ZARV_LUA_FUNCTION(listenTalkPlayButton),
    ZARV_LUA_FUNCTION(listenSkipButton),
    ZARV_LUA_FUNCTION(terminateOnMenu),
    ZARV_LUA_FUNCTION(createMessageFolder),
    {nullptr, nullptr},
};

}  // namespace libwidget
