// Item rotations: an item's mesh placed upright or camera-facing, with a
// spinning blue marker while it is near the view and a blue arrow at the
// screen's edge while it is out of view.
#include <cstdint>
#include <memory>

#include "lua/commands/item_rotations.hpp"
#include "lua/commands/meshes.hpp"
#include "lua/commands/rotations.hpp"
#include "lua/commands/zrotation.hpp"
#include "vx/system/camera.hpp"
#include "vx/system/gameloop.hpp"

namespace libcommands {

namespace {

constexpr double PI = 3.141592653589793;

// Both indicators run on the engine's millisecond clock, not on logic time.
template <class Base>
class ItemRotation : public Base, public ItemIcons {
public:
    using Event = Animator::Event;

    explicit ItemRotation(std::shared_ptr<BasicMeshRenderer> mesh) : Base(std::move(mesh)) {}

    Animator::ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type != Event::RENDER) return Base::executeCommand(node, event);
        const Vector3d p = node.getPosition();
        const uint32_t ticks = VxGameLoop().getTicks();
        if (VxCamera().isInFrame(p, 0.5)) {
            iconIn->location = p;
            iconIn->mesh().color = VxColor(0, uint8_t(ticks / 4), 255, 255);
            iconIn->rotation->setAngle(double(ticks) * (PI / 1024.0));
            mesh::show(iconIn);
            return Base::executeCommand(node, event);
        }
        if (iconOut->setPosition(p)) {
            iconOut->setTime(double(ticks) / 30.0, true);
            mesh::show(iconOut);
        }
        return Animator::CONTINUE;
    }
};

// ---- Lua functions --------------------------------------------------------

int addZRotationToItem(lua_State* L) {
    return newCommand(L, new ItemRotation<ZRotationMeshCommand>(meshArg(L, 1)));
}

int addBillboardRotationToItem(lua_State* L) {
    return newCommand(L, new ItemRotation<BillboardRotationMeshCommand>(meshArg(L, 1)));
}

}  // namespace

extern const luaL_Reg itemRotations[] = {
    ZARV_LUA_FUNCTION(addZRotationToItem),
    ZARV_LUA_FUNCTION(addBillboardRotationToItem),
    {nullptr, nullptr},
};

}  // namespace libcommands
