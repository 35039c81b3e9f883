// The character body: an upright physics body that answers a node's
// position and velocity.
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "lua/commands/commands.hpp"
#include "vx/physics/charactercontroller.hpp"

namespace libcommands {

namespace {

// Enters the world of the tree with the collision group of the node's
// parent (the scene's players, enemies or talkables group). Players do not
// collide with players; nothing collides with items or cursors.
class ControllerAnimator : public Command {
public:
    // The owner that world queries report is set on each ENTER to the node
    // that runs the command.
    ControllerAnimator(double w, double h) : controller(w, h, nullptr), width(w), height(h) {}

    Group getGroup() const override { return Group(controller.getGroup()); }
    uint16_t getMask() const override { return controller.getMask(); }
    void setMask(uint16_t mask) override { controller.setMask(mask); }
    double getWidth() const override { return width; }
    double getHeight() const override { return height; }
    Vector3d getPosition() const override { return controller.getPosition(); }
    void setPosition(const Vector3d& p) override { controller.setPosition(p); }
    Vector3d getVelocity() const override { return controller.getVelocity(); }
    void setVelocity(const Vector3d& v) override { controller.setVelocity(v); }

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            const Group group = node.parent ? node.parent->getGroup() : GROUP_TERRAIN;
            const uint16_t mask = group == GROUP_PLAYER ? GROUP_TERRAIN | GROUP_ENEMY | GROUP_TALKABLE
                                                        : GROUP_TERRAIN | GROUP_PLAYER | GROUP_ENEMY | GROUP_TALKABLE;
            const VxSharedDynamicsWorld& world = node.root().getWorld();
            controller.getBody()->setUserPointer(&node);
            controller.enter(world, group, mask);
        } else if (event.type == Event::LEAVE) {
            controller.leave();
            controller.getBody()->setUserPointer(nullptr);
        }
        return CONTINUE;
    }

    const Command* find(Type type) const override { return type == POSITION || type == VELOCITY ? this : nullptr; }

private:
    VxCharacterController controller;
    double width;
    double height;
};

// ---- Lua functions --------------------------------------------------------

// The node argument names the character; the body reports whichever node
// runs it, so it is only checked.
int createCharacterController(lua_State* L) {
    const double width = luaargs::nonNegativeNumber(L, 1);
    // The body's cylinder stands 0.3 short of the height, over its ground probe.
    const double height = luaargs::nonNegativeNumber(L, 2);
    if (!(height > 0.3)) luaL_argerror(L, 2, "number above 0.3 expected");
    nodeArg(L, 3);
    return newCommand(L, new ControllerAnimator(width, height));
}

}  // namespace

extern const luaL_Reg body[] = {
    ZARV_LUA_FUNCTION(createCharacterController),
    {nullptr, nullptr},
};

}  // namespace libcommands
