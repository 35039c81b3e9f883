// Positions in space: a line, golden-angle spirals whose particles travel
// along an offset turned with them, orbits in tilted planes, and the
// swelling scale.
#include <cmath>

#include "lua/particle/curves.hpp"
#include "vx/math/quaternion.hpp"

namespace {

using namespace libparticle;

constexpr double TWO_PI = 6.283185307179586;
constexpr double FOUR_PI = 12.566370614359172;

// The turn of a spiral particle: its angle's cosine and sine, taken once
// for its start point and for its offset.
struct Turn {
    explicit Turn(double theta) : c(std::cos(theta)), s(std::sin(theta)) {}
    // (r, 0) turned about +z, or about +y into the XZ plane.
    Vector3d inXY(double r) const { return Vector3d(r * c, r * s, 0.0); }
    Vector3d inXZ(double r) const { return Vector3d(r * c, 0.0, r * s); }
    // v turned about +z (+x toward +y), as Vector3d::rotateZ turns it.
    Vector3d aboutZ(const Vector3d& v) const { return Vector3d(c * v.x - s * v.y, s * v.x + c * v.y, v.z); }
    // v turned about +y, +x toward +z.
    Vector3d aboutY(const Vector3d& v) const { return Vector3d(v.x * c - v.z * s, v.y, v.x * s + v.z * c); }
    double c, s;
};

// The point (r cos phi, r sin phi, 0) of a plane turned about +x by tilt,
// in single precision as the engine's quaternions turn.
Vector3d tiltedOrbit(double r, double phi, double tilt) {
    const Vector4 p(float(r * std::cos(phi)), float(r * std::sin(phi)), 0.0f);
    const Vector4 q = Quaternion(Vector4(1.0f, 0.0f, 0.0f), tilt) * p;
    return Vector3d(q.x, q.y, q.z);
}

inline Vector3d mix(const Vector3d& p0, const Vector3d& p1, double t) { return p0 * (1.0 - t) + p1 * t; }

class LinearMotion : public ParticleVector3d {
public:
    LinearMotion(const Vector3d& p0, const Vector3d& p1) : p0(p0), p1(p1) {}
    Vector3d get(int, double t) const override { return mix(p0, p1, t); }

private:
    const Vector3d p0, p1;
};

// Spirals in the XY plane: particle i starts at radius r(i) and angle iG
// and moves by d, given in its own frame (x outward, y along the tangent).
class SpiralMotion : public ParticleVector3d {
public:
    SpiralMotion(double rd, const Vector3d& d) : rd(rd), d(d) {}
    Vector3d get(int i, double t) const override {
        const Turn turn(double(i) * G);
        const Vector3d p0 = turn.inXY(double(i) * rd);
        return mix(p0, p0 + turn.aboutZ(d), t);
    }

private:
    const double rd;
    const Vector3d d;
};

// In the XZ plane; d is (outward, normal to the plane, tangent).
class SpiralMotionY : public ParticleVector3d {
public:
    SpiralMotionY(double rd, const Vector3d& d) : rd(rd), d(d) {}
    Vector3d get(int i, double t) const override {
        const Turn turn(double(i) * G);
        const Vector3d p0 = turn.inXZ(double(i) * rd);
        return mix(p0, p0 + turn.aboutY(d), t);
    }

private:
    const double rd;
    const Vector3d d;
};

// The radius wraps to 0 at rmax, so the spiral repeats in rings.
class CyclicSpiralMotion : public ParticleVector3d {
public:
    CyclicSpiralMotion(double rd, double rmax, const Vector3d& d) : rd(rd), rmax(rmax), d(d) {}
    Vector3d get(int i, double t) const override {
        const Turn turn(double(i) * G);
        const Vector3d p0 = turn.inXY(std::fmod(double(i) * rd, rmax));
        return mix(p0, p0 + turn.aboutZ(d), t);
    }

private:
    const double rd, rmax;
    const Vector3d d;
};

// In the XZ plane with a wrapping radius; toward rmax the offset's outward
// part grows and its part normal to the plane shrinks.
class CyclicSpiralMotionY : public ParticleVector3d {
public:
    CyclicSpiralMotionY(double rd, double rmax, const Vector3d& d) : rd(rd), rmax(rmax), d(d) {}
    Vector3d get(int i, double t) const override {
        const Turn turn(double(i) * G);
        const double r = std::fmod(double(i) * rd, rmax), q = r / rmax;
        const Vector3d p0 = turn.inXZ(r);
        return mix(p0, p0 + turn.aboutY(Vector3d(d.x * q, d.y * (1.0 - q), d.z)), t);
    }

private:
    const double rd, rmax;
    const Vector3d d;
};

// Two turns over the life on an orbit tilted by iG about +x; the first
// half of the particles on radii growing to 0.6, the rest on 0.6.
class SatelliteMotionOfTaviWindR : public ParticleVector3d {
public:
    explicit SatelliteMotionOfTaviWindR(int N) : N(N) {}
    Vector3d get(int i, double t) const override {
        const int half = N / 2;
        const double R = i < half ? ((double(i) + 1.0) / (N * 0.5)) * 0.6 : 0.6;
        return tiltedOrbit(R, FOUR_PI * t, double(i) * G);
    }

private:
    const int N;
};

// Radius 3 closing to the centre over half a turn, on an orbit tilted by
// the particle's own start angle.
class ConvergentMotionOfTaviWindR : public ParticleVector3d {
public:
    Vector3d get(int i, double t) const override {
        const double a0 = double(i) * G;
        return tiltedOrbit((1.0 - t) * 3.0, a0 + PI * t, a0);
    }
};

// s1 at both ends of the life, s0 in the middle.
class WaveScaler : public ParticleVector3d {
public:
    WaveScaler(double s0, double s1) : s0(s0), s1(s1) {}
    Vector3d get(int, double t) const override {
        return Vector3d((std::cos(TWO_PI * t) + 1.0) * ((s1 - s0) * 0.5) + s0);
    }

private:
    const double s0, s1;
};

int createLinearMotion(lua_State* L) {
    const Vector3d p0 = vector(L, 1), p1 = vector(L, 2);
    return pushCurve<ParticleVector3d, LinearMotion>(L, p0, p1);
}

int createSpiralMotion(lua_State* L) {
    const double rd = number(L, 1);
    const Vector3d d = vector(L, 2);
    return pushCurve<ParticleVector3d, SpiralMotion>(L, rd, d);
}

int createSpiralMotionY(lua_State* L) {
    const double rd = number(L, 1);
    const Vector3d d = vector(L, 2);
    return pushCurve<ParticleVector3d, SpiralMotionY>(L, rd, d);
}

int createCyclicSpiralMotion(lua_State* L) {
    const double rd = number(L, 1), rmax = number(L, 2);
    const Vector3d d = vector(L, 3);
    return pushCurve<ParticleVector3d, CyclicSpiralMotion>(L, rd, rmax, d);
}

int createCyclicSpiralMotionY(lua_State* L) {
    const double rd = number(L, 1), rmax = number(L, 2);
    const Vector3d d = vector(L, 3);
    return pushCurve<ParticleVector3d, CyclicSpiralMotionY>(L, rd, rmax, d);
}

int createSatelliteMotionOfTaviWindR(lua_State* L) {
    const int N = integer(L, 1);
    return pushCurve<ParticleVector3d, SatelliteMotionOfTaviWindR>(L, N);
}

int createConvergentMotionOfTaviWindR(lua_State* L) {
    return pushCurve<ParticleVector3d, ConvergentMotionOfTaviWindR>(L);
}

int createWaveScaler(lua_State* L) {
    const double s0 = number(L, 1), s1 = number(L, 2);
    return pushCurve<ParticleVector3d, WaveScaler>(L, s0, s1);
}

}  // namespace

namespace libparticle {

extern const luaL_Reg spaceMotions[] = {
    ZARV_LUA_FUNCTION(createSpiralMotion),
    ZARV_LUA_FUNCTION(createSpiralMotionY),
    ZARV_LUA_FUNCTION(createCyclicSpiralMotion),
    ZARV_LUA_FUNCTION(createCyclicSpiralMotionY),
    ZARV_LUA_FUNCTION(createLinearMotion),
    ZARV_LUA_FUNCTION(createWaveScaler),
    ZARV_LUA_FUNCTION(createSatelliteMotionOfTaviWindR),
    ZARV_LUA_FUNCTION(createConvergentMotionOfTaviWindR),
    {nullptr, nullptr},
};

}  // namespace libparticle
