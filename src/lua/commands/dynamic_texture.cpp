// Dynamic texture materials: every sub-mesh of a model drawn with one
// replacement texture, set once or cycled by the engine's clock.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lua/commands/commands.hpp"
#include "vx/system/gameloop.hpp"
#include "vx/video/mesh.hpp"
#include "vx/video/texture.hpp"

namespace libcommands {

namespace {

// While it holds a texture, each sub-mesh keeps its own material but with
// that texture; while it holds none, its own material unchanged.
class DynamicTextureMaterial : public VxDynamicMaterial {
public:
    const VxMaterial& operator()(int, const char*, const VxMaterial& own) override {
        if (!texture) return own;
        material = own;
        material.texture = texture;
        return material;
    }
    void setTexture(VxTexture t) { texture = std::move(t); }
    void clearTexture() { texture.reset(); }

private:
    VxMaterial material;
    VxTexture texture;
};

// Which of n textures shows at `ticks` when a cycle lasts `period`
// milliseconds: each shows period / n of them in turn. Needs
// 1 <= n <= period; the frame never passes the last texture.
uint32_t textureFrame(uint32_t ticks, uint32_t period, uint32_t n) {
    const uint64_t frame = uint64_t(ticks % period) / uint64_t(period / n);
    return uint32_t(std::min<uint64_t>(frame, n - 1));
}

// Sets the frame of the clock on ENTER and UPDATE; clears the texture on
// LEAVE, so the models show their own again.
class TextureAnimator : public Command {
public:
    TextureAnimator(std::shared_ptr<DynamicTextureMaterial> m, uint32_t p, std::vector<VxTexture> t)
        : material(std::move(m)), period(p), textures(std::move(t)) {}

    ExecuteResult executeCommand(NodeAnimator&, const Event& event) override {
        if (event.type == Event::LEAVE) {
            material->clearTexture();
        } else if (event.type == Event::ENTER || event.type == Event::UPDATE) {
            const uint32_t frame = textureFrame(VxGameLoop().getTicks(), period, uint32_t(textures.size()));
            material->setTexture(textures[frame]);
        }
        return CONTINUE;
    }

private:
    std::shared_ptr<DynamicTextureMaterial> material;
    uint32_t period;
    std::vector<VxTexture> textures;
};

// ---- Lua functions --------------------------------------------------------

std::shared_ptr<DynamicTextureMaterial> materialArg(lua_State* L, int i) {
    auto m = std::dynamic_pointer_cast<DynamicTextureMaterial>(Lua(L).getShared<VxDynamicMaterial>(i));
    if (!m) luaL_argerror(L, i, "dynamic texture material expected");
    return m;
}

int createDynamicTextureMaterial(lua_State* L) {
    Lua(L).push(std::shared_ptr<VxDynamicMaterial>(std::make_shared<DynamicTextureMaterial>()));
    return 1;
}

int setDynamicTextureMaterial(lua_State* L) {
    VxTexture texture = VxTextureInstance::load(luaargs::string(L, 2), 0);
    materialArg(L, 1)->setTexture(std::move(texture));
    return 0;
}

// Argument 3: texture paths keyed 1..n, frame k - 1 under key k; the period
// must give each frame at least a millisecond.
int animateTexture(lua_State* L) {
    std::shared_ptr<DynamicTextureMaterial> material = materialArg(L, 1);
    tableArg(L, 3);
    const size_t n = countLuaTable(L, 3);
    if (n == 0) luaL_argerror(L, 3, "no texture");
    const std::string range = "period outside " + std::to_string(n) + "..4294967295";
    const auto period = uint32_t(rangedInteger(L, 2, lua_Integer(n), 4294967295LL, range.c_str()));
    std::vector<VxTexture> textures(n);
    lua_pushnil(L);
    while (lua_next(L, 3)) {
        VxTexture texture = VxTextureInstance::load(luaargs::string(L, lua_gettop(L)), 0);
        textures[size_t(tableKey(L, 3, 1, lua_Integer(n)) - 1)] = std::move(texture);
        lua_pop(L, 1);
    }
    return newCommand(L, new TextureAnimator(std::move(material), period, std::move(textures)));
}

}  // namespace

extern const luaL_Reg dynamicTexture[] = {
    ZARV_LUA_FUNCTION(createDynamicTextureMaterial),
    ZARV_LUA_FUNCTION(setDynamicTextureMaterial),
    ZARV_LUA_FUNCTION(animateTexture),
    {nullptr, nullptr},
};

}  // namespace libcommands
