// Positions in the XY plane: polar curves whose radius and angle come from
// the particle index and the time, and the beam scatter along +y.
#include <cmath>

#include "lua/particle/curves.hpp"

namespace {

using namespace libparticle;

// Pi/2, pi/4 and 3 pi, used as offsets and turn amounts by the curves below.
constexpr double HALF_PI = 1.5707963267948966;
constexpr double QUARTER_PI = 0.7853981633974483;
constexpr double THREE_PI = 9.42477796076938;

// The index as a double; sums with it are taken in doubles, so no index
// overflows.
inline double real(int i) { return double(i); }

class SwirlMotion : public ParticleVector3d {
public:
    SwirlMotion(double a1, double r0, double r1) : a1(a1), r0(r0), r1(r1) {}
    // The radius runs from r0 at t = 0 to r1 at t = 1 (r0 = 1, r1 = 3 gives 2 at t = 0.5);
    // particles start a golden angle apart and all turn by a1 over the life.
    Vector3d get(int i, double t) const override { return polar(r1 * t + (1.0 - t) * r0, real(i) * G + a1 * t); }

private:
    const double a1, r0, r1;
};

class SwirlMotionOfWendraR : public ParticleVector3d {
public:
    // The radius shrinks from 3 to 0 while every particle turns by -pi, a half turn clockwise.
    Vector3d get(int i, double t) const override { return polar(3.0 * (1.0 - t), real(i) * G - PI * t); }
};

class RingMotionOfWendraR : public ParticleVector3d {
public:
    // The radius only shrinks from 3 to 2 while the ring turns by -3 pi, one and a half turns
    // clockwise.
    Vector3d get(int i, double t) const override { return polar(3.0 - t, real(i) * G - THREE_PI * t); }
};

class ConvergentMotionOfWendraR : public ParticleVector3d {
public:
    explicit ConvergentMotionOfWendraR(double radius) : radius(radius) {}
    // No turning: each particle goes straight in from radius to the centre along its golden-angle
    // direction.
    Vector3d get(int i, double t) const override { return polar(radius * (1.0 - t), real(i) * G); }

private:
    const double radius;
};

class ChargeMotion : public ParticleVector3d {
public:
    ChargeMotion(double a, double b, double intervalOfAngle) : a(a), b(b), intervalOfAngle(intervalOfAngle) {}
    Vector3d get(int i, double t) const override {
        // The fan starts at +y (pi/2) with particles intervalOfAngle apart counter-clockwise, and
        // the radius goes from a to b.
        return polar(lerp(a, b, t), real(i) * intervalOfAngle + HALF_PI);
    }

private:
    const double a, b, intervalOfAngle;
};

// A fan of a quarter turn around +y: the angles stay in [pi/4, 3pi/4) for
// indices from 0.
class SpreadMotion : public ParticleVector3d {
public:
    SpreadMotion(double r0, double r1) : r0(r0), r1(r1) {}
    Vector3d get(int i, double t) const override {
        // Index i + 1 times the quarter golden angle is wrapped into [0, pi/2) and then shifted by
        // pi/4: i = 0 gives 0.6 + 0.785 = 1.385, i = 1 gives 1.2 + 0.785 = 1.985, i = 2 wraps 1.8
        // to 0.229 and gives 1.015.
        return polar(lerp(r0, r1, t), std::fmod((real(i) + 1.0) * G4, HALF_PI) + QUARTER_PI);
    }

private:
    const double r0, r1;
};

// Each particle on its own arc from +x; particle 1 on the circle, each
// other one (i - 1) widths further out.
class TaviWindLMotion : public ParticleVector3d {
public:
    TaviWindLMotion(double radiusOfPolylineCircle, double widthOfPolyline, double angleOfPolylineArc)
        : radiusOfPolylineCircle(radiusOfPolylineCircle), widthOfPolyline(widthOfPolyline),
          angleOfPolylineArc(angleOfPolylineArc) {}
    Vector3d get(int i, double t) const override {
        // With radius 2 and width 0.5, particle 3 moves at radius 3 and particle 0 at 1.5; all
        // sweep from angle 0 to angleOfPolylineArc.
        return polar(radiusOfPolylineCircle + (real(i) - 1.0) * widthOfPolyline, t * angleOfPolylineArc);
    }

private:
    const double radiusOfPolylineCircle, widthOfPolyline, angleOfPolylineArc;
};

// Even particles follow one arc, odd ones its mirror image in x = 0.
class SoulSCurveMotion : public ParticleVector3d {
public:
    SoulSCurveMotion(double angle0, double angle1, double radius) : angle0(angle0), angle1(angle1), radius(radius) {}
    Vector3d get(int i, double t) const override {
        const bool odd = (i & 1) != 0;
        // The odd angle is pi minus the even one, so cos changes sign and sin stays, which is the
        // mirror in x = 0.
        const double theta = odd ? PI - angle1 * t - angle0 * (1.0 - t) : lerp(angle0, angle1, t);
        // The shift puts the centres of the two arcs at plus and minus radius / 4: with angle0 = 0
        // an even particle starts at (1.25 radius, 0) and an odd one at (-1.25 radius, 0).
        const double s = odd ? -0.25 : 0.25;
        return Vector3d((std::cos(theta) + s) * radius, std::sin(theta) * radius, 0.0);
    }

private:
    const double angle0, angle1, radius;
};

// Time does not move it: particle i stays (i + 1) intervals along +y.
class BeamParticleMotion : public ParticleVector3d {
public:
    BeamParticleMotion(double radius, double interval) : radius(radius), interval(interval) {}
    Vector3d get(int i, double) const override {
        // A circle of the given radius at the golden angle of the index, around a centre (i + 1)
        // intervals up +y: particle 0 sits at (radius, interval).
        const double theta = real(i) * G;
        return Vector3d(radius * std::cos(theta), radius * std::sin(theta) + (real(i) + 1.0) * interval, 0.0);
    }

private:
    const double radius, interval;
};

// Arguments are the total turn first, then the start and end radii.
int createSwirlMotion(lua_State* L) {
    const double a1 = number(L, 1), r0 = number(L, 2), r1 = number(L, 3);
    return pushCurve<ParticleVector3d, SwirlMotion>(L, a1, r0, r1);
}

// Fixed curve with no arguments; the same holds for the ring below.
int createSwirlMotionOfWendraR(lua_State* L) { return pushCurve<ParticleVector3d, SwirlMotionOfWendraR>(L); }

int createRingMotionOfWendraR(lua_State* L) { return pushCurve<ParticleVector3d, RingMotionOfWendraR>(L); }

int createConvergentMotionOfWendraR(lua_State* L) {
    const double radius = number(L, 1);
    return pushCurve<ParticleVector3d, ConvergentMotionOfWendraR>(L, radius);
}

int createChargeMotion(lua_State* L) {
    // Arguments are the start and end radii, then the angle between particles.
    const double a = number(L, 1), b = number(L, 2), intervalOfAngle = number(L, 3);
    return pushCurve<ParticleVector3d, ChargeMotion>(L, a, b, intervalOfAngle);
}

int createSpreadMotion(lua_State* L) {
    const double r0 = number(L, 1), r1 = number(L, 2);
    return pushCurve<ParticleVector3d, SpreadMotion>(L, r0, r1);
}

int createTaviWindLMotion(lua_State* L) {
    // Arguments are the circle radius, the width between particles, then the arc angle.
    const double radius = number(L, 1), width = number(L, 2), arc = number(L, 3);
    return pushCurve<ParticleVector3d, TaviWindLMotion>(L, radius, width, arc);
}

int createSoulSCurveMotion(lua_State* L) {
    // Arguments are the start and end angles of the even arc, then the radius.
    const double angle0 = number(L, 1), angle1 = number(L, 2), radius = number(L, 3);
    return pushCurve<ParticleVector3d, SoulSCurveMotion>(L, angle0, angle1, radius);
}

int createBeamParticleMotion(lua_State* L) {
    // Arguments are the circle radius, then the spacing along +y.
    const double radius = number(L, 1), interval = number(L, 2);
    return pushCurve<ParticleVector3d, BeamParticleMotion>(L, radius, interval);
}

}  // namespace

namespace libparticle {

// Together with the other topic arrays it forms the libparticle table; the null pair ends the
// list.
extern const luaL_Reg planeMotions[] = {
    ZARV_LUA_FUNCTION(createSpreadMotion),
    ZARV_LUA_FUNCTION(createChargeMotion),
    ZARV_LUA_FUNCTION(createBeamParticleMotion),
    ZARV_LUA_FUNCTION(createSoulSCurveMotion),
    ZARV_LUA_FUNCTION(createTaviWindLMotion),
    ZARV_LUA_FUNCTION(createSwirlMotion),
    ZARV_LUA_FUNCTION(createSwirlMotionOfWendraR),
    ZARV_LUA_FUNCTION(createRingMotionOfWendraR),
    ZARV_LUA_FUNCTION(createConvergentMotionOfWendraR),
    {nullptr, nullptr},
};

}  // namespace libparticle
