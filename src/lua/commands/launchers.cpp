// Launchers: commands that, on ENTER (or after a distance walked), make
// nodes with a factory and add them below the node that runs them, placed
// at an offset in its frame.
#include <cmath>
#include <memory>
#include <vector>

#include "lua/commands/commands.hpp"
#include "lua/commands/moves.hpp"
#include "zarv/input.hpp"

namespace libcommands {

namespace {

// A new node of the factory at the offset in the owner's frame; nothing
// when the factory makes none.
NodePtr placed(NodeAnimator& owner, AnimatorFactory& factory, const Vector3d& offset) {
    NodePtr node = factory.create();
    if (node) node->setPosition(owner.toWorldSpace(offset));
    return node;
}

// Facing the owner's way turned by `angle`.
class AnimatorLauncher : public Command {
public:
    AnimatorLauncher(FactoryPtr f, const Vector3d& p, double a) : factory(std::move(f)), position(p), angle(a) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) launch(node, event.update.td);
        return CONTINUE;
    }

protected:
    void launch(NodeAnimator& owner, double t) {
        const NodePtr node = placed(owner, *factory, position);
        if (!node) return;
        node->setAngle(owner.getAngle() + Angle(angle));
        owner.addChild(node, t);
    }

private:
    FactoryPtr factory;
    Vector3d position;
    double angle;
};

// Launches once every `interval` of the way the owner walks (and at once
// when its animation wraps or changes), at most once per update.
class DiscreteAnimatorLauncher : public AnimatorLauncher {
public:
    DiscreteAnimatorLauncher(FactoryPtr f, const Vector3d& p, double i)
        : AnimatorLauncher(std::move(f), p, 0.0), interval(i), distance(i) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type != Event::UPDATE) return CONTINUE;
        if (node.getTimer().current.event != Timer::NONE) distance = interval;
        distance += (node.getPosition() - node.getPreviousPosition()).length();
        if (distance >= interval) {
            distance -= interval;
            launch(node, event.update.td);
        }
        return CONTINUE;
    }

private:
    double interval, distance;
};

// Pointed forward, tilted up or down toward the owner's aim point.
class AnimatorLauncherWithInput : public Command {
public:
    AnimatorLauncherWithInput(FactoryPtr f, const Vector3d& p) : factory(std::move(f)), position(p) {}

    ExecuteResult executeCommand(NodeAnimator& owner, const Event& event) override {
        if (event.type != Event::ENTER) return CONTINUE;
        const NodePtr node = placed(owner, *factory, position);
        if (!node) return CONTINUE;
        // From the launch point, not from what the node answers: a node need
        // not echo setPosition.
        const Vector3d d = owner.getInput().getAxis(Input::AXES_ACTION) - owner.toWorldSpace(position);
        const Vector3d f = owner.toWorldDirection(Vector3d(0.0, 1.0, 0.0));
        const double k = std::max(d * f, 0.0);
        const Vector3d v(k * f.x, k * f.y, d.z);
        const double l = v.length();
        node->setDirection(l > 0.0 ? v * (1.0 / l) : Vector3d(1.0, 0.0, 0.0));
        owner.addChild(node, event.update.td);
        return CONTINUE;
    }

private:
    FactoryPtr factory;
    Vector3d position;
};

// Pointed along a direction in the owner's frame.
class AnimatorLauncher2 : public Command {
public:
    AnimatorLauncher2(FactoryPtr f, const Vector3d& p, const Vector3d& d)
        : factory(std::move(f)), position(p), direction(d) {}

    ExecuteResult executeCommand(NodeAnimator& owner, const Event& event) override {
        if (event.type != Event::ENTER) return CONTINUE;
        const NodePtr node = placed(owner, *factory, position);
        if (!node) return CONTINUE;
        node->setDirection(owner.toWorldDirection(direction));
        owner.addChild(node, event.update.td);
        return CONTINUE;
    }

private:
    FactoryPtr factory;
    Vector3d position, direction;
};

