// Conditions and animation changers: changes on a button, a release, a
// chord, the end of an animation, a caught target, at random, on an event
// or at once; and the dispatcher that runs one command per animation.
#include "lua/commands/changers.hpp"

#include <bitset>
#include <cmath>

#include "lua/commands/commands.hpp"
#include "lua/commands/lists.hpp"
#include "sfmt/random.hpp"

namespace {

// The userdata of the Lua condition kind. Its name must read
// "{anonymous}::Condition" for every module that makes or takes one, so it
// lives in an unnamed namespace at global scope, in this unit only.
struct Condition {
    std::shared_ptr<libcommands::Condition> condition;
};

}  // namespace

namespace libcommands {

Condition::~Condition() = default;
bool Condition::operator()(NodeAnimator&, const Animator::Event&) { return false; }

MultiCondition::~MultiCondition() = default;
int MultiCondition::operator()(NodeAnimator&, const Animator::Event&) { return -1; }

bool ButtonCondition::operator()(NodeAnimator& node, const Animator::Event&) {
    return node.getInput().getButton(button) == state;
}

Animator::ExecuteResult MultiAnimationChanger::executeCommand(NodeAnimator& node, const Event& event) {
    if (event.type != Event::UPDATE) return CONTINUE;
    const int i = (*condition)(node, event);
    if (i >= 0 && size_t(i) < anims.size()) node.getMutableTimer().set(anims[size_t(i)].index, anims[size_t(i)].time);
    return CONTINUE;
}

void pushCondition(lua_State* L, std::shared_ptr<Condition> condition) {
    Lua(L).push(std::make_shared<::Condition>(::Condition{std::move(condition)}));
}

std::shared_ptr<Condition> conditionArg(lua_State* L, int i) {
    const std::shared_ptr<Condition>& c = Lua(L).getShared<::Condition>(i)->condition;
    if (!c) luaL_argerror(L, i, "condition expected");
    return c;
}

Input::Buttons buttonArg(lua_State* L, int i) {
    return Input::Buttons(rangedInteger(L, i, Input::BUTTONS_ATTACK, Input::BUTTONS_GUI_CANCEL, "button outside 0..6"));
}

namespace {

// Held with at least two physical buttons down (a chord); an input without
// physical buttons never holds.
class MultiPushCondition : public Condition {
public:
    explicit MultiPushCondition(Input::Buttons b) : button(b) {}
    bool operator()(NodeAnimator& node, const Animator::Event&) override {
        const Input& input = node.getInput();
        const uint32_t held = input.getRealButtonState();
        if (held == 0 || !input.getButton(button)) return false;
        return std::bitset<32>(held).count() >= 2;
    }

private:
    Input::Buttons button;
};

// The timer update of this step wrapped the running animation.
class AnimationEndCondition : public Condition {
public:
    bool operator()(NodeAnimator& node, const Animator::Event&) override {
        return node.getTimer().next.event == Timer::LOOP;
    }
};

// The aim point is at most `threshold` away.
class TargetChaseCondition : public Condition {
public:
    explicit TargetChaseCondition(double t) : threshold(t) {}
    bool operator()(NodeAnimator& node, const Animator::Event&) override {
        const Vector3d d = node.getPosition() - node.getInput().getAxis(Input::AXES_ACTION);
        return d.length() <= threshold;
    }

private:
    double threshold;
};

// While the button is down, an index drawn uniformly from 0..range-1.
class RandomAnimationButtonCondition : public MultiCondition {
public:
    RandomAnimationButtonCondition(Input::Buttons b, int r) : button(b, true), range(r) {}
    int operator()(NodeAnimator& node, const Animator::Event& event) override {
        if (!button(node, event)) return -1;
        // Seeded from the clock at the first draw of any such condition.
        static Random random;
        return random.get(range);
    }

private:
    ButtonCondition button;
    int range;  // above 0
};

class AnimationChanger : public Command {
public:
    AnimationChanger(std::shared_ptr<Condition> c, double t, int a) : condition(std::move(c)), time(t), anim(a) {}
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::UPDATE && (*condition)(node, event)) node.getMutableTimer().set(anim, time);
        return CONTINUE;
    }

private:
    std::shared_ptr<Condition> condition;
    double time;
    int anim;
};

