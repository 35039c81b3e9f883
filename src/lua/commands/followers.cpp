// Position followers and offsets: nodes placed relative to their parent (at
// an offset in its frame, on a bone, along a path in its frame, toward a
// goal that terrain cuts short), a node that pushes its position to another,
// and the recorder of the previous position.
#include <climits>
#include <cmath>
#include <memory>
#include <string>

#include "lua/commands/bullets.hpp"
#include "lua/commands/commands.hpp"
#include "lua/commands/moves.hpp"
#include "vx/anim/armature.hpp"
#include "vx/anim/bonematrices.hpp"
#include "zarv/particle.hpp"

namespace libcommands {

namespace {

constexpr double PI = 3.141592653589793;

// Places the node at `offset` in its parent's frame and gives it the
// parent's heading.
class PositionSynchronizer : public Command {
public:
    explicit PositionSynchronizer(const Vector3d& o) : offset(o) {}
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER || event.type == Event::UPDATE) {
            NodeAnimator& p = parentOf(node, "syncPositionToParent");
            node.setPosition(p.toWorldSpace(offset));
            node.setAngle(p.getAngle());
        }
        return CONTINUE;
    }

private:
    Vector3d offset;
};

// Pushes the node's position to another node at every update (a cursor
// that follows the player).
class PositionSyncronizer : public Command {
public:
    explicit PositionSyncronizer(std::shared_ptr<NodeAnimator> n) : input(std::move(n)) {}
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::UPDATE) input->setPosition(node.getPosition());
        return CONTINUE;
    }

private:
    std::shared_ptr<NodeAnimator> input;
};

// Moves the node by the curve's value at the animation's progress, in the
// node's own frame, at every ENTER and UPDATE.
class PositionChanger : public Command {
public:
    explicit PositionChanger(std::shared_ptr<ParticleVector3d> c) : position(std::move(c)) {}
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER || event.type == Event::UPDATE)
            node.setPosition(node.toWorldSpace(position->get(0, animationProgress(node))));
        return CONTINUE;
    }

private:
    std::shared_ptr<ParticleVector3d> position;
};

// Keeps the node where it entered in its parent's frame, turning with the
// parent, and runs the node's clock with the time the parent has spent in
// its animation since then. Ends when the parent's animation changes (or is
// about to) and when the node's own animation loops or changes.
class OffsetKeeper : public Command {
public:
    explicit OffsetKeeper(const char* n) : name(n) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            enter(node, event.update.td);
        } else if (event.type == Event::UPDATE) {
            return follow(node);
        }
        return CONTINUE;
    }

protected:
    void enter(NodeAnimator& node, double elapsed) {
        NodeAnimator& p = parentOf(node, name);
        parentClock.enter(p, elapsed);
        offset = offsetInFrame(p, node.getPosition());
        offsetAngle = node.getAngle()() - p.getAngle()();
    }

    ExecuteResult follow(NodeAnimator& node) {
        NodeAnimator& p = parentOf(node, name);
        if (parentClock.changed(p) || p.getTimer().next.event == Timer::CHANGE) return DONE;
        runClockTo(node, parentClock.elapsed(p));
        node.setAngle(Angle(offsetAngle) + p.getAngle());
        node.setPosition(p.toWorldSpace(offset));
        return node.getTimer().current.event != Timer::NONE ? DONE : CONTINUE;
    }

    const char* name;
    ParentClock parentClock;
    Vector3d offset;
    double offsetAngle = 0.0;
};

// An offset keeper whose offset a Lua function gives at every update, from
// the node's animation time.
class DynamicOffsetKeeper : public OffsetKeeper {
public:
    explicit DynamicOffsetKeeper(lua_State* L) : OffsetKeeper("keepDynamicOffset"), callback(L) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::UPDATE) {
            const double time = node.getTimer().current.time;
            Vector3d v;
            callback.call(
                3, [time](Lua& lua) { lua.push(time); },
                [&v](Lua& lua, int first) {
                    v.x = lua.toNumber(first, "keepDynamicOffset");
                    v.y = lua.toNumber(first + 1, "keepDynamicOffset");
                    v.z = lua.toNumber(first + 2, "keepDynamicOffset");
                });
            if (!v.isFinite()) throw std::out_of_range("keepDynamicOffset: the offset is not finite");
            offset = v;
        }
        return OffsetKeeper::executeCommand(node, event);
    }

