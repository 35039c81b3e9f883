// The drumel move: prepared nodes that a character releases one by one;
// each rises, slides back, runs to points around a sight and shoots three
// times, flies back above the character and drops onto it.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "lua/commands/commands.hpp"
#include "lua/commands/motions.hpp"
#include "lua/commands/moves.hpp"

namespace libcommands {

namespace {

constexpr double PI = 3.141592653589793;
constexpr double GOLDEN_ANGLE = 2.399963229728653;

// Rises 2.5 from where it entered, easing in and out over the animation.
class DrumelRiseMotion : public Command {
public:
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            a = node.getPosition();
            b = a + Vector3d(0.0, 0.0, 2.5);
        } else if (event.type == Event::UPDATE) {
            const double u = animationProgress(node);
            const double k = u <= 0.5 ? 2.0 * u * u : 1.0 - 2.0 * (1.0 - u) * (1.0 - u);
            node.setPosition(a * (1.0 - k) + b * k);
        }
        return CONTINUE;
    }

private:
    Vector3d a, b;
};

// Slides one unit backwards from where it entered, easing in.
class DrumelDetachMotion : public Command {
public:
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            a = node.getPosition();
            b = a + node.toWorldDirection(Vector3d(0.0, -1.0, 0.0));
        } else if (event.type == Event::UPDATE) {
            const double u = animationProgress(node);
            node.setPosition(a * (1.0 - u * u) + b * (u * u));
        }
        return CONTINUE;
    }

private:
    Vector3d a, b;
};

// Drops from 2 above the character onto it over the animation.
class DrumelFallMotion : public Command {
public:
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::UPDATE) {
            const double u = animationProgress(node);
            node.setPosition(parentOf(node, "drumelFallMotion").getPosition() + Vector3d(0.0, 0.0, 2.0 * (1.0 - u * u)));
        }
        return CONTINUE;
    }
};

// Flies to 2 above the character; on arrival starts the fall animation.
class DrumelBackMotion : public Command {
public:
    DrumelBackMotion(double v, int fall) : velocity(v), animFall(fall) {}
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::UPDATE) {
            const Vector3d goal = parentOf(node, "drumelBackMotion").getPosition() + Vector3d(0.0, 0.0, 2.0);
            Vector3d p = node.getPosition();
            const bool arrived = p.reached(goal, velocity * event.update.td);
            node.setPosition(p);
            if (arrived) node.getMutableTimer().set(animFall, 0.0);
        }
        return CONTINUE;
    }

private:
    double velocity;
    int animFall;
};

// Runs to a point 4 from the sight (a golden angle further round for each
// shot), stops there or at terrain and shoots; after the third shot flies
// back.
class DrumelRunMotion : public Command {
public:
    DrumelRunMotion(int run, int shot, int back, std::shared_ptr<NodeAnimator> c, double angle)
        : animRun(run), animShot(shot), animBack(back), cursor(std::move(c)), initialAngle(angle) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        const Timer& timer = node.getTimer();
        if (event.type == Event::ENTER) {
            if (timer.current.index == animRun) {
                lock = false;
                time = 0.0;
            }
        } else if (event.type == Event::UPDATE) {
            if (timer.current.index == animRun) {
                run(node, event.update.td);
            } else if (timer.current.index == animShot) {
                if (timer.next.event == Timer::LOOP) {
                    ++count;
                    node.getMutableTimer().set(count > 2 ? animBack : animRun, 0.0);
                }
            } else {
                count = 0;
            }
        }
        return CONTINUE;
    }

