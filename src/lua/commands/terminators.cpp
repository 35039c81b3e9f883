// Commands that end their node (after a time, at the end of an animation,
// on a hit, on a terrain hit, without children) and the two charge timers.
#include <algorithm>
#include <memory>
#include <vector>

#include "lua/commands/commands.hpp"
#include "lua/commands/life.hpp"
#include "lua/commands/lists.hpp"
#include "lua/commands/timer_command.hpp"

namespace libcommands {

namespace {

using TimeTerminator = LifeCommand;

// Ends the node in the update in which its animation wraps (the wrap is
// pending between the updater that writes it and the timer that applies
// it), calling the callback with the node first.
class TerminateOnAnimationEnd : public Command {
public:
    explicit TerminateOnAnimationEnd(std::unique_ptr<LuaValue> f) : callback(std::move(f)) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type != Event::UPDATE || node.getTimer().next.event != Timer::LOOP) return CONTINUE;
        if (callback) callWithNode(*callback, node);
        return DONE;
    }

private:
    std::unique_ptr<LuaValue> callback;
};

// After the first hit the node ends at every later event, until it enters
// again.
class TerminateOnCollision : public Command {
public:
    ExecuteResult executeCommand(NodeAnimator&, const Event& event) override {
        if (event.type == Event::ENTER) {
            result = CONTINUE;
            return CONTINUE;
        }
        if (event.type == Event::ATTACK) result = DONE;
        return result;
    }

private:
    ExecuteResult result = CONTINUE;
};

// As TerminateOnCollision, for hits on terrain only; each hit decides anew,
// so a later hit on something else lets the node live on.
class TerminateOnCollisionWithTerrain : public Command {
public:
    ExecuteResult executeCommand(NodeAnimator&, const Event& event) override {
        if (event.type == Event::ENTER) {
            result = CONTINUE;
            return CONTINUE;
        }
        if (event.type == Event::ATTACK) {
            const NodeAnimator* receiver = event.collision.receiver;
            result = receiver && receiver->getGroup() == GROUP_TERRAIN ? DONE : CONTINUE;
        }
        return result;
    }

private:
    ExecuteResult result = CONTINUE;
};

class TerminateWithChildren : public Command {
public:
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        return event.type == Event::UPDATE && node.hasNoChildren() ? DONE : CONTINUE;
    }
};

// On ENTER: how long the previous animation was held, as (b + its time) * a
// within [0, 1].
class KeshTimer : public TimerCommand {
public:
    KeshTimer(double aa, double bb) : a(aa), b(bb) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) time = std::clamp((b + node.getTimer().previous.time) * a, 0.0, 1.0);
        return CONTINUE;
    }

private:
    double a, b;
};

// Charges by the frame step; from `threshold` on, fires its command with an
// ENTER carrying the overshoot at every update. The charge survives an
// ENTER in one of the kept animations.
class CadrelTimer : public Command, public CommandHolder {
public:
    CadrelTimer(double t, std::shared_ptr<Command> c, std::vector<int> keep)
        : threshold(t), command(std::move(c)), keepTimerAnimations(std::move(keep)) {}

    void appendHeld(std::vector<const Command*>& out) const override { out.push_back(command.get()); }

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            const int index = node.getTimer().current.index;
            if (std::find(keepTimerAnimations.begin(), keepTimerAnimations.end(), index) ==
                keepTimerAnimations.end())
                time = 0.0;
        } else if (event.type == Event::UPDATE) {
            time += event.update.td;
            if (time >= threshold) {
                Event enter(Event::ENTER);
                enter.update.td = time - threshold;
                const std::shared_ptr<Command> c = command;
                c->run(node, enter);
            }
        }
        return CONTINUE;
    }

private:
    double time = 0.0;
    double threshold;
    std::shared_ptr<Command> command;
    std::vector<int> keepTimerAnimations;
};

// ---- Lua functions --------------------------------------------------------

int terminateAfterTime(lua_State* L) { return newCommand(L, new TimeTerminator(finiteNumber(L, 1))); }

int terminateOnAnimationEnd(lua_State* L) {
    std::unique_ptr<LuaValue> callback;
    if (lua_gettop(L) > 0 && lua_type(L, -1) == LUA_TFUNCTION) callback = std::make_unique<LuaValue>(L);
    return newCommand(L, new TerminateOnAnimationEnd(std::move(callback)));
}

int terminateOnCollision(lua_State* L) { return newCommand(L, new TerminateOnCollision()); }

int terminateOnCollisionWithTerrain(lua_State* L) { return newCommand(L, new TerminateOnCollisionWithTerrain()); }

int terminateWithChildren(lua_State* L) { return newCommand(L, new TerminateWithChildren()); }

int createKeshTimer(lua_State* L) {
    const double a = finiteNumber(L, 1);
    const double b = finiteNumber(L, 2);
    return newCommand(L, new KeshTimer(a, b));
}

// Argument 3 is a table {animation index, ...} with keys 1 to its size.
int createCadrelTimer(lua_State* L) {
    const double threshold = finiteNumber(L, 1);
    CommandPtr& command = commandArg(L, 2);
    tableArg(L, 3);
    const size_t n = countLuaTable(L, 3);
    std::vector<int> keep(n, 0);
    lua_pushnil(L);
    while (lua_next(L, 3)) {
        const long long k = tableKey(L, 3, 1, (long long)n);
        keep[size_t(k) - 1] = integer(L, lua_gettop(L));
        lua_pop(L, 1);
    }
    return newCommand(L, new CadrelTimer(threshold, command, std::move(keep)));
}

}  // namespace

extern const luaL_Reg terminators[] = {
    ZARV_LUA_FUNCTION(terminateOnCollision),
    ZARV_LUA_FUNCTION(terminateOnCollisionWithTerrain),
    ZARV_LUA_FUNCTION(terminateWithChildren),
    ZARV_LUA_FUNCTION(terminateOnAnimationEnd),
    ZARV_LUA_FUNCTION(terminateAfterTime),
    ZARV_LUA_FUNCTION(createKeshTimer),
    ZARV_LUA_FUNCTION(createCadrelTimer),
    {nullptr, nullptr},
};

}  // namespace libcommands
