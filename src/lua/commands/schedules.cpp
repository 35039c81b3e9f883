// Schedules and charge timing: a timeline of commands on its own clock or
// the animation's, and a choice among commands by how long a charge ran.
#include <memory>
#include <vector>

#include "lua/commands/commands.hpp"
#include "lua/commands/lists.hpp"
#include "lua/commands/timer_command.hpp"

namespace libcommands {

namespace {

// Given durations d1, d2, ..., which span an elapsed time t falls in:
// [0, d1) selects 0, [d1, d1 + d2) selects 1, ..., from the sum on `count`
// (the last command). `into` is how far t lies inside the selected span.
template <class Items>
size_t select(const Items& items, double t, double& into) {
    for (size_t i = 0; i < items.size(); ++i) {
        const double rest = t - items[i].time;
        if (rest < 0.0) {
            into = t;
            return i;
        }
        t = rest;
    }
    into = t;
    return items.size();
}

// Runs a sequence of commands, each for its duration, then `last` for
// good. The clock is its own (frames since ENTER) or, with time < 0, the
// running animation's (and then each loop of the animation replays it).
// A command gets ENTER when its span begins, with how far the clock is
// into it; spans passed within one update are skipped.
class TimeScheduleCommand : public Command, public CommandHolder {
public:
    TimeScheduleCommand(std::shared_ptr<Command> l, bool ownClock) : last(std::move(l)), time(ownClock ? 0.0 : -1.0) {}

    void appendHeld(std::vector<const Command*>& out) const override {
        for (const Item& item : items) out.push_back(item.command.get());
        out.push_back(last.get());
    }

    void addCommand(double duration, std::shared_ptr<Command> c) { items.push_back(Item{duration, std::move(c), false}); }

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            forgetEntries();
            if (time >= 0.0) time = 0.0;
            return CONTINUE;
        }
        if (event.type != Event::UPDATE) {
            // By index through copies: a command may add to the schedule.
            for (size_t i = 0; i < items.size(); ++i) {
                const std::shared_ptr<Command> c = items[i].command;
                c->run(node, event);
            }
            const std::shared_ptr<Command> l = last;
            l->run(node, event);
            return CONTINUE;
        }
        double elapsed;
        if (time < 0.0) {
            const Timer::Item& current = node.getTimer().current;
            if (current.event == Timer::LOOP) forgetEntries();
            elapsed = current.time;
        } else {
            time += event.update.td;
            elapsed = time;
        }
        double into = 0.0;
        const size_t i = select(items, elapsed, into);
        const std::shared_ptr<Command> active = i < items.size() ? items[i].command : last;
        bool& entered = i < items.size() ? items[i].entered : lastEntered;
        if (!entered) {
            entered = true;
            Event enter(Event::ENTER);
            enter.update.td = into;
            active->run(node, enter);
        }
        return active->run(node, event);
    }

private:
    struct Item {
        double time;
        std::shared_ptr<Command> command;
        bool entered;
    };

    void forgetEntries() {
        for (Item& item : items) item.entered = false;
        lastEntered = false;
    }

    std::vector<Item> items;
    std::shared_ptr<Command> last;
    bool lastEntered = false;
    double time;
};

// Frames since its last ENTER.
class ChargeTimer : public TimerCommand {
public:
    ExecuteResult executeCommand(NodeAnimator&, const Event& event) override {
        if (event.type == Event::ENTER) {
            time = 0.0;
        } else if (event.type == Event::UPDATE) {
            time += event.update.td;
        }
        return CONTINUE;
    }
};

// On each ENTER chooses a command by the charge its timer measured (the
// bands laid end to end, `last` beyond them) and runs that one until the
// next ENTER; `last` before the first.
class ChargeTimeCommands : public Command, public CommandHolder {
public:
    struct Item {
        double time;
        std::shared_ptr<Command> command;
    };

    ChargeTimeCommands(std::vector<Item> i, std::shared_ptr<Command> l)
        : timer(std::make_shared<ChargeTimer>()), items(std::move(i)), last(std::move(l)), command(last) {}

    const std::shared_ptr<ChargeTimer>& getChargeTimer() const { return timer; }

    // `command` is always one of these.
    void appendHeld(std::vector<const Command*>& out) const override {
        for (const Item& item : items) out.push_back(item.command.get());
        out.push_back(last.get());
    }

    std::shared_ptr<Command> getCommand() const {
        double into = 0.0;
        const size_t i = select(items, timer->getTime(), into);
        return i < items.size() ? items[i].command : last;
    }

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) command = getCommand();
        const std::shared_ptr<Command> c = command;
        return c->run(node, event);
    }

private:
    std::shared_ptr<ChargeTimer> timer;
    std::vector<Item> items;
    std::shared_ptr<Command> last;
    std::shared_ptr<Command> command;
};

// ---- Lua functions --------------------------------------------------------

int createTimeScheduler(lua_State* L) {
    CommandPtr& last = commandArg(L, 1);
    return newCommand(L, new TimeScheduleCommand(last, lua_toboolean(L, 2) != 0));
}

int addToTimeScheduler(lua_State* L) {
    TimeScheduleCommand& schedule = commandAs<TimeScheduleCommand>(L, 1, "time scheduler");
    const double duration = finiteNumber(L, 2);
    refuseSelfHolding(L, 3, schedule, "a time scheduler");
    schedule.addCommand(duration, commandArg(L, 3));
    return 0;
}

// Argument 1: {{width, command}, ...}, taken in the order lua_next gives.
int createChargeTimeCommands(lua_State* L) {
    tableArg(L, 1);
    CommandPtr& last = commandArg(L, 2);
    std::vector<ChargeTimeCommands::Item> items;
    items.reserve(countLuaTable(L, 1));
    lua_pushnil(L);
    while (lua_next(L, 1)) {
        const int entry = lua_gettop(L);
        if (!lua_istable(L, entry)) luaL_argerror(L, 1, "entries must be {width, command} tables");
        lua_rawgeti(L, entry, 1);
        lua_rawgeti(L, entry, 2);
        const double width = finiteNumber(L, entry + 1);
        items.push_back(ChargeTimeCommands::Item{width, commandArg(L, entry + 2)});
        lua_settop(L, entry - 1);
    }
    auto chooser = std::make_shared<ChargeTimeCommands>(std::move(items), last);
    Lua lua(L);
    lua.push(std::shared_ptr<Command>(chooser->getChargeTimer()));
    lua.push(std::shared_ptr<Command>(chooser));
    return 2;
}

}  // namespace

extern const luaL_Reg schedules[] = {
    ZARV_LUA_FUNCTION(createTimeScheduler),
    ZARV_LUA_FUNCTION(addToTimeScheduler),
    ZARV_LUA_FUNCTION(createChargeTimeCommands),
    {nullptr, nullptr},
};

}  // namespace libcommands
