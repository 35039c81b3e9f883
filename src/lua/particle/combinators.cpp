// Curves made of curves: a sum, two curves one after the other, a curve
// held at its ends outside a time window, a curve repeated.
#include <cmath>

#include "lua/particle/curves.hpp"

namespace {

using namespace libparticle;
using VectorPtr = std::shared_ptr<ParticleVector3d>;
using AnglePtr = std::shared_ptr<ParticleAngle>;

// The time at which the parts of a connection are asked: a over [0, time),
// b from time on. Strict, so t = time (and a NaN time) goes to b.
template <class R, class Part>
R connect(double time, const Part& a, const Part& b, int i, double t) {
    // Each part gets its own share of time mapped back onto [0, 1]: with time 0.25, t = 0.1 asks a
    // at 0.4, and t = 0.625 asks b at (0.625 - 0.25) / 0.75 = 0.5.
    if (time > t) return a.get(i, t / time);
    return b.get(i, (t - time) / (1.0 - time));
}

class MotionBlender : public ParticleVector3d {
public:
    MotionBlender(VectorPtr a, VectorPtr b) : a(std::move(a)), b(std::move(b)) {}
    // Both curves are asked at the same index and time, and their positions are added as vectors.
    Vector3d get(int i, double t) const override { return a->get(i, t) + b->get(i, t); }

private:
    const VectorPtr a, b;
};

class MotionConnector : public ParticleVector3d {
public:
    MotionConnector(VectorPtr a, VectorPtr b, double time) : a(std::move(a)), b(std::move(b)), time(time) {}
    // Same split as connect: a plays over [0, time) and b over the rest.
    Vector3d get(int i, double t) const override { return connect<Vector3d>(time, *a, *b, i, t); }

private:
    const VectorPtr a, b;
    const double time;
};

class MotionBias : public ParticleVector3d {
public:
    MotionBias(VectorPtr a, double t0, double t1) : a(std::move(a)), t0(t0), t1(t1) {}
    Vector3d get(int i, double t) const override {
        double u = 0.0;
        // u is 0 up to and including t0, 1 from t1 on, and linear in between; with t0 = 0.2 and t1
        // = 0.6, t = 0.4 gives u = 0.5, so the curve is held at its ends outside the window.
        if (t > t0) u = t1 > t ? (t - t0) / (t1 - t0) : 1.0;
        return a->get(i, u);
    }

private:
    const VectorPtr a;
    const double t0, t1;
};

class CyclicMotion : public ParticleVector3d {
public:
    CyclicMotion(VectorPtr component, int repeat) : component(std::move(component)), repeat(repeat) {}
    // The time is scaled by repeat and wrapped: repeat 3 at t = 0.5 asks 1.5 mod 1 = 0.5, and t =
    // 1 asks 0. std::fmod keeps the sign of its first argument, so a negative repeat yields
    // negative times.
    Vector3d get(int i, double t) const override { return component->get(i, std::fmod(double(repeat) * t, 1.0)); }

private:
    const VectorPtr component;
    const int repeat;
};

class AngleConnector : public ParticleAngle {
public:
    AngleConnector(AnglePtr a, AnglePtr b, double time) : a(std::move(a)), b(std::move(b)), time(time) {}
    // The scalar twin of MotionConnector, splitting at the same time the same way.
    double get(int i, double t) const override { return connect<double>(time, *a, *b, i, t); }

private:
    const AnglePtr a, b;
    const double time;
};

int createCyclicMotion(lua_State* L) {
    // Arguments are the curve to repeat, then the repeat count.
    VectorPtr component = vectorCurve(L, 1);
    int repeat = integer(L, 2);
    return pushCurve<ParticleVector3d, CyclicMotion>(L, component, repeat);
}

int addMotion(lua_State* L) {
    VectorPtr a = vectorCurve(L, 1), b = vectorCurve(L, 2);
    return pushCurve<ParticleVector3d, MotionBlender>(L, a, b);
}

int connectMotion(lua_State* L) {
    // Arguments are the split time first, then the first and second vector curves.
    double time = number(L, 1);
    VectorPtr a = vectorCurve(L, 2), b = vectorCurve(L, 3);
    return pushCurve<ParticleVector3d, MotionConnector>(L, a, b, time);
}

int biasMotion(lua_State* L) {
    // Arguments are the window ends t0 and t1 first, then the vector curve.
    double t0 = number(L, 1), t1 = number(L, 2);
    VectorPtr a = vectorCurve(L, 3);
    return pushCurve<ParticleVector3d, MotionBias>(L, a, t0, t1);
}

int connectAngle(lua_State* L) {
    double time = number(L, 1);
    AnglePtr a = scalarCurve(L, 2), b = scalarCurve(L, 3);
    return pushCurve<ParticleAngle, AngleConnector>(L, a, b, time);
}

}  // namespace

namespace libparticle {

// Merged into the libparticle table by luaopen_libparticle; the null pair ends the array, as
// luaL_Reg lists need.
extern const luaL_Reg combinators[] = {
    ZARV_LUA_FUNCTION(createCyclicMotion),
    ZARV_LUA_FUNCTION(addMotion),
    ZARV_LUA_FUNCTION(connectMotion),
    ZARV_LUA_FUNCTION(biasMotion),
    ZARV_LUA_FUNCTION(connectAngle),
    {nullptr, nullptr},
};

}  // namespace libparticle