private:
    LuaValue callback;
};

// Moves the node from where it entered to `goal` in the parent's frame over
// `time` frames of its own clock, and on past it; terrain on the way stops
// the goal 0.1 short (halfway when the terrain is 0.1 or nearer).
class MoveInParentSpace : public Command {
public:
    MoveInParentSpace(const Vector3d& g, double t) : goal(g), time(t) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            startW = node.getPosition();
            goalW = parentOf(node, "moveInParentSpace").toWorldSpace(goal);
            bool hit = false;
            const Vector3d h = terrainOnSegment(node, startW, goalW, hit);
            if (hit) {
                const double l = (startW - h).length();
                const double k = l > 0.1 ? (l - 0.1) / l : 0.5;
                goalW = startW * (1.0 - k) + h * k;
            }
            offset = node.getTimer().current.time - event.update.td;
            if (time <= 0.0) node.setPosition(goalW);
        } else if (event.type == Event::UPDATE && time > 0.0) {
            const double k = (node.getTimer().current.time - offset) / time;
            node.setPosition(startW * (1.0 - k) + goalW * k);
        }
        return CONTINUE;
    }

private:
    Vector3d goal;
    Vector3d startW, goalW;
    double time;
    double offset = 0.0;
};

// Turns the node toward a point in its parent's frame.
class LookatInParentSpace : public Command {
public:
    explicit LookatInParentSpace(const Vector3d& p) : position(p) {}
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::UPDATE) {
            const Vector3d d = parentOf(node, "lookatInParentSpace").toWorldSpace(position) - node.getPosition();
            node.setAngle(Angle(std::atan2(d.y, d.x)));
        }
        return CONTINUE;
    }

private:
    Vector3d position;
};

// Eases the node from where it entered to a goal (in its parent's frame or
// its own) over one play of its animation; terrain cuts the goal short.
class ConstantTimeMotion : public Command {
public:
    ConstantTimeMotion(const Vector3d& g, bool parentSpace) : localGoal(g), inParentSpace(parentSpace) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            start = node.getPosition();
            const Animator& frame = inParentSpace ? parentOf(node, "moveAtConstantTime") : node;
            goal = goalOfBullet(node.root().getWorld(), start, frame.toWorldSpace(localGoal));
        } else if (event.type == Event::UPDATE) {
            const double k = (1.0 - std::cos(PI * animationProgress(node))) / 2.0;
            node.setPosition(start * (1.0 - k) + goal * k);
        }
        return CONTINUE;
    }

private:
    Vector3d localGoal, start, goal;
    bool inParentSpace;
};

// Keeps the node on the point of the parent's skinned model that a bone
// carries, posed by the parent's clock.
class BoneLinkedPosition : public Command {
public:
    BoneLinkedPosition(int bone, const Vector3& p) : boneIndex(bone), initialPosition(p) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type != Event::ENTER && event.type != Event::UPDATE) return CONTINUE;
        NodeAnimator& p = parentOf(node, "linkPositionToBone");
        const VxArmature& armature = p.getArmature();
        if (!armature) throw std::out_of_range("linkPositionToBone: the parent has no armature");
        if (boneIndex >= armature->getNumBones())
            throw std::out_of_range("linkPositionToBone: " +
                                    VxArmatureInstance::noSuch("bone", boneIndex, armature->getNumBones()));
        // A pose is made for one armature; another one gets a pose of its own.
        if (!pose || armature != poseArmature) {
            pose = std::make_unique<VxCurrentPose>(armature);
            matrices = std::make_unique<VxBoneMatrices>(armature->getNumBones());
            poseArmature = armature;
        }
        const Timer::Item& c = p.getTimer().current;
        pose->update(armature, c.index, c.time);
        matrices->set(armature, pose->get());
        const Matrix& m = matrices->matrices[size_t(boneIndex)];
        const Vector3& x = initialPosition;
        const Vector3d v(m.r0.x * x.x + m.r0.y * x.y + m.r0.z * x.z + m.r0.w,
                         m.r1.x * x.x + m.r1.y * x.y + m.r1.z * x.z + m.r1.w,
                         m.r2.x * x.x + m.r2.y * x.y + m.r2.z * x.z + m.r2.w);
        node.setPosition(p.toWorldSpace(v));
        return CONTINUE;
    }

