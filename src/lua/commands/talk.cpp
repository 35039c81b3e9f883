// Talk: a player near a talkable character tells it so every update; the
// character starts its conversation when the player is close enough and the
// game is free, and turns toward the player while the telling goes on.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "lua/commands/commands.hpp"
#include "lua/commands/input.hpp"
#include "vx/physics/collisionobject.hpp"
#include "vx/physics/shape.hpp"
#include "zarv/attack.hpp"
#include "zarv/input.hpp"

namespace libcommands {

namespace {

constexpr double PI = 3.141592653589793;

// Sends TALK to every talkable inside a sphere around the node, each update.
class TalkSender : public Command {
public:
    explicit TalkSender(double radius) : clsobj(std::make_shared<VxSphere>(radius), nullptr) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type != Event::UPDATE) return CONTINUE;
        clsobj.setPosition(node.getPosition());
        const VxSharedDynamicsWorld& world = node.root().getWorld();
        commands::sendToCollisions(&node, world->contactTest(clsobj.ptr(), GROUP_PLAYER, GROUP_TALKABLE),
                                   Event::TALK, false);
        return CONTINUE;
    }

private:
    VxCollisionObject clsobj;
};

// Starts the conversation on a TALK from a talker nearer than `distance`
// while no window is open and the talker's controller is in action play:
// its own animation, the callback (talker, self), then the talker's
// controller in the semi-GUI state (unless the callback put it in the GUI
// state) until the dialogue is over. A talker
// who has had a conversation starts the next one only after leaving the
// distance: one conversation per approach, not one again as soon as the
// last has closed.
class TalkReceiver : public Command {
public:
    TalkReceiver(int a, double t, double d, lua_State* L) : anim(a), time(t), distance(d), callback(L) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        // Players update before talkables: a talker still near has told
        // this node so since its last update.
        if (event.type == Event::UPDATE) {
            heard.erase(std::remove_if(heard.begin(), heard.end(),
                                       [](const Heard& h) { return !h.near || h.talker.expired(); }),
                        heard.end());
            for (Heard& h : heard) h.near = false;
            return CONTINUE;
        }
        if (event.type != Event::TALK) return CONTINUE;
        NodeAnimator* talker = event.collision.attacker;
        if (!talker) return CONTINUE;
        if (!((node.getPosition() - talker->getPosition()).length() < distance)) return CONTINUE;
        const NodePtr who = talker->getSharedPtr();
        for (Heard& h : heard)
            if (h.talker.lock() == who) {
                h.near = true;
                return CONTINUE;
            }
        if (!node.hasNoWidgets()) return CONTINUE;
        Input& input = talker->getMutableInput();
        if (input.getState() != Input::STATES_ACTION) return CONTINUE;
        node.getMutableTimer().set(anim, time);
        const NodePtr self = node.getSharedPtr();
        callback.call(
            1,
            [&](Lua& lua) {
                lua.push(who);
                lua.push(self);
            },
            [](Lua&, int) {});
        // A callback that gave the controller to a menu of its own (a
        // shop's list box) keeps it in the menu state, where the pointer
        // moves over the menu; else the talk holds it half in a menu.
        if (input.getState() != Input::STATES_GUI) input.setState(Input::STATES_SEMIGUI);
        talker->root().addChild(std::make_shared<InputStateRestore>(who), 0.0);
        heard.push_back({who, true});
        return CONTINUE;
    }

private:
    // A talker this node has talked with, and whether it was near since
    // the last update.
    struct Heard {
        std::weak_ptr<NodeAnimator> talker;
        bool near;
    };

    int anim;
    double time, distance;
    LuaValue callback;
    std::vector<Heard> heard;
};

// Turns toward the talker by at most 6 degrees a frame while TALK keeps
// arriving; at every update without one, sets its animation again.
class TalkerListener : public Command {
public:
    TalkerListener(int a, double t) : anim(a), time(t) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        switch (event.type) {
        case Event::ENTER:
            talks = true;
            angle = node.getAngle()();
            break;
        case Event::TALK:
            if (const NodeAnimator* talker = event.collision.attacker) {
                const Vector3d p = node.getPosition(), q = talker->getPosition();
                talks = true;
                angle = std::atan2(q.y - p.y, q.x - p.x);
            }
            break;
        case Event::UPDATE:
            if (talks) {
                node.setAngle(node.getAngle().moveTo(Angle(angle), PI / 30.0 * event.update.td));
                talks = false;
            } else {
                node.getMutableTimer().set(anim, time);
            }
            break;
        default:
            break;
        }
        return CONTINUE;
    }

private:
    int anim;
    double time;
    bool talks = false;
    double angle = 0.0;
};

// ---- Lua functions --------------------------------------------------------

int sendTalk(lua_State* L) { return newCommand(L, new TalkSender(luaargs::nonNegativeNumber(L, 1))); }

// The function is the last argument.
int receiveTalk(lua_State* L) {
    const int anim = integer(L, 1);
    const double time = finiteNumber(L, 2), distance = finiteNumber(L, 3);
    return newCommand(L, new TalkReceiver(anim, time, distance, L));
}

int talkerGoesAway(lua_State* L) {
    const int anim = integer(L, 1);
    return newCommand(L, new TalkerListener(anim, finiteNumber(L, 2)));
}

}  // namespace

extern const luaL_Reg talk[] = {
    ZARV_LUA_FUNCTION(sendTalk),
    ZARV_LUA_FUNCTION(receiveTalk),
    ZARV_LUA_FUNCTION(talkerGoesAway),
    {nullptr, nullptr},
};

}  // namespace libcommands
