// Simple state commands: positions, transforms, lives, the terminate pair
// and the layer change.
#include "lua/commands2/state.hpp"

#include <cmath>
#include <memory>

#include "lua/commands/commands.hpp"
#include "lua/commands/meshes.hpp"
#include "zarv/lua_args.hpp"
#include "zarv/mesh.hpp"

namespace libcommands2 {

// At angle 0 this turns local +Y onto world +X, matching the facing rule given in the header.
Vector3d SimpleTransform::toWorldDirection(const Vector3d& v) const {
    return v.rotateZ(angle() - 1.5707963267948966);
}

// Events other than ENTER and UPDATE leave the count and time untouched.
Animator::ExecuteResult SimpleLifeMultiAttack::executeCommand(NodeAnimator& node, const Event& event) {
    if (event.type == Event::ENTER) {
        restart();
    } else if (event.type == Event::UPDATE) {
        time += event.update.td;
        return step(node);
    }
    return CONTINUE;
}

Animator::ExecuteResult SimpleLifeMultiAttack::step(NodeAnimator& node) {
    // The result is taken before the reset, so the update that ends the life still resets when
    // due. With interval 10, the resets come at times 10, 20 and so on; a jump from 5 to 25 resets
    // only once.
    const ExecuteResult result = time >= life ? DONE : CONTINUE;
    if (time >= count * interval) {
        node.hasAttacked(nullptr);
        ++count;
    }
    return result;
}

namespace {

// Answers DONE to every event but ENTER once its trigger has entered.
class TerminateCommand : public Command {
public:
    void activate() { result = DONE; }

    // ENTER clears a pending DONE. If the trigger fires before this node enters, the activation is
    // lost.
    ExecuteResult executeCommand(NodeAnimator&, const Event& event) override {
        if (event.type != Event::ENTER) return result;
        result = CONTINUE;
        return CONTINUE;
    }

private:
    ExecuteResult result = CONTINUE;
};

// Activates its terminator whenever its own node enters.
class TerminateTrigger : public Command {
public:
    explicit TerminateTrigger(std::shared_ptr<TerminateCommand> t) : terminator(std::move(t)) {}

    ExecuteResult executeCommand(NodeAnimator&, const Event& event) override {
        if (event.type == Event::ENTER) terminator->activate();
        return CONTINUE;
    }

private:
    std::shared_ptr<TerminateCommand> terminator;
};

// Another command's mesh, drawn in a fixed layer.
class LayerChangeCommand : public Command {
public:
    explicit LayerChangeCommand(std::shared_ptr<MeshLayer> l) : layer(std::move(l)) {}

    // The MeshLayer wraps the source command's mesh, and only MESH lookups reach this command.
    std::shared_ptr<BasicMeshRenderer> getMesh() const override { return layer; }
    const Command* find(Type type) const override { return type == MESH ? this : nullptr; }

private:
    std::shared_ptr<MeshLayer> layer;
};

// ---- Lua functions --------------------------------------------------------

using libcommands::newCommand;

int createSimplePosition(lua_State* L) {
    const double radius = luaargs::nonNegativeNumber(L, 1);
    // The argument is a radius: 3 gives a width and height of 6.
    return newCommand(L, new SimplePosition(radius + radius));
}

int createSimpleTransform(lua_State* L) {
    const double radius = luaargs::nonNegativeNumber(L, 1);
    return newCommand(L, new SimpleTransform(radius + radius));
}

int createCapsuleTransform(lua_State* L) {
    const double width = luaargs::nonNegativeNumber(L, 1);
    const double height = luaargs::nonNegativeNumber(L, 2);
    // Unlike the two functions above, these values are used as given, not doubled.
    return newCommand(L, new CapsuleTransform(width, height));
}

// math.huge is a life that never ends the node.
int createSimpleLife(lua_State* L) {
    const double life = luaargs::number(L, 1);
    // NaN and -math.huge fail both tests and raise an argument error.
    if (!(std::isfinite(life) || life == HUGE_VAL)) luaL_argerror(L, 1, "finite number or math.huge expected");
    return newCommand(L, new SimpleLife(life));
}

// The trigger, then the terminator it ends.
int createTerminateCommand(lua_State* L) {
    auto terminator = std::make_shared<TerminateCommand>();
    auto trigger = std::make_shared<TerminateTrigger>(terminator);
    Lua lua(L);
    // The trigger goes first, so Lua receives (trigger, terminator), and both share the one
    // terminator.
    lua.push(std::shared_ptr<Command>(trigger));
    lua.push(std::shared_ptr<Command>(terminator));
    return 2;
}

int setLayerOfCommand(lua_State* L) {
    // Argument 1 must be a command that has a mesh; argument 2 is checked against the range of the
    // layer enum.
    std::shared_ptr<BasicMeshRenderer> mesh = libcommands::commandMesh(L, 1);
    const auto layer = VxGLLayer(luaargs::rangedInteger(L, 2, VxGLL_SCREEN, VxGLL_SCREEN_ALPHA,
                                                        "layer from 0 to 4 expected"));
    return newCommand(L, new LayerChangeCommand(std::make_shared<MeshLayer>(std::move(mesh), layer)));
}

}  // namespace

// Every function in this file appears here, and the null pair marks the end of the table.
extern const luaL_Reg state[] = {
    ZARV_LUA_FUNCTION(createSimpleTransform),
    ZARV_LUA_FUNCTION(createSimplePosition),
    ZARV_LUA_FUNCTION(createCapsuleTransform),
    ZARV_LUA_FUNCTION(createSimpleLife),
    ZARV_LUA_FUNCTION(setLayerOfCommand),
    ZARV_LUA_FUNCTION(createTerminateCommand),
    {nullptr, nullptr},
};

}  // namespace libcommands2
