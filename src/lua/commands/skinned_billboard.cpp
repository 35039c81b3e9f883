// The skinned billboard: the first animation of a skinned model played
// once as a camera-facing sprite.
#include <memory>

#include "lua/commands/commands.hpp"
#include "lua/commands/rotation_nodes.hpp"
#include "vx/anim/armature.hpp"
#include "vx/model/model.hpp"
#include "zarv/skinned.hpp"

namespace libcommands {

namespace {

// Poses animation 0 from ENTER on and ends, without posing, at the UPDATE
// whose time reaches the animation's last frame.
class SkinnedBillboardAnimator : public BillboardRotationAnimator {
public:
    SkinnedBillboardAnimator(const std::shared_ptr<SkinnedMesh>& m, bool alpha)
        : BillboardRotationAnimator(m), mesh(m),
          layer(std::make_shared<MeshLayer>(transform, alpha ? VxGLL_ALPHA : VxGLL_MIDDLE)) {}

    ExecuteResult execute(const Event& event) override {
        switch (event.type) {
        case Event::ENTER:
            time = 0.0;
            mesh->setAnimation(0, 0.0);
            break;
        case Event::UPDATE:
            time += event.update.td;
            if (time >= double(mesh->armature->countAnimPoses(0) - 1)) return DONE;
            mesh->setAnimation(0, time);
            break;
        case Event::RENDER:
            mesh::show(layer);
            break;
        default:
            break;
        }
        return CONTINUE;
    }

private:
    std::shared_ptr<SkinnedMesh> mesh;
    double time = 0.0;
    std::shared_ptr<MeshLayer> layer;
};

// ---- Lua functions --------------------------------------------------------

// The model is loaded first; with alpha its cached sub-meshes blend with
// SCREEN for every user of that model.
int createSkinnedBillboard(lua_State* L) {
    const char* armaturePath = luaargs::string(L, 1);
    const char* modelPath = luaargs::string(L, 2);
    const bool alpha = lua_toboolean(L, 3) != 0;
    const VxMesh model = VxMeshInstance::load(modelPath);
    if (alpha) model->setBlendMode(VxMaterial::SCREEN);
    const VxArmature armature = VxArmatureInstance::load(armaturePath);
    return newNode(L, std::make_shared<SkinnedBillboardAnimator>(std::make_shared<SkinnedMesh>(armature, model), alpha));
}

}  // namespace

extern const luaL_Reg skinnedBillboard[] = {
    ZARV_LUA_FUNCTION(createSkinnedBillboard),
    {nullptr, nullptr},
};

}  // namespace libcommands
