// Scalar curves (rotation angles in radians, widths in world units) and the
// colour curve.
#include "lua/commands/commands.hpp"
#include "lua/particle/curves.hpp"

namespace {

using namespace libparticle;

class LinearAngle : public ParticleAngle {
public:
    explicit LinearAngle(double angle) : angle(angle) {}
    double get(int, double t) const override { return t * angle; }

private:
    const double angle;
};

// Each particle turned by the golden angle from the one before, all of
// them by `angle` over the life.
class GoldAngle : public ParticleAngle {
public:
    explicit GoldAngle(double angle) : angle(angle) {}
    double get(int i, double t) const override { return double(i) * G + angle * t; }

private:
    const double angle;
};

class LinearWidth : public ParticleAngle {
public:
    LinearWidth(double w0, double w1) : w0(w0), w1(w1) {}
    double get(int, double t) const override { return (1.0 - t) * w0 + t * w1; }

private:
    const double w0, w1;
};

// The three widths in turn by index; a negative index counts on downward
// (-1 takes the third).
class TaviWindLWidth : public ParticleAngle {
public:
    TaviWindLWidth(double w0, double w1, double w2) : width{w0, w1, w2} {}
    double get(int i, double) const override { return width[((i % 3) + 3) % 3]; }

private:
    const double width[3];
};

// From c0 to c1 by VxColor's own product and sum: each part is truncated
// before the saturating sum, so a channel equal at both ends dips by one in
// between (255 and 255 give 254 at t = 0.5).
class LinearColor : public ParticleColor {
public:
    LinearColor(const VxColor& c0, const VxColor& c1) : c0(c0), c1(c1) {}
    VxColor get(int, double t) const override { return c0 * (1.0 - t) + c1 * t; }

private:
    const VxColor c0, c1;
};

int createLinearAngle(lua_State* L) {
    const double angle = number(L, 1);
    return pushCurve<ParticleAngle, LinearAngle>(L, angle);
}

int createLinearWidth(lua_State* L) {
    const double w0 = number(L, 1), w1 = number(L, 2);
    return pushCurve<ParticleAngle, LinearWidth>(L, w0, w1);
}

int createGoldAngle(lua_State* L) {
    const double angle = number(L, 1);
    return pushCurve<ParticleAngle, GoldAngle>(L, angle);
}

int createTaviWindLWidth(lua_State* L) {
    const double w0 = number(L, 1), w1 = number(L, 2), w2 = number(L, 3);
    return pushCurve<ParticleAngle, TaviWindLWidth>(L, w0, w1, w2);
}

// Colours are numbers 0xRRGGBBAA, read as the command library reads them.
int createLinearColor(lua_State* L) {
    const VxColor c0 = libcommands::double2Color(number(L, 1)), c1 = libcommands::double2Color(number(L, 2));
    return pushCurve<ParticleColor, LinearColor>(L, c0, c1);
}

}  // namespace

namespace libparticle {

extern const luaL_Reg angles[] = {
    ZARV_LUA_FUNCTION(createLinearAngle),
    ZARV_LUA_FUNCTION(createLinearWidth),
    ZARV_LUA_FUNCTION(createGoldAngle),
    ZARV_LUA_FUNCTION(createTaviWindLWidth),
    ZARV_LUA_FUNCTION(createLinearColor),
    {nullptr, nullptr},
};

}  // namespace libparticle
