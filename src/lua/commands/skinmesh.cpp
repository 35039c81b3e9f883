// Skinned-mesh renderers: the commands that pose an animated model from the
// node's clock and offer it for drawing, and bone-transformed points.
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "lua/commands/commands.hpp"
#include "vx/anim/armature.hpp"
#include "vx/anim/bonematrices.hpp"
#include "vx/model/model.hpp"
#include "zarv/skinned.hpp"

namespace libcommands {

namespace {

// Poses its drawable on ENTER and UPDATE from the node's current clock item
// and answers the node's ANIMATION, ARMATURE and MESH roles. It never
// draws: a rotation command wraps getMesh() and queues that. A clock that
// plays an animation the armature lacks is an error naming the armature's
// file.
template <class Mesh>
class SkinMeshRenderer : public Command {
public:
    SkinMeshRenderer(std::shared_ptr<Mesh> m, std::string file) : mesh(std::move(m)), armatureFile(std::move(file)) {}

    // The time of the last key frame; 30 for an index outside the armature.
    double getAnimationTimeOf(int index) const override {
        const VxArmatureInstance& a = *mesh->armature;
        if (index < 0 || index >= a.getNumAnims()) return 30.0;
        return double(a.countAnimPoses(index) - 1);
    }
    int getAnimationIndexOf(const char* name) const override { return mesh->armature->getAnimIndex(name); }
    int countAnimations() const override { return mesh->armature->getNumAnims(); }
    const VxArmature& getArmature() const override { return mesh->armature; }
    void setSingleColorMode(bool on, const VxColor& color) override {
        mesh->color = color;
        mesh->mode = on ? SkinnedMesh::SINGLE_COLOR : SkinnedMesh::STANDARD;
    }
    std::shared_ptr<BasicMeshRenderer> getMesh() const override { return mesh; }
    const VxBoneMatrices& getBoneMatrices() const override { return mesh->matrices; }

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER || event.type == Event::UPDATE) {
            const Timer::Item& current = node.getTimer().current;
            const int count = mesh->armature->getNumAnims();
            if (current.index < 0 || current.index >= count)
                throw std::out_of_range(armatureFile + ": " +
                                        VxArmatureInstance::noSuch("animation", current.index, count));
            mesh->setAnimation(current.index, current.time);
        }
        return CONTINUE;
    }

    const Command* find(Type type) const override {
        return type == ANIMATION || type == ARMATURE || type == MESH ? this : nullptr;
    }

private:
    std::shared_ptr<Mesh> mesh;
    std::string armatureFile;
};

Command* newRenderer(const VxArmature& armature, const char* armatureFile, const VxMesh& model) {
    return new SkinMeshRenderer<SkinnedMesh>(std::make_shared<SkinnedMesh>(armature, model), armatureFile);
}

// ---- Lua functions --------------------------------------------------------

int createSkinMesh(lua_State* L) {
    const char* armatureFile = luaargs::string(L, 1);
    const VxArmature armature = VxArmatureInstance::load(armatureFile);
    const VxMesh model = VxMeshInstance::load(luaargs::string(L, 2));
    return newCommand(L, newRenderer(armature, armatureFile, model));
}

// The blend mode goes into the cached model: every renderer of that model,
// earlier or later, draws with it.
int createAlphaSkinMesh(lua_State* L) {
    const VxMesh model = VxMeshInstance::load(luaargs::string(L, 2));
    const auto mode = VxMaterial::BlendMode(
        rangedInteger(L, 3, VxMaterial::COPY, VxMaterial::SCREEN, "blend mode outside 0..3"));
    model->setBlendMode(mode);
    const char* armatureFile = luaargs::string(L, 1);
    const VxArmature armature = VxArmatureInstance::load(armatureFile);
    return newCommand(L, newRenderer(armature, armatureFile, model));
}

