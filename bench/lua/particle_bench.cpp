// Particle curves as a particle mesh asks them: per frame 10,000 particles,
// each asking a composite position, an angle, a scale and a colour. The
// same formulas written inline in the loop are the baseline, timed in the
// same iterations.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "lua/commands/libcommands.hpp"
#include "lua/particle/libparticle.hpp"
#include "vx/math/vector.hpp"
#include "vx/video/color.hpp"
#include "zarv/lua.hpp"
#include "zarv/particle.hpp"

namespace {

constexpr int kParticles = 10000;
// The per-particle angle step used by the inline formulas (i * G).
constexpr double G = 2.399963229728653;

struct Curves {
    std::shared_ptr<ParticleVector3d> position, scale;
    std::shared_ptr<ParticleAngle> angle;
    std::shared_ptr<ParticleColor> color;
};

// The curves a script would build for a swirl that turns into a rising
// spiral.
Curves makeCurves(Lua& lua) {
    lua_State* L = lua.get();
    luaopen_libparticle(L);
    lua_setglobal(L, "particle");
    luaopen_libcommands(L);
    lua_getfield(L, -1, "createVector");
    lua_setglobal(L, "vec");
    // Only createVector is kept, as the global vec; the libcommands table is popped.
    lua_pop(L, 1);
    // The chunk returns four values: position, angle, scale and colour, at stack indices 1 to 4.
    const char* chunk =
        "return particle.connectMotion(0.4,\n"
        "    particle.biasMotion(0.1, 0.9, particle.createSwirlMotion(3.0, 0.5, 2.0)),\n"
        "    particle.addMotion(particle.createSpiralMotion(0.05, vec(0.2, 0.1, 1.0)),\n"
        "                       particle.createLinearMotion(vec(0, 0, 0), vec(0, 0, 2)))),\n"
        "  particle.createGoldAngle(1.5), particle.createWaveScaler(0.5, 1.5),\n"
        "  particle.createLinearColor(0xff8000ff, 0x0000ffff)";
    if (luaL_dostring(L, chunk)) throw std::runtime_error(Lua::errorText(L, -1));
    // The indices follow the order of the returned values, not the order of the fields: scale is
    // at 3 and angle at 2.
    Curves c{lua.toShared<ParticleVector3d>(1, "position"), lua.toShared<ParticleVector3d>(3, "scale"),
             lua.toShared<ParticleAngle>(2, "angle"), lua.toShared<ParticleColor>(4, "colour")};
    // The curves are held through the shared pointers, so the stack can be emptied.
    lua_settop(L, 0);
    return c;
}

// What a frame leaves behind, so nothing is optimised away.
struct Sink {
    Vector3d sum;
    double angle = 0.0;
    unsigned bytes = 0;
    void add(const Vector3d& p, const Vector3d& s, double a, const VxColor& c) {
        sum += p + s;
        angle += a;
        bytes += c.r + c.g + c.b + c.a;
    }
};

// Ages lie in [0, 1). Particle i is offset by (i + 0.5) / 10000 and moves on 0.013 a frame, so i =
// 9999 at frame 1 gives 1.01295, which wraps to 0.01295.
double age(int i, int frame) { return std::fmod((i + 0.5) / kParticles + frame * 0.013, 1.0); }

void frameThroughCurves(const Curves& c, int frame, Sink& sink) {
    for (int i = 0; i < kParticles; ++i) {
        const double u = age(i, frame);
        const Vector3d s = c.scale->get(i, u);
        const double a = c.angle->get(i, u);
        const Vector3d p = c.position->get(i, u);
        sink.add(p, s, a, c.color->get(i, u));
    }
}

Vector3d inlinePosition(int i, double t) {
    // For the first 0.4 of a life the swirl runs on normalised time v. The bias maps v from [0.1,
    // 0.9] onto [0, 1] and clamps outside it. At t = 0.2, v = u = 0.5 and the radius is 1.25.
    if (0.4 > t) {
        const double v = t / 0.4;
        const double u = v > 0.1 ? (0.9 > v ? (v - 0.1) / 0.8 : 1.0) : 0.0;
        const double theta = i * G + 3.0 * u, r = 2.0 * u + (1.0 - u) * 0.5;
        return Vector3d(r * std::cos(theta), r * std::sin(theta), 0.0);
    }
    // For the rest of a life the spiral blends from p0 to p0 plus its rotated offset, while the
    // linear motion lifts it by 2 in z.
    const double u = (t - 0.4) / 0.6;
    const double theta = i * G, r = i * 0.05;
    const Vector3d p0(r * std::cos(theta), r * std::sin(theta), 0.0);
    const Vector3d spiral = p0 * (1.0 - u) + (p0 + Vector3d(0.2, 0.1, 1.0).rotateZ(theta)) * u;
    return spiral + Vector3d(0, 0, 2) * u;
}

void frameInline(int frame, Sink& sink) {
    const VxColor c0(255, 128, 0, 255), c1(0, 0, 255, 255);
    for (int i = 0; i < kParticles; ++i) {
        const double u = age(i, frame);
        // The scale is 1.5 at age 0 and 0.5 at age 0.5.
        const double s = (std::cos(6.283185307179586 * u) + 1.0) * ((1.5 - 0.5) * 0.5) + 0.5;
        const double a = i * G + 1.5 * u;
        // The colour is blended linearly from c0 to c1 over the life.
        sink.add(inlinePosition(i, u), Vector3d(s), a, c0 * (1.0 - u) + c1 * u);
    }
}

void BM_ParticleCurvesPerFrame(benchmark::State& state) {
    Lua lua;
    const Curves curves = makeCurves(lua);
    using Clock = std::chrono::steady_clock;
    double curveSeconds = 0.0, inlineSeconds = 0.0;
    Sink a, b;
    int frame = 0;
    // Both ways run in the same iteration on the same frame number, so the two timings see the
    // same ages.
    for (auto _ : state) {
        const auto t0 = Clock::now();
        frameThroughCurves(curves, frame, a);
        const auto t1 = Clock::now();
        frameInline(frame, b);
        const auto t2 = Clock::now();
        curveSeconds += std::chrono::duration<double>(t1 - t0).count();
        inlineSeconds += std::chrono::duration<double>(t2 - t1).count();
        ++frame;
    }
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    // Both ways compute the same values.
    if (std::fabs(a.sum.x - b.sum.x) > 1e-6 * (1.0 + std::fabs(b.sum.x)) || a.bytes != b.bytes)
        state.SkipWithError("the curves and the inline formulas disagree");
    const double particles = double(state.iterations()) * kParticles;
    state.counters["curves_ns_per_particle"] = curveSeconds / particles * 1e9;
    state.counters["inline_ns_per_particle"] = inlineSeconds / particles * 1e9;
    // Guarded so that a zero inline time gives 0 instead of a division by zero.
    state.counters["ratio"] = inlineSeconds > 0 ? curveSeconds / inlineSeconds : 0.0;
}

BENCHMARK(BM_ParticleCurvesPerFrame)->Unit(benchmark::kMillisecond);

}  // namespace