private:
    void run(NodeAnimator& node, double td) {
        double v = 0.5 * std::min(time / 15.0, 1.0);
        const Vector3d p = node.getPosition();
        if (!lock) sight = cursor->getPosition();
        const double theta = count * GOLDEN_ANGLE + initialAngle;
        const Vector3d target = sight + Vector3d(4.0 * std::cos(theta), 4.0 * std::sin(theta), 0.0);
        const double l = (target - p).length();
        lock = l <= 1.0;
        if (lock) v = std::min(std::sqrt(l / 4.0), v);
        Vector3d g = p;
        const bool arrived = g.reached(target, v * td);
        if (terrainBetween(node, p, g)) {
            lookat(node, p, sight);
            node.getMutableTimer().set(animShot, 0.0);
        } else {
            node.setPosition(g);
            if (arrived) {
                lookat(node, p, sight);
                node.getMutableTimer().set(animShot, 0.0);
            } else if (!lock) {
                lookat(node, p, g);
            } else {
                // The facing closes on the sight as the distance shrinks.
                const double w = std::atan2(sight.y - p.y, sight.x - p.x);
                const double delta = Angle(w - node.getAngle()())();
                const double m = l * PI;
                if (std::fabs(delta) >= m) node.setAngle(Angle(delta > 0.0 ? w - m : w + m));
            }
        }
        time += td;
    }

    int animRun, animShot, animBack;
    int count = 0;
    std::shared_ptr<NodeAnimator> cursor;
    Vector3d sight;
    double initialAngle;
    double time = 0.0;
    bool lock = false;
};

// Releases the next drumel that is out of play on every ENTER, along the
// segment a..b of the character's frame (the first at a, the last at b).
class DrumelLauncher : public Command {
public:
    DrumelLauncher(std::vector<std::shared_ptr<NodeAnimator>> b, const Vector3d& pa, const Vector3d& pb)
        : bits(std::move(b)), a(pa), b(pb) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type != Event::ENTER) return CONTINUE;
        const size_t n = bits.size();
        for (size_t i = 0; i < n; ++i) {
            if (bits[i]->parent) continue;
            const std::shared_ptr<NodeAnimator> bit = bits[i];
            const double k = double(i) / double(std::max<size_t>(n - 1, 1));
            bit->setPosition(node.toWorldSpace(a * (1.0 - k) + b * k));
            bit->setAngle(node.getAngle());
            node.addChild(bit, event.update.td);
            break;
        }
        return CONTINUE;
    }

private:
    std::vector<std::shared_ptr<NodeAnimator>> bits;
    Vector3d a, b;
};

// ---- Lua functions --------------------------------------------------------

int drumelRiseMotion(lua_State* L) { return newCommand(L, new DrumelRiseMotion()); }

int drumelDetachMotion(lua_State* L) { return newCommand(L, new DrumelDetachMotion()); }

int drumelFallMotion(lua_State* L) { return newCommand(L, new DrumelFallMotion()); }

// A negative velocity flies away from the point above the character.
int drumelBackMotion(lua_State* L) {
    const double v = finiteNumber(L, 1);
    return newCommand(L, new DrumelBackMotion(v, integer(L, 2)));
}

int drumelRunMotion(lua_State* L) {
    const int run = integer(L, 1), shot = integer(L, 2), back = integer(L, 3);
    const NodePtr& cursor = nodeArg(L, 4);
    return newCommand(L, new DrumelRunMotion(run, shot, back, cursor, finiteNumber(L, 5)));
}

// The drumels are the values of a table keyed 1..n.
int createDrumelLauncher(lua_State* L) {
    const Vector3d a = vector(L, 1), b = vector(L, 2);
    tableArg(L, 3);
    std::vector<NodePtr> bits(countLuaTable(L, 3));
    lua_pushnil(L);
    while (lua_next(L, 3)) {
        NodePtr bit = sharedValueOf<NodeAnimator>(L, -1, 3, "table values must be nodes");
        bits[size_t(tableKey(L, 3, 1, (long long)bits.size()) - 1)] = std::move(bit);
        lua_pop(L, 1);
    }
    return newCommand(L, new DrumelLauncher(std::move(bits), a, b));
}

}  // namespace

extern const luaL_Reg drumel[] = {
    ZARV_LUA_FUNCTION(drumelRunMotion),
    ZARV_LUA_FUNCTION(drumelBackMotion),
    ZARV_LUA_FUNCTION(drumelFallMotion),
    ZARV_LUA_FUNCTION(drumelDetachMotion),
    ZARV_LUA_FUNCTION(drumelRiseMotion),
    ZARV_LUA_FUNCTION(createDrumelLauncher),
    {nullptr, nullptr},
};

}  // namespace libcommands
