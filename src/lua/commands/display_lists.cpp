// Display lists and display-list drawables as Lua values, and the small
// renderers: a list offered as the node's mesh, a blob shadow, a sub-model
// skinned by the node's bones, and a command drawn only while another node
// is out of the tree.
#include <memory>

#include "lua/commands/lists.hpp"
#include "lua/commands/meshes.hpp"
#include "vx/system/camera.hpp"
#include "vx/anim/bonematrices.hpp"
#include "vx/model/model.hpp"
#include "zarv/dlmesh.hpp"
#include "zarv/shadow.hpp"
#include "zarv/skinned.hpp"

namespace libcommands {

namespace {

// The node's MESH: drawn by a rotation command that wraps getMesh().
class DLMeshRenderer : public Command {
public:
    explicit DLMeshRenderer(VxDisplayList dl) : mesh(std::make_shared<DLMesh>(std::move(dl))) {}

    std::shared_ptr<BasicMeshRenderer> getMesh() const override { return mesh; }
    ExecuteResult executeCommand(NodeAnimator&, const Event&) override { return CONTINUE; }
    const Command* find(Type type) const override { return type == MESH ? this : nullptr; }

private:
    std::shared_ptr<DLMesh> mesh;
};

// Runs `b` for every event but skips its RENDER while node `a` is in a tree.
class XORRenderer : public Command, public CommandHolder {
public:
    XORRenderer(NodePtr a_, CommandPtr b_) : a(std::move(a_)), b(std::move(b_)) {}

    void appendHeld(std::vector<const Command*>& out) const override { out.push_back(b.get()); }

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::RENDER && a->parent) return CONTINUE;
        const CommandPtr keep = b;
        return keep->run(node, event);
    }

private:
    NodePtr a;
    CommandPtr b;
};

// A shadow under the node, moved on ENTER and UPDATE, queued on RENDER.
class ShadowRenderer : public Command {
public:
    explicit ShadowRenderer(double radius) : shadow(std::make_shared<Shadow>(radius)) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER || event.type == Event::UPDATE)
            shadow->setPosition(node.getPosition());
        else if (event.type == Event::RENDER)
            mesh::show(shadow);
        return CONTINUE;
    }

private:
    std::shared_ptr<Shadow> shadow;
};

// A further model skinned by another renderer's bones and placed by a
// rotation command's transform; queued while the node's sphere (half its
// height) is in view.
class SubMeshAnimator : public Command {
public:
    explicit SubMeshAnimator(std::shared_ptr<SubSkinnedMesh> m) : mesh(std::move(m)) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER)
            radius = node.getHeight() * 0.5;
        else if (event.type == Event::RENDER && VxCamera().isInFrame(node.getPosition(), radius))
            mesh::show(mesh);
        return CONTINUE;
    }

private:
    std::shared_ptr<SubSkinnedMesh> mesh;
    double radius = 1.0;
};

// ---- Lua functions --------------------------------------------------------

int loadDL(lua_State* L) { return newDisplayList(L, VxDisplayList_load(luaargs::string(L, 1))); }

// The blend mode counts only when the path is compiled for the first time.
int loadAlphaDL(lua_State* L) {
    const auto mode =
        VxMaterial::BlendMode(rangedInteger(L, 2, VxMaterial::COPY, VxMaterial::SCREEN, "blend mode outside 0..3"));
    return newDisplayList(L, VxDisplayList_load(luaargs::string(L, 1), mode));
}

int dlToMesh(lua_State* L) { return newMesh(L, std::make_shared<DLMesh>(displayListArg(L, 1))); }

int createDLMesh(lua_State* L) {
    return newMesh(L, std::make_shared<DLMesh>(VxDisplayList_load(luaargs::string(L, 1))));
}

int setColorOfDLMesh(lua_State* L) {
    auto* mesh = dynamic_cast<DLMesh*>(meshArg(L, 1).get());
    if (!mesh) luaL_argerror(L, 1, "display-list mesh expected");
    mesh->color = double2Color(luaargs::number(L, 2));
    return returnFirst(L);
}

int renderDL(lua_State* L) { return newCommand(L, new DLMeshRenderer(displayListArg(L, 1))); }

int drawXOR(lua_State* L) { return newCommand(L, new XORRenderer(nodeArg(L, 1), commandArg(L, 2))); }

int renderShadow(lua_State* L) { return newCommand(L, new ShadowRenderer(finiteNumber(L, 1))); }

// The bone matrices are held through a pointer that shares ownership of
// the skin command, so the sub-model draws on whoever drops that command.
int createSubMesh(lua_State* L) {
    const char* path = luaargs::string(L, 1);
    const CommandPtr& skin = commandArg(L, 2);
    const std::shared_ptr<const VxBoneMatrices> matrices(
        skin, &luaargs::part(L, 2, "command with bone matrices",
                             [&]() -> const VxBoneMatrices& { return skin->getBoneMatrices(); }));
    const CommandPtr& placing = commandArg(L, 3);
    std::shared_ptr<MeshTransform> transform =
        luaargs::part(L, 3, "command with a transform", [&] { return placing->getTransform(); });
    if (!transform) luaargs::refuse(L, 3, "command with a transform expected");
    const VxMesh model = VxMeshInstance::load(path);
    return newCommand(L, new SubMeshAnimator(std::make_shared<SubSkinnedMesh>(model, matrices, std::move(transform))));
}

}  // namespace

extern const luaL_Reg displayLists[] = {
    ZARV_LUA_FUNCTION(createSubMesh),
    ZARV_LUA_FUNCTION(renderShadow),
    ZARV_LUA_FUNCTION(loadDL),
    ZARV_LUA_FUNCTION(loadAlphaDL),
    ZARV_LUA_FUNCTION(renderDL),
    ZARV_LUA_FUNCTION(dlToMesh),
    ZARV_LUA_FUNCTION(createDLMesh),
    ZARV_LUA_FUNCTION(setColorOfDLMesh),
    ZARV_LUA_FUNCTION(drawXOR),
    {nullptr, nullptr},
};

}  // namespace libcommands
