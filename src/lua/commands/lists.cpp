// Command lists and node lists.
#include "lua/commands/lists.hpp"

#include <string>
#include <unordered_set>

#include "lua/commands/commands.hpp"
#include "vx/audio/mixer.hpp"
#include "vx/audio/sound_buffer.hpp"

namespace libcommands {

// ---- holding ----------------------------------------------------------------

CommandHolder::~CommandHolder() = default;

// Depth first with its own stack, each holder once: a deep or widely
// shared arrangement costs its size, never the call stack.
bool holds(const Command& from, const Command& c) {
    // Starting at from itself makes holds(x, x) true, so adding a list to itself is refused by the
    // same test.
    std::vector<const Command*> todo{&from};
    // Records holders when first expanded, so a holder reachable by two routes has its items
    // pushed only once.
    std::unordered_set<const Command*> seen;
    while (!todo.empty()) {
        const Command* x = todo.back();
        todo.pop_back();
        if (x == &c) return true;
        const auto* holder = dynamic_cast<const CommandHolder*>(x);
        // Null slots from appendHeld fail both tests and are dropped; plain commands end their
        // branch.
        if (holder && seen.insert(x).second) holder->appendHeld(todo);
    }
    return false;
}

void refuseSelfHolding(lua_State* L, int i, const Command& into, const char* what) {
    // Asks whether the candidate holds into, the reverse of the containment about to be made;
    // luaL_argerror raises a Lua error and does not return.
    if (holds(*commandArg(L, i), into)) luaL_argerror(L, i, (std::string(what) + " can't contain itself").c_str());
}

// ---- CommandList ----------------------------------------------------------

Animator::ExecuteResult CommandList::executeCommand(NodeAnimator& node, const Event& event) {
    // By index, each item held: a command may append to this list.
    for (size_t i = 0; i < items.size(); ++i) {
        const std::shared_ptr<Command> c = items[i];
        // The bound is reread each pass, so commands appended during the walk run in this same
        // call; answers other than DONE move on.
        if (c->run(node, event) == DONE) return DONE;
    }
    return CONTINUE;
}

const Command* CommandList::find(Type type) const {
    for (const std::shared_ptr<Command>& c : items) {
        // Items answer in list order, each possibly descending further; an empty list answers
        // nullptr.
        if (const Command* found = c->find(type)) return found;
    }
    return nullptr;
}

void CommandList::appendHeld(std::vector<const Command*>& out) const {
    for (const std::shared_ptr<Command>& item : items) out.push_back(item.get());
}

bool CommandList::add(const std::shared_ptr<Command>& c) {
    // Example: A holds B; B.add(A) calls holds(A, B), which reaches B among A's items, so false is
    // returned and B is unchanged.
    if (holds(*c, *this)) return false;
    items.push_back(c);
    return true;
}

// ---- NodeAnimatorList -----------------------------------------------------

NodeAnimatorList::NodeAnimatorList(std::vector<std::shared_ptr<NodeAnimator>> nodes,
                                   std::shared_ptr<VxSoundBuffer> s)
    : items(std::move(nodes)), sound(std::move(s)) {}

NodeAnimatorList::~NodeAnimatorList() = default;

Animator::ExecuteResult NodeAnimatorList::execute(const Event& event) {
    switch (event.type) {
        case Event::ENTER:
            if (sound) VxMixer().playSound(sound.get(), sound.get(), position);
            for (size_t i = 0; i < items.size(); ++i) {
                const std::shared_ptr<NodeAnimator> item = items[i];
                // Every item is placed, even one already in a tree; only parentless ones are then
                // handed to the list's parent.
                item->setPosition(position);
                item->setAngle(angle);
                // A list without a parent has nowhere to put its items.
                if (!item->parent && parent) parent->addChild(item, event.update.td);
            }
            return CONTINUE;
        case Event::UPDATE:
            for (const std::shared_ptr<NodeAnimator>& item : items) {
                // Any item still in a tree keeps the list running; an empty list, or one whose
                // items never got a parent, is DONE at its first UPDATE.
                if (item->parent) return CONTINUE;
            }
            return DONE;
        default: return CONTINUE;
    }
}

void NodeAnimatorList::setPosition(const Vector3d& p) {
    position = p;
    // Stored for the next ENTER and its sound; the items move at once too.
    for (size_t i = 0; i < items.size(); ++i) items[i]->setPosition(p);
}

Animator& NodeAnimatorList::setAngle(const Angle& a) {
    for (size_t i = 0; i < items.size(); ++i) items[i]->setAngle(a);
    angle = a;
    return *this;
}

namespace {

int createCommandList(lua_State* L) { return newCommand(L, new CommandList()); }

int addToCommandList(lua_State* L) {
    CommandList& list = commandAs<CommandList>(L, 1, "command list");
    CommandPtr& c = commandArg(L, 2);
    if (!list.add(c)) luaL_argerror(L, 2, "a command list can't contain itself");
    return returnFirst(L);
}

}  // namespace

// Null-terminated, as luaL_Reg arrays must be.
extern const luaL_Reg lists[] = {
    ZARV_LUA_FUNCTION(createCommandList),
    ZARV_LUA_FUNCTION(addToCommandList),
    {nullptr, nullptr},
};

}  // namespace libcommands
