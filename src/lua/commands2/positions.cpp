// Dynamic positions (a point and an angle worked out from a node when
// asked), the launcher that places a new node at one, and the warp to
// another node.
#include <cmath>
#include <memory>

#include "lua/commands/commands.hpp"
#include "lua/commands2/attacks.hpp"
#include "zarv/attack.hpp"
#include "zarv/input.hpp"
#include "zarv/lua_args.hpp"

// Outside the module's namespace: Lua knows the kind by the name
// "{anonymous}::DynamicPosition".
namespace {

class DynamicPosition {
public:
    virtual ~DynamicPosition() = default;
    virtual Vector3d operator()(NodeAnimator&) const { return Vector3d(); }
    virtual Angle getAngle(NodeAnimator& node) const { return node.getAngle(); }
};

}  // namespace

namespace libcommands2 {

namespace {

// The far end of a capsule attack.
class BeamTailPosition : public DynamicPosition {
public:
    explicit BeamTailPosition(std::shared_ptr<CapsuleAttack> c) : capsule(std::move(c)) {}
    Vector3d operator()(NodeAnimator&) const override { return capsule->getTail(); }

private:
    std::shared_ptr<CapsuleAttack> capsule;
};

// A point `range` from the node's aim point, behind the facing at angle 0,
// kept 1.0 short of terrain; its angle is `angle` plus the node's.
class BeamYorpPosition : public DynamicPosition {
public:
    BeamYorpPosition(double a, double r) : angle(a), range(r) {}

    Vector3d operator()(NodeAnimator& node) const override {
        const Vector3d aim = node.getInput().getAxis(Input::AXES_ACTION);
        const Vector3d offset(range * std::sin(angle), range * std::cos(angle + vx_math::PI), 0.0);
        const Vector3d w = node.toWorldDirection(offset);
        return commands::getGoalByRayTest(aim, aim + w, 1.0, node.root().getWorld());
    }
    Angle getAngle(NodeAnimator& node) const override { return Angle(angle) + node.getAngle(); }

private:
    double angle, range;
};

// A point `range` from the node, to its right at angle 0, kept the node's
// width short of terrain.
class WarpYorpPosition : public DynamicPosition {
public:
    WarpYorpPosition(double a, double r) : angle(a), range(r) {}

    Vector3d operator()(NodeAnimator& node) const override {
        const double clearance = node.getWidth();
        const Vector3d d = node.toWorldDirection(Vector3d(range * std::cos(angle), range * std::sin(angle), 0.0));
        const Vector3d p = node.getPosition();
        return commands::getGoalByRayTest(p, p + d, clearance, node.root().getWorld());
    }

private:
    double angle, range;
};

// On ENTER makes a node, places it at the position with its angle and adds
// it beside its own node (isChild false) or below it. At the top of a tree
// it goes below the node itself; a factory that makes nothing launches
// nothing.
class AnimatorLauncherWithDynamicPosition : public Command {
public:
    AnimatorLauncherWithDynamicPosition(std::shared_ptr<AnimatorFactory> f, std::shared_ptr<DynamicPosition> p,
                                        bool c)
        : factory(std::move(f)), position(std::move(p)), isChild(c) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) launch(node, event.update.td);
        return CONTINUE;
    }

    void launch(NodeAnimator& node, double td) {
        const std::shared_ptr<NodeAnimator> child = factory->create();
        if (!child) return;
        // Before addChild: the child's own ENTER sees them.
        child->setPosition((*position)(node));
        child->setAngle(position->getAngle(node));
        NodeAnimator& target = isChild || !node.parent ? node : *node.parent;
        target.addChild(child, td);
    }

private:
    std::shared_ptr<AnimatorFactory> factory;
    std::shared_ptr<DynamicPosition> position;
    bool isChild;
};

// On ENTER moves its node to where the other node is.
class YorpWarp : public Command {
public:
    explicit YorpWarp(std::shared_ptr<NodeAnimator> y) : yorp(std::move(y)) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) node.setPosition(yorp->getPosition());
        return CONTINUE;
    }

private:
    std::shared_ptr<NodeAnimator> yorp;
};

// ---- Lua functions ----------------------------------------------------------

using libcommands::newCommand;

int newPosition(lua_State* L, DynamicPosition* p) {
    Lua(L).push(std::shared_ptr<DynamicPosition>(p));
    return 1;
}

int createBeamTailPosition(lua_State* L) {
    std::shared_ptr<CapsuleAttack> capsule = capsuleArg(L, 1);
    return newPosition(L, new BeamTailPosition(std::move(capsule)));
}

int createBeamYorpPosition(lua_State* L) {
    const double angle = luaargs::finiteNumber(L, 1);
    const double range = luaargs::finiteNumber(L, 2);
    return newPosition(L, new BeamYorpPosition(angle, range));
}

int createWarpYorpPosition(lua_State* L) {
    const double angle = luaargs::finiteNumber(L, 1);
    const double range = luaargs::finiteNumber(L, 2);
    return newPosition(L, new WarpYorpPosition(angle, range));
}

int createAnimatorLauncherWithDynamicPosition(lua_State* L) {
    Lua lua(L);
    const std::shared_ptr<DynamicPosition>& position = lua.getShared<DynamicPosition>(1);
    const std::shared_ptr<AnimatorFactory>& factory = lua.getaf(2);
    const bool isChild = lua_toboolean(L, 3) != 0;
    return newCommand(L, new AnimatorLauncherWithDynamicPosition(factory, position, isChild));
}

int yorpWarp(lua_State* L) {
    const std::shared_ptr<NodeAnimator>& target = libcommands::nodeArg(L, 1);
    return newCommand(L, new YorpWarp(target));
}

}  // namespace

extern const luaL_Reg positions[] = {
    ZARV_LUA_FUNCTION(createBeamTailPosition),
    ZARV_LUA_FUNCTION(createBeamYorpPosition),
    ZARV_LUA_FUNCTION(createWarpYorpPosition),
    ZARV_LUA_FUNCTION(createAnimatorLauncherWithDynamicPosition),
    ZARV_LUA_FUNCTION(yorpWarp),
    {nullptr, nullptr},
};

}  // namespace libcommands2
