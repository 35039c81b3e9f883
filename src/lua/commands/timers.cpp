// Animation clocks: the timer command, the updaters that advance it, the
// parent synchronizer, the table of animation lengths and the safe time.
#include <cmath>
#include <string>
#include <vector>

#include "lua/commands/commands.hpp"
#include "zarv/input.hpp"

namespace libcommands {

namespace {

// Owns a node's clock (the TIMER role); moves the pending step into the
// current one at every update.
class TimerAnimator : public Command {
public:
    explicit TimerAnimator(int initial) : initialAnimation(initial) {}

    const Timer& getTimer() const override { return timer; }

    ExecuteResult executeCommand(NodeAnimator&, const Event& event) override {
        if (event.type == Event::ENTER) {
            timer.set(initialAnimation, 0.0);
            timer.apply();
            timer.apply();
        } else if (event.type == Event::UPDATE) {
            timer.apply();
        }
        return CONTINUE;
    }

    const Command* find(Type type) const override { return type == TIMER ? this : nullptr; }

private:
    Timer timer;
    int initialAnimation;
};

// Advances the node's clock by the frame step.
class StandardTimerUpdater : public Command {
public:
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::UPDATE) {
            Timer& t = node.getMutableTimer();
            t.addTime(event.update.td, node.getAnimationTimeOf(t.current.index));
        }
        return CONTINUE;
    }
};

// Holds an attack animation at `limit` while the aim point lies further
// ahead than `range`, for at most 30 frames per entry. It must run after the
// updater that advances the same clock.
class StrikeTimerUpdater : public Command {
public:
    StrikeTimerUpdater(double l, double r) : limit(l), range(r) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            time = 30.0;
        } else if (event.type == Event::UPDATE) {
            Timer& t = node.getMutableTimer();
            if (t.next.event == Timer::NONE && t.next.time >= limit && time > 0.0) {
                const Vector3d p = node.getPosition();
                const Vector3d q = node.getInput().getAxis(Input::AXES_ACTION);
                const double a = node.getAngle()();
                const double ahead = std::cos(a) * (q.x - p.x) + std::sin(a) * (q.y - p.y);
                if (ahead > range) {
                    t.addTime(limit - t.current.time, node.getAnimationTimeOf(t.next.index));
                    time -= event.update.td;
                } else {
                    time = 0.0;
                }
            }
        }
        return CONTINUE;
    }

private:
    double limit, range;
    double time = 0.0;
};

// Advances listed animations by the ground walked (frames per unit) and the
// others by the frame step.
class RunAnimationTimer : public Command {
public:
    // A later entry for the same animation hides an earlier one.
    void add(int index, double secsPerMetre) { items.push_back(Item{secsPerMetre, index}); }

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type != Event::UPDATE) return CONTINUE;
        Timer& t = node.getMutableTimer();
        const int i = t.current.index;
        double step = event.update.td;
        for (size_t k = items.size(); k-- > 0;) {
            if (items[k].index != i) continue;
            const Vector3d d = node.getPosition() - node.getPreviousPosition();
            step = std::sqrt(d.x * d.x + d.y * d.y) * items[k].secsPerMetre;
            break;
        }
        t.addTime(step, node.getAnimationTimeOf(i));
        return CONTINUE;
    }

private:
    struct Item {
        double secsPerMetre;
        int index;
    };
    std::vector<Item> items;
};

// A clock that follows the parent's: own animation i plays while the parent
// plays items[i].index, offset by items[i].offset frames.
class TimerSynchronizer : public Command {
public:
    struct Item {
        double offset = 0.0;
        int index = -1;
    };

    explicit TimerSynchronizer(std::vector<Item> rows) : items(std::move(rows)) {}

    const Timer& getTimer() const override { return timer; }
    const Command* find(Type type) const override { return type == TIMER ? this : nullptr; }

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        const Timer& p = node.parent ? node.parent->getTimer() : Animator::defaultTimer();
        if (event.type == Event::ENTER) {
            size_t i = rowOf(p.current.index);
            if (i < items.size()) {
                items[i].offset = -p.current.time;
            } else {
                i = 0;
            }
            timer.set(int(i), 0.0);
            timer.apply();
            timer.apply();
        } else if (event.type == Event::UPDATE) {
            const size_t i = rowOf(p.current.index);
            if (i >= items.size()) return DONE;
            const double t = p.current.time + items[i].offset;
            if (int(i) != timer.current.index) {
                timer.set(int(i), t);
            } else if (timer.next.event == Timer::NONE) {
                timer.addTime(t - timer.current.time, node.getAnimationTimeOf(int(i)));
            }
            timer.apply();
        }
        return CONTINUE;
    }