class AnimationChangerOnEvent : public Command {
public:
    AnimationChangerOnEvent(Event::Type t, MultiAnimationChanger::Animation a) : trigger(t), animation(a) {}
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == trigger) node.getMutableTimer().set(animation.index, animation.time);
        return CONTINUE;
    }

private:
    Event::Type trigger;
    MultiAnimationChanger::Animation animation;
};

// Changes once, when entered.
class ForceAnimationChanger : public Command {
public:
    ForceAnimationChanger(double t, int a) : time(t), anim(a) {}
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) node.getMutableTimer().set(anim, time);
        return CONTINUE;
    }

private:
    double time;
    int anim;
};

// One command per animation index: every event goes to the command of the
// animation playing; when the animation has changed at this update, the
// old one first gets LEAVE and the new one ENTER. An empty slot, or an
// index without one, answers CONTINUE.
class AnimationDispatcher : public Command, public CommandHolder {
public:
    explicit AnimationDispatcher(size_t n) : items(n) {}

    void appendHeld(std::vector<const Command*>& out) const override {
        for (const std::shared_ptr<Command>& c : items) out.push_back(c.get());
    }

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        const Timer& timer = node.getTimer();
        const int current = timer.current.index;
        if (event.type == Event::UPDATE && timer.current.event == Timer::CHANGE) {
            const int previous = timer.previous.index;
            run(previous, node, Event(Event::LEAVE));
            run(current, node, Event(Event::ENTER));
        }
        return run(current, node, event);
    }

    // Slot i, 0 <= i < size().
    void set(size_t i, std::shared_ptr<Command> c) { items[i] = std::move(c); }
    size_t size() const { return items.size(); }

private:
    // Through a copy of the pointer: the command may replace its own slot.
    ExecuteResult run(int i, NodeAnimator& node, const Event& event) {
        if (i < 0 || size_t(i) >= items.size()) return CONTINUE;
        const std::shared_ptr<Command> c = items[size_t(i)];
        return c ? c->run(node, event) : CONTINUE;
    }

    std::vector<std::shared_ptr<Command>> items;
};

// ---- Lua functions --------------------------------------------------------

constexpr long long MAX_SLOTS = 65536;

int newChanger(lua_State* L, std::shared_ptr<Condition> condition, int anim, double time) {
    return newCommand(L, new AnimationChanger(std::move(condition), time, anim));
}

int createAnimationChanger(lua_State* L) {
    std::shared_ptr<Condition> condition = conditionArg(L, 1);
    const int anim = integer(L, 2);
    const double time = finiteNumber(L, 3);
    return newChanger(L, std::move(condition), anim, time);
}

int connectAnimation(lua_State* L) {
    const int anim = integer(L, 1);
    const double time = finiteNumber(L, 2);
    return newChanger(L, std::make_shared<AnimationEndCondition>(), anim, time);
}

int changeAnimationIfButtonPushed(lua_State* L) {
    const int anim = integer(L, 1);
    const double time = finiteNumber(L, 2);
    return newChanger(L, std::make_shared<ButtonCondition>(buttonArg(L, 3), true), anim, time);
}

int changeAnimationIfButtonReleased(lua_State* L) {
    const int anim = integer(L, 1);
    const double time = finiteNumber(L, 2);
    return newChanger(L, std::make_shared<ButtonCondition>(buttonArg(L, 3), false), anim, time);
}

int changeAnimationIfMultiButtonPushed(lua_State* L) {
    const int anim = integer(L, 1);
    const double time = finiteNumber(L, 2);
    return newChanger(L, std::make_shared<MultiPushCondition>(buttonArg(L, 3)), anim, time);
}

