// Rotation commands that are also the node's position: upright with a
// position of its own, unturned, camera-facing, and the front-layer cursor.
#include "lua/commands/rotations.hpp"

#include "lua/commands/zrotation.hpp"

namespace libcommands {

namespace {

// The quarter turn between a node's angle and an upright or billboard transform: setAngle
// subtracts it and getAngle adds it back, so an angle of pi/2 is stored as a rotation of 0 and
// read back as pi/2.
constexpr double HALF_PI = 1.5707963267948966;

// The roles a rotation command answers in find: position, angle and transform all resolve to the
// same command.
bool placeRole(Animator::Type type) {
    return type == Animator::POSITION || type == Animator::ANGLE || type == Animator::TRANSFORM;
}

}  // namespace

// The location is overwritten on every draw, so a position set through setPosition lasts only
// until the next render of the node.
void showAtNode(const std::shared_ptr<MeshTransform>& transform, NodeAnimator& node) {
    transform->location = node.getPosition() + shakeOffset(node.getPause());
    mesh::show(transform);
}

// ---- NoRotationCommand --------------------------------------------------------

NoRotationCommand::NoRotationCommand(std::shared_ptr<BasicMeshRenderer> mesh)
    : transform(std::make_shared<NoRotationTransform>(std::move(mesh))) {}

NoRotationCommand::~NoRotationCommand() = default;

// Only RENDER does anything, and every event gives CONTINUE, so this command never ends its node
// by itself.
Animator::ExecuteResult NoRotationCommand::executeCommand(NodeAnimator& node, const Event& event) {
    if (event.type == Event::RENDER) showAtNode(transform, node);
    return CONTINUE;
}

const Command* NoRotationCommand::find(Type type) const { return placeRole(type) ? this : nullptr; }

// ---- BillboardRotationCommand -------------------------------------------------

BillboardRotationCommand::BillboardRotationCommand(std::shared_ptr<BasicMeshRenderer> mesh)
    : transform(std::make_shared<BillboardTransform>(std::move(mesh))) {}

BillboardRotationCommand::~BillboardRotationCommand() = default;

// A node angle of pi turns the billboard by pi/2 in the screen plane; an angle of pi/2 leaves it
// unturned.
Animator& BillboardRotationCommand::setAngle(const Angle& a) {
    transform->rotation->setAngle(a() - HALF_PI);
    return *this;
}

Angle BillboardRotationCommand::getAngle() const { return Angle(transform->getAngle() + HALF_PI); }

// Turns local directions by the stored rotation, a - pi/2, not by the node's angle a itself.
Vector3d BillboardRotationCommand::toWorldDirection(const Vector3d& v) const {
    return v.rotateZ(transform->getAngle());
}

Animator::ExecuteResult BillboardRotationCommand::executeCommand(NodeAnimator& node, const Event& event) {
    if (event.type == Event::RENDER) showAtNode(transform, node);
    return CONTINUE;
}

const Command* BillboardRotationCommand::find(Type type) const { return placeRole(type) ? this : nullptr; }

namespace {

// An upright mesh whose position is its own: never copied from the node,
// never culled, never shaken. Its width is the node's width and height.
class ZRotationCommand2 : public Command {
public:
    // The one size w serves as both width and height.
    ZRotationCommand2(std::shared_ptr<BasicMeshRenderer> mesh, double w)
        : transform(std::make_shared<ZRotationTransform>(std::move(mesh))), width(w) {}

    double getWidth() const override { return width; }
    double getHeight() const override { return width; }
    Vector3d getPosition() const override { return transform->location; }
    void setPosition(const Vector3d& p) override { transform->location = p; }
    Animator& setAngle(const Angle& a) override {
        transform->rotation->setAngle(a() - HALF_PI);
        return *this;
    }
    Angle getAngle() const override { return Angle(transform->getAngle()() + HALF_PI); }
    Vector3d toWorldDirection(const Vector3d& v) const override { return v.rotateZ(transform->getAngle()()); }
    std::shared_ptr<MeshTransform> getTransform() const override { return transform; }
    // The node is ignored: the transform is queued at its own location, so setPosition alone
    // decides where the mesh appears.
    ExecuteResult executeCommand(NodeAnimator&, const Event& event) override {
        if (event.type == Event::RENDER) mesh::show(transform);
        return CONTINUE;
    }
    const Command* find(Type type) const override { return placeRole(type) ? this : nullptr; }

private:
    std::shared_ptr<ZRotationTransform> transform;
    double width;
};

// A billboard over another command's mesh that keeps that command alive.
class BillboardRotationCommand2 : public BillboardRotationCommand {
public:
    // The billboard draws c's mesh, and the held command stays alive as long as the billboard
    // does.
    explicit BillboardRotationCommand2(const CommandPtr& c) : BillboardRotationCommand(c->getMesh()), mesh(c) {}

private:
    CommandPtr mesh;
};

// A billboard always drawn in the front layer, at the node, unshaken.
class CursorRotationCommand : public BillboardRotationCommand {
public:
    // The layer wraps the same transform, so rotation and location set on the billboard also apply
    // to what the layer queues.
    explicit CursorRotationCommand(std::shared_ptr<BasicMeshRenderer> mesh)
        : BillboardRotationCommand(std::move(mesh)), layer(std::make_shared<MeshLayer>(transform, VxGLL_FRONT)) {}

    // Replaces the base render: the location is copied from the node with no shake offset, and the
    // layer is queued instead of the bare transform.
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::RENDER) {
            transform->location = node.getPosition();
            mesh::show(layer);
        }
        return CONTINUE;
    }

private:
    std::shared_ptr<MeshLayer> layer;
};

// ---- Lua functions --------------------------------------------------------

int addZRotationToCommand(lua_State* L) {
    // The mesh comes from the command in argument 1; argument 2 becomes the width.
    std::shared_ptr<BasicMeshRenderer> mesh = commandMesh(L, 1);
    return newCommand(L, new ZRotationCommand2(std::move(mesh), finiteNumber(L, 2)));
}

int addNoRotation(lua_State* L) { return newCommand(L, new NoRotationCommand(commandMesh(L, 1))); }

int addBillboardRotation(lua_State* L) { return newCommand(L, new BillboardRotationCommand(commandMesh(L, 1))); }

int addBillboardRotationToCommand(lua_State* L) {
    // The result is discarded; the billboard takes the mesh again from the command itself through
    // getMesh.
    commandMesh(L, 1);
    return newCommand(L, new BillboardRotationCommand2(commandArg(L, 1)));
}

int addBillboardRotationToMesh(lua_State* L) {
    // Unlike the other makers, argument 1 is a drawable and not a command.
    return newCommand(L, new BillboardRotationMeshCommand(meshArg(L, 1)));
}

int addCursorRotation(lua_State* L) {
    return newCommand(L, new CursorRotationCommand(meshArg(L, 1)));
}

}  // namespace

// Lua names map to these functions; the null entry ends the list.
extern const luaL_Reg rotations[] = {
    ZARV_LUA_FUNCTION(addBillboardRotation),
    ZARV_LUA_FUNCTION(addBillboardRotationToCommand),
    ZARV_LUA_FUNCTION(addBillboardRotationToMesh),
    ZARV_LUA_FUNCTION(addNoRotation),
    ZARV_LUA_FUNCTION(addCursorRotation),
    ZARV_LUA_FUNCTION(addZRotationToCommand),
    {nullptr, nullptr},
};

}  // namespace libcommands
