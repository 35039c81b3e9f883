// Event providers (a hit or a time mark fires other commands with an ENTER)
// and the hooks that call a stored Lua function.
#include <memory>
#include <vector>

#include "lua/commands/commands.hpp"
#include "lua/commands/lists.hpp"

namespace libcommands {

namespace {

// Fires its handler at every ATTACK and RECEIVE of the node.
class CollisionEventProvider : public Command, public CommandHolder {
public:
    explicit CollisionEventProvider(std::shared_ptr<Command> h) : handler(std::move(h)) {}

    void appendHeld(std::vector<const Command*>& out) const override { out.push_back(handler.get()); }

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ATTACK || event.type == Event::RECEIVE) {
            const std::shared_ptr<Command> h = handler;
            h->run(node, Event(Event::ENTER));
        }
        return CONTINUE;
    }

private:
    std::shared_ptr<Command> handler;
};

// Fires each listener once its mark has come, in the order added; the scan
// stops at the first mark not yet reached. Every ENTER, every wrap or change
// of the node's animation and every added listener start over.
class TimeEventProvider : public Command, public CommandHolder {
public:
    void appendHeld(std::vector<const Command*>& out) const override {
        for (const Item& item : items) out.push_back(item.animator.get());
    }

    void add(double time, const std::shared_ptr<Command>& listener) {
        items.push_back(Item{time, listener});
        it = 0;
    }

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            it = 0;
        } else if (event.type == Event::UPDATE) {
            const Timer::Item& current = node.getTimer().current;
            if (current.event == Timer::LOOP || current.event == Timer::CHANGE) it = 0;
            update(current.time, node);
        }
        return CONTINUE;
    }

protected:
    // Fires the due listeners for time t with an ENTER carrying the
    // overshoot. By index, each listener held: a listener may add others.
    void update(double t, NodeAnimator& node) {
        Event enter(Event::ENTER);
        while (it < items.size() && t >= items[it].time) {
            enter.update.td = t - items[it].time;
            const std::shared_ptr<Command> listener = items[it].animator;
            listener->run(node, enter);
            ++it;
        }
    }

    struct Item {
        double time;
        std::shared_ptr<Command> animator;
    };
    std::vector<Item> items;
    size_t it = 0;  // the next item to fire; items.size() when none is due
};

// Marks in frames since the provider entered; the node's clock is not read.
class TimeEventProvider2 : public TimeEventProvider {
public:
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            it = 0;
            time = 0.0;
        } else if (event.type == Event::UPDATE) {
            time += event.update.td;
            update(time, node);
        }
        return CONTINUE;
    }

private:
    double time = 0.0;
};

// Calls the function with its parent at the first update, then leaves.
class EnterEventProvider : public NodeAnimator {
public:
    explicit EnterEventProvider(lua_State* L) : callback(L) {}

    ExecuteResult execute(const Event& event) override {
        if (event.type != Event::UPDATE) return CONTINUE;
        if (parent) callWithNode(callback, *parent);
        return DONE;
    }

private:
    LuaValue callback;
};

// Calls the function with its parent when the parent leaves the tree.
class LeaveEventProvider : public NodeAnimator {
public:
    explicit LeaveEventProvider(lua_State* L) : callback(L) {}

    ExecuteResult execute(const Event& event) override {
        if (event.type == Event::LEAVE && parent) callWithNode(callback, *parent);
        return CONTINUE;
    }

private:
    LuaValue callback;
};

// Calls the function at the first update that reaches it. Every other pass
// removes it too: a RENDER before any UPDATE removes it uncalled (the
// ENTER pass ignores answers, so it survives ENTER).
class OneTimeLuaInvoker : public NodeAnimator {
public:
    explicit OneTimeLuaInvoker(lua_State* L) : callback(L) {}

    ExecuteResult execute(const Event& event) override {
        if (event.type == Event::UPDATE) callWithoutArguments(callback);
        return DONE;
    }

private:
    LuaValue callback;
};

// Calls the function with the node whenever it gets ENTER (from the node,
// or from a provider).
class LuaCallbackCommand : public Command {
public:
    explicit LuaCallbackCommand(lua_State* L) : callback(L) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) callWithNode(callback, node);
        return CONTINUE;
    }

private:
    LuaValue callback;
};

// ---- Lua functions --------------------------------------------------------

int createCollisionEventProvider(lua_State* L) {
    return newCommand(L, new CollisionEventProvider(commandArg(L, 1)));
}

int createTimeEventProvider(lua_State* L) { return newCommand(L, new TimeEventProvider()); }

int createTimeEventProvider2(lua_State* L) { return newCommand(L, new TimeEventProvider2()); }

int addTimeEventListener(lua_State* L) {
    TimeEventProvider& provider = commandAs<TimeEventProvider>(L, 1, "time event provider");
    CommandPtr& listener = commandArg(L, 3);
    refuseSelfHolding(L, 3, provider, "a time event provider");
    provider.add(finiteNumber(L, 2), listener);
    return returnFirst(L);
}

int catchEnterEventOf(lua_State* L) {
    NodePtr& n = nodeArg(L, 1);
    n->addChild(std::make_shared<EnterEventProvider>(L), 0.0);
    return 0;
}

int catchLeaveEventOf(lua_State* L) {
    NodePtr& n = nodeArg(L, 1);
    n->addChild(std::make_shared<LeaveEventProvider>(L), 0.0);
    return 0;
}

int callbackAtOnce(lua_State* L) { return newNode(L, std::make_shared<OneTimeLuaInvoker>(L)); }

int createLuaCallbackCommand(lua_State* L) { return newCommand(L, new LuaCallbackCommand(L)); }

}  // namespace

extern const luaL_Reg events[] = {
    ZARV_LUA_FUNCTION(createTimeEventProvider),
    ZARV_LUA_FUNCTION(createTimeEventProvider2),
    ZARV_LUA_FUNCTION(addTimeEventListener),
    ZARV_LUA_FUNCTION(createLuaCallbackCommand),
    ZARV_LUA_FUNCTION(catchLeaveEventOf),
    ZARV_LUA_FUNCTION(catchEnterEventOf),
    ZARV_LUA_FUNCTION(callbackAtOnce),
    ZARV_LUA_FUNCTION(createCollisionEventProvider),
    {nullptr, nullptr},
};

}  // namespace libcommands