// Argument 3: the animation files merged after the base armature's, in the
// order lua_next gives (index order for a sequence).
int createSkinMeshWith(lua_State* L) {
    const char* base = luaargs::string(L, 1);
    const char* modelPath = luaargs::string(L, 2);
    tableArg(L, 3);
    std::vector<std::string> extra;
    lua_pushnil(L);
    while (lua_next(L, 3)) {
        extra.push_back(luaargs::string(L, lua_gettop(L)));
        lua_pop(L, 1);
    }
    std::vector<const char*> paths;
    for (const std::string& p : extra) paths.push_back(p.c_str());
    const VxArmature armature =
        VxArmatureInstance::load(base, paths.empty() ? nullptr : paths.data(), unsigned(paths.size()));
    const VxMesh model = VxMeshInstance::load(modelPath);
    return newCommand(L, newRenderer(armature, base, model));
}

int createDynamicMaterialSkinMesh(lua_State* L) {
    const char* armatureFile = luaargs::string(L, 1);
    const VxArmature armature = VxArmatureInstance::load(armatureFile);
    const VxMesh model = VxMeshInstance::load(luaargs::string(L, 2));
    const std::shared_ptr<VxDynamicMaterial>& material = Lua(L).getShared<VxDynamicMaterial>(3);
    return newCommand(L, new SkinMeshRenderer<DynamicMaterialSkinnedMesh>(
                             std::make_shared<DynamicMaterialSkinnedMesh>(armature, model, material), armatureFile));
}

// The armature of the command of argument i.
const VxArmature& armatureArg(lua_State* L, int i) {
    const CommandPtr& c = commandArg(L, i);
    return luaargs::part(L, i, "command with an armature", [&]() -> const VxArmature& { return c->getArmature(); });
}

// A pose and bone matrices of their own for the armature of argument 1.
int createPoseAndMatrices(lua_State* L) {
    const VxArmature& armature = armatureArg(L, 1);
    Lua lua(L);
    lua.push(std::make_shared<VxCurrentPose>(armature));
    lua.push(std::make_shared<VxBoneMatrices>(armature->getNumBones()));
    return 2;
}

// Poses arguments 2 and 3 for animation 4 at time 5 and moves the point
// (7, 8, 9) with bone 6 from the rest space into the posed model.
int getVertexOfArmatureTransform(lua_State* L) {
    Lua lua(L);
    const VxArmature& armature = armatureArg(L, 1);
    VxCurrentPose& pose = *lua.getShared<VxCurrentPose>(2);
    VxBoneMatrices& matrices = *lua.getShared<VxBoneMatrices>(3);
    const int bones = armature->getNumBones();
    const int anim = int(rangedInteger(L, 4, 0, armature->getNumAnims() - 1, "animation index outside the armature"));
    const double time = luaargs::number(L, 5);
    const int bone = int(rangedInteger(L, 6, 0, bones - 1, "bone index outside the armature"));
    const float z = float(luaargs::number(L, 9));
    const float y = float(luaargs::number(L, 8));
    const float x = float(luaargs::number(L, 7));
    if (pose.pose.bones.size() != size_t(bones)) luaL_argerror(L, 2, "pose of another armature");
    if (matrices.size() != size_t(bones)) luaL_argerror(L, 3, "bone matrices of another armature");
    pose.update(armature, anim, time);
    matrices.set(armature, pose.get());
    const Matrix& m = matrices.matrices[size_t(bone)];
    lua_pushnumber(L, double(m.r0.x * x + m.r0.y * y + m.r0.z * z + m.r0.w));
    lua_pushnumber(L, double(m.r1.x * x + m.r1.y * y + m.r1.z * z + m.r1.w));
    lua_pushnumber(L, double(m.r2.x * x + m.r2.y * y + m.r2.z * z + m.r2.w));
    return 3;
}

}  // namespace

extern const luaL_Reg skinmesh[] = {
    ZARV_LUA_FUNCTION(createSkinMesh),
    ZARV_LUA_FUNCTION(createAlphaSkinMesh),
    ZARV_LUA_FUNCTION(createSkinMeshWith),
    ZARV_LUA_FUNCTION(createDynamicMaterialSkinMesh),
    ZARV_LUA_FUNCTION(createPoseAndMatrices),
    ZARV_LUA_FUNCTION(getVertexOfArmatureTransform),
    {nullptr, nullptr},
};

}  // namespace libcommands
