// Command lists (several commands run as one) and node lists (a group of
// prepared nodes released beside the list when it enters); the rule that
// no command runs itself through the commands it holds.
#pragma once

#include <memory>
#include <vector>

#include "lua/commands/effect.hpp"
#include "zarv/animator.hpp"

class VxSoundBuffer;
struct lua_State;

namespace libcommands {

// A command that runs commands it holds (lists, tables, schedules, timers,
// providers). None may hold itself, directly or through others: its run
// would never end.
class CommandHolder {
public:
    virtual ~CommandHolder();
    // Appends the commands held, one level deep (empty slots as null).
    virtual void appendHeld(std::vector<const Command*>& out) const = 0;
};

// Whether `from` is `c` or holds it through any chain of holders.
bool holds(const Command& from, const Command& c);

// Lua's argument error "<what> can't contain itself" when the command at
// argument i is `into` or holds it (so `into` may not take it).
void refuseSelfHolding(lua_State* L, int i, const Command& into, const char* what);

// Runs its commands in order with the same node and event; the first DONE
// ends the walk and is the answer, otherwise CONTINUE (never IGNORED).
// find answers with the first command that answers.
class CommandList : public Command, public CommandHolder {
public:
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override;
    const Command* find(Type type) const override;
    void appendHeld(std::vector<const Command*>& out) const override;

    // Appends c. A list never contains itself, also not through other
    // holders: such an addition is refused and answers false.
    bool add(const std::shared_ptr<Command>& c);

    const std::vector<std::shared_ptr<Command>>& getItems() const { return items; }

private:
    std::vector<std::shared_ptr<Command>> items;
};

// On ENTER plays its sound at its position and adds every item without a
// parent to its own parent (after placing all items at its position and
// angle); answers DONE at the first UPDATE at which no item is in a tree.
// It never runs its items itself: they are its parent's children.
class NodeAnimatorList : public EffectAngle {
public:
    NodeAnimatorList(std::vector<std::shared_ptr<NodeAnimator>> nodes, std::shared_ptr<VxSoundBuffer> s);
    ~NodeAnimatorList() override;

    ExecuteResult execute(const Event& event) override;
    void setPosition(const Vector3d& p) override;
    Animator& setAngle(const Angle& a) override;

    const std::vector<std::shared_ptr<NodeAnimator>>& getItems() const { return items; }

private:
    std::vector<std::shared_ptr<NodeAnimator>> items;
    std::shared_ptr<VxSoundBuffer> sound;
};

}  // namespace libcommands
