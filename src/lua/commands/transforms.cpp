// Transforms as drawables (turning a part inside another transform), the
// commands that drive a transform's angle and scale from curves, and the
// command that keeps a child node at its node.
#include <cmath>
#include <memory>

#include "lua/commands/meshes.hpp"
#include "zarv/particle.hpp"

namespace libcommands {

namespace {

// Poses `transform` from the curves at (animation index, progress through
// that animation) of the node's current clock item. An animation of no
// length (or a progress that is no number) samples at 0.
void sampleCurves(const NodeAnimator& node, MeshTransform& transform, const ParticleAngle& angle,
                  const ParticleVector3d& scale) {
    const Timer::Item& current = node.getTimer().current;
    const double length = node.getAnimationTimeOf(current.index);
    double k = current.time / length;
    if (!(length > 0.0) || !std::isfinite(k)) k = 0.0;
    transform.rotation->setAngle(angle.get(current.index, k));
    transform.scale = scale.get(current.index, k);
}

// Poses its transform on every UPDATE.
class YRotationCommand : public Command {
public:
    YRotationCommand(std::shared_ptr<MeshTransform> t, std::shared_ptr<ParticleAngle> a,
                     std::shared_ptr<ParticleVector3d> s)
        : transform(std::move(t)), angle(std::move(a)), scale(std::move(s)) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::UPDATE) sampleCurves(node, *transform, *angle, *scale);
        return CONTINUE;
    }

private:
    std::shared_ptr<MeshTransform> transform;
    std::shared_ptr<ParticleAngle> angle;
    std::shared_ptr<ParticleVector3d> scale;
};

// Poses the transform of another command on ENTER and every UPDATE, so the
// first frame is posed too.
class CommandTransformer : public Command {
public:
    CommandTransformer(CommandPtr t, std::shared_ptr<ParticleAngle> a, std::shared_ptr<ParticleVector3d> s)
        : target(std::move(t)), angle(std::move(a)), scale(std::move(s)) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER || event.type == Event::UPDATE) {
            const std::shared_ptr<MeshTransform> transform = target->getTransform();
            if (transform) sampleCurves(node, *transform, *angle, *scale);
        }
        return CONTINUE;
    }

private:
    CommandPtr target;
    std::shared_ptr<ParticleAngle> angle;
    std::shared_ptr<ParticleVector3d> scale;
};

// On ENTER adds a child from the factory at the node's position and angle
// and keeps it there after every UPDATE; ends on the UPDATE after the child
// has left (at once when the factory made none).
class TransformSynchronizer : public Command {
public:
    explicit TransformSynchronizer(FactoryPtr f) : factory(std::move(f)) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        switch (event.type) {
        case Event::ENTER:
            child = factory->create();
            if (child) {
                follow(node);
                node.addChild(child, 0.0);
            }
            return CONTINUE;
        case Event::UPDATE:
            if (!child || !child->parent) return DONE;
            follow(node);
            return CONTINUE;
        default:
            return CONTINUE;
        }
    }

private:
    void follow(const NodeAnimator& node) {
        child->setPosition(node.getPosition());
        child->setAngle(node.getAngle());
    }

    FactoryPtr factory;
    NodePtr child;
};

// ---- Lua functions --------------------------------------------------------

int createZRotationTransform(lua_State* L) {
    return newMesh(L, std::make_shared<ZRotationTransform>(meshArg(L, 1)));
}

int createBillboardRotationTransform(lua_State* L) {
    return newMesh(L, std::make_shared<BillboardTransform>(meshArg(L, 1)));
}

int createXRotationTransform(lua_State* L) {
    return newMesh(L, std::make_shared<XRotationTransform>(meshArg(L, 1)));
}

int addYRotationToMesh(lua_State* L) { return newMesh(L, std::make_shared<YRotationTransform>(meshArg(L, 1))); }

// A drawable that is no transform has nothing to pose: refused here.
int changeRotationScale(lua_State* L) {
    Lua lua(L);
    auto transform = std::dynamic_pointer_cast<MeshTransform>(meshArg(L, 1));
    if (!transform) luaL_argerror(L, 1, "transform expected");
    return newCommand(L, new YRotationCommand(std::move(transform), lua.getShared<ParticleAngle>(2),
                                              lua.getShared<ParticleVector3d>(3)));
}

int changeRotationScaleOfCommand(lua_State* L) {
    Lua lua(L);
    return newCommand(L, new CommandTransformer(commandArg(L, 1), lua.getShared<ParticleAngle>(2),
                                                lua.getShared<ParticleVector3d>(3)));
}

int syncTransform(lua_State* L) { return newCommand(L, new TransformSynchronizer(factoryArg(L, 1))); }

}  // namespace

extern const luaL_Reg transforms[] = {
    ZARV_LUA_FUNCTION(syncTransform),
    ZARV_LUA_FUNCTION(addYRotationToMesh),
    ZARV_LUA_FUNCTION(changeRotationScale),
    ZARV_LUA_FUNCTION(changeRotationScaleOfCommand),
    ZARV_LUA_FUNCTION(createZRotationTransform),
    ZARV_LUA_FUNCTION(createXRotationTransform),
    ZARV_LUA_FUNCTION(createBillboardRotationTransform),
    {nullptr, nullptr},
};

}  // namespace libcommands