private:
    int boneIndex;
    Vector3 initialPosition;
    VxArmature poseArmature;
    std::unique_ptr<VxCurrentPose> pose;
    std::unique_ptr<VxBoneMatrices> matrices;
};

// Answers the node's previous position: where it was when this command
// last ran.
class PreviousPositionRecorder : public Command {
public:
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER || event.type == Event::UPDATE) previousPosition = node.getPosition();
        return CONTINUE;
    }
    Vector3d getPreviousPosition() const override { return previousPosition; }
    const Command* find(Type type) const override { return type == PREVIOUS_POSITION ? this : nullptr; }

private:
    Vector3d previousPosition;
};

// ---- Lua functions --------------------------------------------------------

// x, y, z from arguments i, i + 1, i + 2, each finite.
Vector3d pointArg(lua_State* L, int i) {
    const double x = finiteNumber(L, i), y = finiteNumber(L, i + 1), z = finiteNumber(L, i + 2);
    return Vector3d(x, y, z);
}

int syncPositionToParent(lua_State* L) { return newCommand(L, new PositionSynchronizer(vector(L, 1))); }

int sendPlayerPositionToCursor(lua_State* L) { return newCommand(L, new PositionSyncronizer(nodeArg(L, 1))); }

int changePosition(lua_State* L) {
    return newCommand(L, new PositionChanger(Lua(L).getShared<ParticleVector3d>(1)));
}

int keepOffset(lua_State* L) { return newCommand(L, new OffsetKeeper("keepOffset")); }

int keepDynamicOffset(lua_State* L) { return newCommand(L, new DynamicOffsetKeeper(L)); }

int moveInParentSpace(lua_State* L) {
    const Vector3d goal = pointArg(L, 1);
    return newCommand(L, new MoveInParentSpace(goal, finiteNumber(L, 4)));
}

int lookatInParentSpace(lua_State* L) { return newCommand(L, new LookatInParentSpace(pointArg(L, 1))); }

int moveAtConstantTime(lua_State* L) {
    const Vector3d goal = pointArg(L, 1);
    luaargs::checkType(L, 4, LUA_TBOOLEAN);
    return newCommand(L, new ConstantTimeMotion(goal, lua_toboolean(L, 4) != 0));
}

int linkPositionToBone(lua_State* L) {
    const int bone = int(rangedInteger(L, 1, 0, INT_MAX, "bone index of 0 or more expected"));
    const Vector3d p = pointArg(L, 2);
    return newCommand(L, new BoneLinkedPosition(bone, Vector3(float(p.x), float(p.y), float(p.z))));
}

int recordPreviousPosition(lua_State* L) { return newCommand(L, new PreviousPositionRecorder()); }

}  // namespace

extern const luaL_Reg followers[] = {
    ZARV_LUA_FUNCTION(sendPlayerPositionToCursor),
    ZARV_LUA_FUNCTION(recordPreviousPosition),
    ZARV_LUA_FUNCTION(syncPositionToParent),
    ZARV_LUA_FUNCTION(keepOffset),
    ZARV_LUA_FUNCTION(lookatInParentSpace),
    ZARV_LUA_FUNCTION(moveInParentSpace),
    ZARV_LUA_FUNCTION(keepDynamicOffset),
    ZARV_LUA_FUNCTION(moveAtConstantTime),
    ZARV_LUA_FUNCTION(changePosition),
    ZARV_LUA_FUNCTION(linkPositionToBone),
    {nullptr, nullptr},
};

}  // namespace libcommands