// One node of each factory, in order, all at one point facing the owner's way.
class MultiAnimatorLauncher : public Command {
public:
    MultiAnimatorLauncher(std::vector<FactoryPtr> f, const Vector3d& p) : factories(std::move(f)), position(p) {}

    ExecuteResult executeCommand(NodeAnimator& owner, const Event& event) override {
        if (event.type != Event::ENTER) return CONTINUE;
        for (const FactoryPtr& f : factories) {
            const NodePtr node = placed(owner, *f, position);
            if (!node) continue;
            node->setAngle(owner.getAngle());
            owner.addChild(node, event.update.td);
        }
        return CONTINUE;
    }

private:
    std::vector<FactoryPtr> factories;
    Vector3d position;
};

// Moves the one cursor node below the owner, to the owner's aim point.
class TargetCursorLauncher : public Command {
public:
    explicit TargetCursorLauncher(NodePtr c) : cursor(std::move(c)) {}

    ExecuteResult executeCommand(NodeAnimator& owner, const Event& event) override {
        if (event.type != Event::ENTER) return CONTINUE;
        const Vector3d aim = owner.getInput().getAxis(Input::AXES_ACTION);
        if (cursor->parent) NodeAnimator::terminate(cursor);
        cursor->setPosition(aim);
        cursor->setAngle(owner.getAngle());
        owner.addChild(cursor, event.update.td);
        return CONTINUE;
    }

private:
    NodePtr cursor;
};

// ---- Lua functions --------------------------------------------------------

int createAnimatorLauncher(lua_State* L) {
    const Vector3d p = vector(L, 1);
    return newCommand(L, new AnimatorLauncher(factoryArg(L, 2), p, 0.0));
}

int createAnimatorLauncherWithAngle(lua_State* L) {
    const Vector3d p = vector(L, 1);
    const double angle = finiteNumber(L, 2);
    return newCommand(L, new AnimatorLauncher(factoryArg(L, 3), p, angle));
}

int createDiscreteAnimatorLauncher(lua_State* L) {
    const Vector3d p = vector(L, 1);
    const FactoryPtr f = factoryArg(L, 2);
    return newCommand(L, new DiscreteAnimatorLauncher(f, p, luaargs::nonNegativeNumber(L, 3)));
}

int createAnimatorLauncherWithInput(lua_State* L) {
    const Vector3d p = vector(L, 1);
    return newCommand(L, new AnimatorLauncherWithInput(factoryArg(L, 2), p));
}

int createAnimatorLauncherWithDirection(lua_State* L) {
    const Vector3d p = vector(L, 1), d = vector(L, 2);
    return newCommand(L, new AnimatorLauncher2(factoryArg(L, 3), p, d));
}

// The factories are the values of the table, in lua_next order.
int createMultiAnimatorLauncher(lua_State* L) {
    const Vector3d p = vector(L, 1);
    tableArg(L, 2);
    std::vector<FactoryPtr> factories;
    factories.reserve(countLuaTable(L, 2));
    lua_pushnil(L);
    while (lua_next(L, 2)) {
        factories.push_back(sharedValueOf<AnimatorFactory>(L, -1, 2, "table values must be factories"));
        lua_pop(L, 1);
    }
    return newCommand(L, new MultiAnimatorLauncher(std::move(factories), p));
}

int createTargetCursorLauncher(lua_State* L) { return newCommand(L, new TargetCursorLauncher(nodeArg(L, 1))); }

}  // namespace

extern const luaL_Reg launchers[] = {
    ZARV_LUA_FUNCTION(createAnimatorLauncher),
    ZARV_LUA_FUNCTION(createAnimatorLauncherWithAngle),
    ZARV_LUA_FUNCTION(createAnimatorLauncherWithDirection),
    ZARV_LUA_FUNCTION(createAnimatorLauncherWithInput),
    ZARV_LUA_FUNCTION(createDiscreteAnimatorLauncher),
    ZARV_LUA_FUNCTION(createTargetCursorLauncher),
    ZARV_LUA_FUNCTION(createMultiAnimatorLauncher),
    {nullptr, nullptr},
};

}  // namespace libcommands
