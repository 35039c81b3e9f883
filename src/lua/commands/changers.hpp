// Conditions and animation changers that other topics build on: the yes/no
// and index predicates, the button test, the changer over an index
// predicate with its animation record, and the Lua condition kind.
#pragma once

#include <memory>
#include <vector>

#include "zarv/animator.hpp"
#include "zarv/input.hpp"
#include "zarv/lua.hpp"

namespace libcommands {

// A yes/no test of the node that runs a changer, at an event.
class Condition {
public:
    virtual ~Condition();
    virtual bool operator()(NodeAnimator& node, const Animator::Event& event);
};

// A test that picks an index, or -1 for none.
class MultiCondition {
public:
    virtual ~MultiCondition();
    virtual int operator()(NodeAnimator& node, const Animator::Event& event);
};

// Whether the node's controller reports the button in the wanted state.
class ButtonCondition : public Condition {
public:
    ButtonCondition(Input::Buttons b, bool s) : button(b), state(s) {}
    bool operator()(NodeAnimator& node, const Animator::Event& event) override;

    Input::Buttons button;
    bool state;
};

// At each update, starts the animation that the condition's index picks.
class MultiAnimationChanger : public Command {
public:
    // An animation to start: its index, `time` frames into it.
    struct Animation {
        double time = 0.0;
        int32_t index = 0;
    };

    MultiAnimationChanger(std::shared_ptr<MultiCondition> c, std::vector<Animation> a)
        : condition(std::move(c)), anims(std::move(a)) {}
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override;

private:
    std::shared_ptr<MultiCondition> condition;
    std::vector<Animation> anims;
};

// The Lua condition kind ("std::shared_ptr<{anonymous}::Condition>"): one
// unit owns its userdata layout, and every topic goes through these two.
void pushCondition(lua_State* L, std::shared_ptr<Condition> condition);
// Argument i as a condition (Lua's argument error otherwise).
std::shared_ptr<Condition> conditionArg(lua_State* L, int i);

// Argument i as a button, 0..6 (Lua's argument error otherwise).
Input::Buttons buttonArg(lua_State* L, int i);

}  // namespace libcommands
