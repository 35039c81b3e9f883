// Input attachment: a character reads the controller of another node, and
// the restore of a controller's action state after the menus.
#include "lua/commands/input.hpp"

#include <stdexcept>

#include "lua/commands/commands.hpp"
#include "zarv/input.hpp"

namespace libcommands {

InputStateRestore::InputStateRestore(std::shared_ptr<NodeAnimator> o) : owner(std::move(o)) {}

InputStateRestore::~InputStateRestore() = default;

Animator::ExecuteResult InputStateRestore::execute(const Event& event) {
    if (event.type == Event::UPDATE) {
        const Input& input = owner->getInput();
        if (hasNoWidgets() && !input.getButton(Input::BUTTONS_GUI_OK) &&
            !input.getButton(Input::BUTTONS_GUI_CANCEL))
            return DONE;
    } else if (event.type == Event::LEAVE) {
        owner->getMutableInput().setState(Input::STATES_ACTION);
    }
    return CONTINUE;
}

namespace {

// Answers the character's INPUT role with the controller node's input;
// puts a controller node that is in no tree below the character.
class InputAttacher : public Command {
public:
    explicit InputAttacher(std::shared_ptr<NodeAnimator> node) : input(std::move(node)) {}

    // An attacher that was refused has no controller: the default answer.
    const Input& getInput() const override { return input ? input->getInput() : Command::getInput(); }

    // A refused attacher lets go of its controller, which may hold the
    // character (and so the attacher) in turn.
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            if (!input || readsItself(node)) {
                input.reset();
                throw std::out_of_range("attachInput: the controller node reads its input from the character");
            }
            if (!input->parent) node.addChild(input, 0.0);
        }
        return CONTINUE;
    }

    const Command* find(Type type) const override { return type == INPUT ? this : nullptr; }

private:
    // Whether asking the controller node for its input comes back to
    // `owner` (the node itself, or a chain of attachers leading to it),
    // which would never end.
    bool readsItself(const NodeAnimator& owner) const {
        const NodeAnimator* n = input.get();
        for (int hops = 0; hops < 64 && n; ++hops) {
            if (n == &owner) return true;
            const auto* next = dynamic_cast<const InputAttacher*>(n->find(INPUT));
            n = next ? next->input.get() : nullptr;
        }
        return n != nullptr;
    }

    std::shared_ptr<NodeAnimator> input;
};

int attachInput(lua_State* L) { return newCommand(L, new InputAttacher(nodeArg(L, 1))); }

}  // namespace

extern const luaL_Reg input[] = {
    ZARV_LUA_FUNCTION(attachInput),
    {nullptr, nullptr},
};

}  // namespace libcommands