int changeAnimationIfTargetCatched(lua_State* L) {
    const double threshold = finiteNumber(L, 1);
    const int anim = integer(L, 2);
    const double time = finiteNumber(L, 3);
    return newChanger(L, std::make_shared<TargetChaseCondition>(threshold), anim, time);
}

// Argument 2: {{time, anim}, ...} with keys 1..n, n > 0; entry k is item k - 1.
int changeAnimationAtRandomIfButtonPushed(lua_State* L) {
    const Input::Buttons button = buttonArg(L, 1);
    tableArg(L, 2);
    const size_t n = countLuaTable(L, 2);
    if (n == 0) luaL_argerror(L, 2, "at least one {time, anim} entry expected");
    std::vector<MultiAnimationChanger::Animation> anims(n);
    lua_pushnil(L);
    while (lua_next(L, 2)) {
        const long long k = tableKey(L, 2, 1, (long long)n);
        const int entry = lua_gettop(L);
        if (!lua_istable(L, entry)) luaL_argerror(L, 2, "entries must be {time, anim} tables");
        lua_rawgeti(L, entry, 1);
        lua_rawgeti(L, entry, 2);
        anims[size_t(k) - 1] = MultiAnimationChanger::Animation{finiteNumber(L, entry + 1), integer(L, entry + 2)};
        lua_settop(L, entry - 1);
    }
    auto condition = std::make_shared<RandomAnimationButtonCondition>(button, int(n));
    return newCommand(L, new MultiAnimationChanger(std::move(condition), std::move(anims)));
}

int changeAnimationOnEvent(lua_State* L) {
    using Event = Animator::Event;
    const auto trigger = Event::Type(rangedInteger(L, 1, Event::ENTER, Event::REMOTE_RECEIVE, "event type outside 0..7"));
    const double time = finiteNumber(L, 2);
    const int anim = integer(L, 3);
    return newCommand(L, new AnimationChangerOnEvent(trigger, MultiAnimationChanger::Animation{time, anim}));
}

int changeAnimation(lua_State* L) {
    const int anim = integer(L, 1);
    const double time = finiteNumber(L, 2);
    return newCommand(L, new ForceAnimationChanger(time, anim));
}

int createAnimationCommandTable(lua_State* L) {
    const long long n = rangedInteger(L, 1, 0, MAX_SLOTS, "slot count outside 0..65536");
    return newCommand(L, new AnimationDispatcher(size_t(n)));
}

int setCommandToAnimationTable(lua_State* L) {
    AnimationDispatcher& table = commandAs<AnimationDispatcher>(L, 1, "animation command table");
    const long long i = rangedInteger(L, 2, 0, (long long)table.size() - 1, "slot outside the table");
    refuseSelfHolding(L, 3, table, "an animation command table");
    table.set(size_t(i), commandArg(L, 3));
    return returnFirst(L);
}

}  // namespace

extern const luaL_Reg changers[] = {
    ZARV_LUA_FUNCTION(createAnimationCommandTable),
    ZARV_LUA_FUNCTION(setCommandToAnimationTable),
    ZARV_LUA_FUNCTION(changeAnimationIfButtonPushed),
    ZARV_LUA_FUNCTION(changeAnimationIfButtonReleased),
    ZARV_LUA_FUNCTION(changeAnimationIfMultiButtonPushed),
    ZARV_LUA_FUNCTION(connectAnimation),
    ZARV_LUA_FUNCTION(changeAnimation),
    ZARV_LUA_FUNCTION(changeAnimationOnEvent),
    ZARV_LUA_FUNCTION(changeAnimationAtRandomIfButtonPushed),
    ZARV_LUA_FUNCTION(changeAnimationIfTargetCatched),
    ZARV_LUA_FUNCTION(createAnimationChanger),
    {nullptr, nullptr},
};

}  // namespace libcommands
