// Changers that start special moves on triggers of their own: a charge
// built from hits, a counter after being hit, and a hit inside an area
// marked by four nodes.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "lua/commands/changers.hpp"
#include "lua/commands/commands.hpp"
#include "zarv/input.hpp"

namespace libcommands {

namespace {

using Animation = MultiAnimationChanger::Animation;

void start(NodeAnimator& node, const Animation& anim) { node.getMutableTimer().set(anim.index, anim.time); }

// Each hit landed adds up to 1 to a charge (less when it follows the last
// within 4 frames); the charge holds 16 frames after a hit, then drains.
// Reaching the threshold starts the move.
class FarnholtChanger : public Command {
public:
    FarnholtChanger(const Animation& a, double t, double d) : anim(a), threshold(t), discharge(d) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        switch (event.type) {
        case Event::ENTER:
            charge = 0.0;
            timeAfterHit = 0.0;
            break;
        case Event::UPDATE:
            if (timeAfterHit > 0.0) {
                timeAfterHit = std::max(timeAfterHit - event.update.td, 0.0);
            } else {
                charge = std::max(charge - event.update.td * discharge, 0.0);
            }
            break;
        case Event::ATTACK:
            if (node.getTimer().current.index == anim.index || event.collision.damage <= 0) break;
            charge += std::min((16.0 - timeAfterHit) * 0.25, 1.0);
            if (charge >= threshold) {
                charge = 0.0;
                timeAfterHit = 0.0;
                start(node, anim);
            } else {
                timeAfterHit = 16.0;
            }
            break;
        default:
            break;
        }
        return CONTINUE;
    }

private:
    Animation anim;
    double charge = 0.0, threshold, discharge, timeAfterHit = 0.0;
};

// Once hit since its ENTER, starts the move at an update from animation time
// `time` on while the button is down.
class FourOfAKindChanger : public Command {
public:
    FourOfAKindChanger(const Animation& a, double t, Input::Buttons b) : anim(a), time(t), button(b) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            guards = false;
        } else if (event.type == Event::RECEIVE) {
            guards = true;
        } else if (event.type == Event::UPDATE) {
            if (guards && node.getTimer().current.time >= time && node.getInput().getButton(button))
                start(node, anim);
        }
        return CONTINUE;
    }

private:
    Animation anim;
    double time;
    Input::Buttons button;
    bool guards = false;
};

// Starts the move when a hit on a player or enemy lands inside the
// quadrilateral of the first four children of `points`.
class SoulSChanger : public Command {
public:
    SoulSChanger(NodePtr p, const Animation& a) : points(std::move(p)), anim(a) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type != Event::ATTACK) return CONTINUE;
        const NodeAnimator* receiver = event.collision.receiver;
        if (!receiver || !event.collision.point) return CONTINUE;
        if (!(receiver->getGroup() & (GROUP_PLAYER | GROUP_ENEMY))) return CONTINUE;
        if (crossHits(*points, *event.collision.point)) start(node, anim);
        return CONTINUE;
    }

    // Whether h lies within the area (borders included): the corners are
    // put in order by their angle about their centre, then h must lie
    // beyond the start of each edge, along the edge (for a rectangle: its
    // projection lies within it).
    static bool crossHits(const NodeAnimator& markers, const Vector3d& h) {
        if (markers.countChildren() < 4) return false;
        std::array<Vector3d, 4> p;
        for (size_t i = 0; i < 4; ++i) p[i] = markers.children[i]->getPosition();
        const Vector3d c = (p[0] + p[1] + p[2] + p[3]) * 0.25;
        std::sort(p.begin(), p.end(), [&c](const Vector3d& a, const Vector3d& b) {
            return std::atan2(a.y - c.y, a.x - c.x) < std::atan2(b.y - c.y, b.x - c.x);
        });
        for (size_t i = 0; i < 4; ++i) {
            const Vector3d& a = p[i];
            const Vector3d& b = p[(i + 1) % 4];
            if ((h - a) * (b - a) < 0.0) return false;
        }
        return true;
    }

private:
    NodePtr points;
    Animation anim;
};

// ---- Lua functions --------------------------------------------------------

int detectFarnholt(lua_State* L) {
    Animation a;
    a.time = finiteNumber(L, 1);
    a.index = integer(L, 2);
    const double threshold = finiteNumber(L, 3), discharge = finiteNumber(L, 4);
    return newCommand(L, new FarnholtChanger(a, threshold, discharge));
}

int startFourOfAKind(lua_State* L) {
    const double time = finiteNumber(L, 1);
    const Input::Buttons button = buttonArg(L, 2);
    Animation a;
    a.time = finiteNumber(L, 3);
    a.index = integer(L, 4);
    return newCommand(L, new FourOfAKindChanger(a, time, button));
}

int startSoulS(lua_State* L) {
    Animation a;
    a.time = finiteNumber(L, 1);
    a.index = integer(L, 2);
    return newCommand(L, new SoulSChanger(nodeArg(L, 3), a));
}

}  // namespace

extern const luaL_Reg specialChangers[] = {
    ZARV_LUA_FUNCTION(startSoulS),
    ZARV_LUA_FUNCTION(startFourOfAKind),
    ZARV_LUA_FUNCTION(detectFarnholt),
    {nullptr, nullptr},
};

}  // namespace libcommands