private:
    // The first own animation that follows the parent's animation `index`;
    // the row count when none does.
    size_t rowOf(int index) const {
        size_t i = 0;
        while (i < items.size() && items[i].index != index) ++i;
        return i;
    }

    Timer timer;
    std::vector<Item> items;
};

// The lengths of animations 0, 1, 2, ... (the ANIMATION role); 30 frames
// for any other index.
class AnimationTimes : public Command {
public:
    explicit AnimationTimes(std::vector<double> t) : times(std::move(t)) {}

    double getAnimationTimeOf(int i) const override {
        return i >= 0 && size_t(i) < times.size() ? times[size_t(i)] : 30.0;
    }
    const Command* find(Type type) const override { return type == ANIMATION ? this : nullptr; }

private:
    std::vector<double> times;
};

// Gives the node `time` frames of safe time when it enters.
class SafeTimeSetter : public Command {
public:
    explicit SafeTimeSetter(double t) : time(t) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) node.setSafeTime(time);
        return CONTINUE;
    }

private:
    double time;
};

// ---- Lua functions --------------------------------------------------------

constexpr long long MAX_ANIMATION_INDEX = 65535;

int createTimer(lua_State* L) { return newCommand(L, new TimerAnimator(integer(L, 1))); }

int createStandardTimerUpdater(lua_State* L) { return newCommand(L, new StandardTimerUpdater()); }

int createStrikeTimerUpdater(lua_State* L) {
    const double limit = finiteNumber(L, 1);
    const double range = finiteNumber(L, 2);
    return newCommand(L, new StrikeTimerUpdater(limit, range));
}

int createAnimationSpeedController(lua_State* L) { return newCommand(L, new RunAnimationTimer()); }

int syncAnimationSpeedToVelocity(lua_State* L) {
    RunAnimationTimer& c = commandAs<RunAnimationTimer>(L, 1, "animation speed controller");
    const double secsPerMetre = finiteNumber(L, 3);
    const int index = integer(L, 2);
    c.add(index, secsPerMetre);
    return returnFirst(L);
}

int createSafeTimeSetter(lua_State* L) { return newCommand(L, new SafeTimeSetter(finiteNumber(L, 1))); }

// Rows {own index, parent index, offset}; a negative own index is skipped.
int syncTimerToParent(lua_State* L) {
    tableArg(L, 1);
    std::vector<TimerSynchronizer::Item> items;
    lua_pushnil(L);
    while (lua_next(L, 1)) {
        const int row = lua_gettop(L);
        luaargs::checkType(L, row, LUA_TTABLE);
        lua_rawgeti(L, row, 1);
        const long long own = rangedInteger(L, lua_gettop(L), INT32_MIN, MAX_ANIMATION_INDEX, "own animation index above 65535");
        if (own >= 0) {
            lua_rawgeti(L, row, 2);
            const int parentIndex = integer(L, lua_gettop(L));
            lua_rawgeti(L, row, 3);
            const double offset = finiteNumber(L, lua_gettop(L));
            if (items.size() <= size_t(own)) items.resize(size_t(own) + 1);
            items[size_t(own)] = TimerSynchronizer::Item{offset, parentIndex};
        }
        lua_settop(L, row - 1);
    }
    return newCommand(L, new TimerSynchronizer(std::move(items)));
}

constexpr long long MAX_ANIMATION_COUNT = 65536;

// {length of animation 0, length of animation 1, ...}; a gap keeps 30.
int createAnimationTimes(lua_State* L) {
    tableArg(L, 1);
    long long n = 0;
    lua_pushnil(L);
    while (lua_next(L, 1)) {
        const long long k = tableKey(L, 1, 1, MAX_ANIMATION_COUNT);
        if (k > n) n = k;
        const double v = finiteNumber(L, lua_gettop(L));
        if (!(v > 0.0)) luaL_argerror(L, lua_gettop(L), "animation length above 0 expected");
        lua_pop(L, 1);
    }
    std::vector<double> times(size_t(n), 30.0);
    lua_pushnil(L);
    while (lua_next(L, 1)) {
        times[size_t(lua_tonumber(L, -2)) - 1] = lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
    return newCommand(L, new AnimationTimes(std::move(times)));
}

}  // namespace

extern const luaL_Reg timers[] = {
    ZARV_LUA_FUNCTION(createTimer),
    ZARV_LUA_FUNCTION(createStandardTimerUpdater),
    ZARV_LUA_FUNCTION(createStrikeTimerUpdater),
    ZARV_LUA_FUNCTION(createAnimationSpeedController),
    ZARV_LUA_FUNCTION(syncAnimationSpeedToVelocity),
    ZARV_LUA_FUNCTION(createSafeTimeSetter),
    ZARV_LUA_FUNCTION(syncTimerToParent),
    ZARV_LUA_FUNCTION(createAnimationTimes),
    {nullptr, nullptr},
};

}  // namespace libcommands
