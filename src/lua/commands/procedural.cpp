// Display lists generated in code: the diamond, the shine and the smoke
// puff. Every call compiles a new list; none is cached.
#include <memory>

#include "lua/commands/meshes.hpp"
#include "lua/commands/shapes.hpp"
#include "sfmt/random.hpp"

namespace libcommands {

namespace {

VxColor colorArg(lua_State* L, int i) { return double2Color(luaargs::number(L, i)); }

// Arguments are read from the last to the first.
int createDiamondDL(lua_State* L) {
    const VxColor tip = colorArg(L, 4), side = colorArg(L, 3);
    const double h = finiteNumber(L, 2), w = finiteNumber(L, 1);
    const auto v = diamondVertices(w, h, side, tip);
    return newDisplayList(L, std::make_shared<VxDisplayListInstance>(VxMaterial(), VxPrimitive(v.data(), 4)));
}

// Four fresh random ray lengths per call.
int createShineDL(lua_State* L) {
    const VxColor c1 = colorArg(L, 4), c0 = colorArg(L, 3);
    const double r1 = finiteNumber(L, 2), r0 = finiteNumber(L, 1);
    Random& random = Random::instance();
    double u[4];
    for (double& x : u) x = random.get();
    const auto v = shineVertices(r0, r1, u);
    const auto texels = shineTexels(c0, c1);
    const VxTexture texture =
        std::make_shared<VxTextureInstance>(SHINE_TEXELS, 1, texels.data(), VxTextureInstance::PF_RGBA, 0u);
    return newDisplayList(L, std::make_shared<VxDisplayListInstance>(VxMaterial(texture),
                                                                     VxPrimitive(v.data(), SHINE_VERTICES), true));
}

int createSmokeDL(lua_State* L) {
    const VxColor c1 = colorArg(L, 2), c0 = colorArg(L, 1);
    return newDisplayList(L, createSmokeDLFromTexture(createSmokeTexture(c0, c1)));
}

}  // namespace

extern const luaL_Reg procedural[] = {
    ZARV_LUA_FUNCTION(createDiamondDL),
    ZARV_LUA_FUNCTION(createShineDL),
    ZARV_LUA_FUNCTION(createSmokeDL),
    {nullptr, nullptr},
};

}  // namespace libcommands
