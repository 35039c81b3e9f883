// The smoke effect: particle nodes drawing a generated, shaded puff.
#include <memory>

#include "lua/commands/particles.hpp"
#include "lua/commands/shapes.hpp"

namespace libcommands {

namespace {

// A particle factory over its own puff texture and list (made once, shared
// by every node it makes); its nodes are opaque (VxGLL_MIDDLE).
class SmokeEffectFactory : public AnimatorFactory {
public:
    SmokeEffectFactory(VxTexture t, ParticleSource s) : texture(std::move(t)), source(std::move(s)) {}
    NodePtr create() override { return newParticleNode(source, false); }

private:
    VxTexture texture;
    ParticleSource source;
};

// All nine arguments are read before anything is built.
int createSmoke(lua_State* L) {
    const VxColor c0 = double2Color(luaargs::number(L, 1)), c1 = double2Color(luaargs::number(L, 2));
    ParticleSource s;
    s.n = integer(L, 3);
    s.interval = finiteNumber(L, 4);
    s.life = finiteNumber(L, 5);
    readCurves(L, 6, s);
    VxTexture texture = createSmokeTexture(c0, c1);
    s.dl = createSmokeDLFromTexture(texture);
    return newFactory(L, std::make_shared<SmokeEffectFactory>(std::move(texture), std::move(s)));
}

}  // namespace

extern const luaL_Reg smoke[] = {
    ZARV_LUA_FUNCTION(createSmoke),
    {nullptr, nullptr},
};

}  // namespace libcommands
