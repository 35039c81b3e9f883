// Remote timers and controllers: the two components of a character that
// another game moves (entries 5 to 7 of "libai").
#include <cmath>

#include "lua/ai/remote.hpp"
#include "vx/math/angle.hpp"
#include "zarv/lua.hpp"
#include "zarv/lua_args.hpp"

namespace libai {

// ---- RemoteTimer ----------------------------------------------------------

RemoteTimer::~RemoteTimer() = default;

const Command* RemoteTimer::find(Type type) const {
    return type == INPUT || type == TIMER ? this : nullptr;
}

void RemoteTimer::add(const RemoteState& state) {
    if (states.size() >= MAX_STATES) {
        states.clear();
        continued = false;
    } else {
        // States that start nothing are dropped while more than three wait,
        // so a late burst does not lag the character behind for good.
        while (states.size() > BUFFERED_STATES - 1 && states.front().time.event == Timer::NONE) states.pop_front();
    }
    states.push_back(state);
}

Animator::ExecuteResult RemoteTimer::executeCommand(NodeAnimator& node, const Event& event) {
    switch (event.type) {
        case Event::ENTER:
            buffering = false;
            continued = false;
            placed = false;
            timer.next = Timer::Item{0.0, initialAnimation, Timer::NONE};
            timer.current = Timer::Item{0.0, initialAnimation, Timer::NONE};
            timer.previous = Timer::Item{0.0, initialAnimation, Timer::CHANGE};
            break;
        case Event::UPDATE: {
            Timer& t = node.getMutableTimer();
            placeAtFirstState(node);
            if (buffering) {
                buffering = states.size() < BUFFERED_STATES;
                hold(t);
            } else if (states.empty()) {
                buffering = true;
                hold(t);
            } else {
                // Copied out first: the node's answers may not touch the queue,
                // but nothing here relies on that.
                const RemoteState s = states.front();
                states.pop_front();
                replay(node, t, s);
            }
            break;
        }
        case Event::RENDER:
            // A character made during this frame's update has had none.
            placeAtFirstState(node);
            break;
        default:
            break;
    }
    return CONTINUE;
}

void RemoteTimer::placeAtFirstState(NodeAnimator& node) {
    if (placed || states.empty()) return;
    placed = true;
    const RemoteState& s = states.front();
    node.setPosition(Vector3d(s.position.x, s.position.y, s.position.z));
    node.setAngle(Angle(double(s.angle)));
}

void RemoteTimer::hold(Timer& t) {
    t.previous = t.current;
    t.next = Timer::Item{t.current.time, t.current.index, Timer::NONE};
}

void RemoteTimer::replay(NodeAnimator& node, Timer& t, const RemoteState& s) {
    for (int b = 0; b < 4; ++b) buttons[b] = (s.buttons >> b) & 1u;
    axes[AXES_ACTION] = Vector3d(s.axis.x, s.axis.y, s.axis.z);

    // An animation the character does not have, or an unknown event, holds
    // the timer for this state; the rest of it still applies.
    const bool known = s.time.index >= 0 && s.time.index < node.countAnimations() && s.time.event >= Timer::NONE &&
                       s.time.event <= Timer::CHANGE;
    if (known) {
        t.previous = t.current;
        if (continued) {
            t.current = s.time;
        } else {
            t.current = Timer::Item{s.time.time, s.time.index, Timer::CHANGE};
            continued = true;
        }
        t.next = Timer::Item{s.time.time, s.time.index, Timer::NONE};
    } else {
        hold(t);
    }

    node.setPosition(Vector3d(s.position.x, s.position.y, s.position.z));
    node.setAngle(Angle(double(s.angle)));
    // A character without a status has no life to show.
    if (CharacterStatus* status = node.getMutableCharacterStatus()) status->receive.life = s.life;
}

// ---- RemoteController -----------------------------------------------------

RemoteController::~RemoteController() = default;

const Command* RemoteController::find(Type type) const {
    return type == POSITION || type == VELOCITY ? this : nullptr;
}

Animator::ExecuteResult RemoteController::executeCommand(NodeAnimator& node, const Event& event) {
    if (event.type == Event::ENTER) {
        // The group node the character was added to: players collide with
        // terrain only, everything else with terrain and players.
        if (node.parent) group = uint16_t(node.parent->getGroup());
        mask = group == GROUP_PLAYER ? GROUP_TERRAIN : GROUP_TERRAIN | GROUP_PLAYER;
    }
    return CONTINUE;
}

}  // namespace libai

namespace {

using libai::RemoteController;
using libai::RemoteTimer;

int createRemoteTimer(lua_State* L) {
    Lua lua(L);
    lua.push(std::shared_ptr<Command>(std::make_shared<RemoteTimer>()));
    return 1;
}

int setInitialAnimationToRemoteTimer(lua_State* L) {
    const int index = int(luaargs::rangedInteger(L, 2, 0, INT32_MAX, "animation index 0 or more expected"));
    auto* timer = dynamic_cast<RemoteTimer*>(Lua(L).getc(1).get());
    if (!timer) luaL_argerror(L, 1, "remote timer expected");
    timer->setInitialAnimation(index);
    return 0;
}

int createRemoteController(lua_State* L) {
    const double width = luaargs::number(L, 1);
    const double height = luaargs::number(L, 2);
    Lua(L).push(std::shared_ptr<Command>(std::make_shared<RemoteController>(width, height)));
    return 1;
}

}  // namespace

namespace libai {

extern const luaL_Reg remote[] = {
    ZARV_LUA_FUNCTION(createRemoteTimer),
    ZARV_LUA_FUNCTION(setInitialAnimationToRemoteTimer),
    ZARV_LUA_FUNCTION(createRemoteController),
    {nullptr, nullptr},
};

}  // namespace libai
