// Effects made by "libcommands" in a real window (run under xvfb-run,
// Mesa's software renderer): 100 particle effects of 100 live particles
// and 300 rings as effect nodes, against the same particle meshes and a
// precompiled 34-vertex ring list queued directly. Two figures per side:
// the UPDATE + RENDER pass (the direct side: queueing), and the pass with
// the frame drawn. The ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lua/commands/libcommands.hpp"
#include "lua/commands/shapes.hpp"
#include "support/gl_test.hpp"
#include "support/particle_curves.hpp"
#include "vx/system/camera.hpp"
#include "vx/system/gameloop.hpp"
#include "vx/system/screen.hpp"
#include "vx/model/displaylist.hpp"
#include "zarv/animator.hpp"
#include "zarv/dlmesh.hpp"
#include "zarv/lua.hpp"
#include "zarv/particle.hpp"

using namespace testsupport;

namespace {

constexpr int kEffects = 100, kParticles = 100, kRings = 300;
// The script passes the same life of 20 as a literal; it must be changed along with kLife.
constexpr double kLife = 20.0, kAt = 10.0;  // everything is shown half-way through its life

// Milliseconds since start-up that move on 20 ms a call: frames never wait.
struct RunningTicks : VxTickSource {
    // The first call returns 20, and each later call adds 20.
    uint32_t getTicks() override { return now += 20; }
    void delay(uint32_t) override {}
    uint32_t now = 0;
};

// Particle i sits on a circle of radius 0.3 at angle 0.3 * i + t, in one of seven layers from z =
// 0 to 0.3. For example, i = 7 lands at angle 2.1 + t and z = 0.
struct Swirl : ParticleVector3d {
    Vector3d get(int i, double t) const override {
        const double a = 0.3 * i + t;
        return Vector3d(0.3 * std::cos(a), 0.3 * std::sin(a), 0.05 * (i % 7));
    }
};
// Where effect k stands: a grid on the ground in front of the camera.
Vector3d place(int k, int of) {
    // side = ceil(sqrt(of)): 100 effects give a 10 x 10 grid 0.8 apart, so k = 23 sits at (-1.6,
    // -2.4). 300 rings give side 18, and k = 299 sits near (0.89, 3.11) in the 17th row, which is
    // only partly filled.
    const int side = int(std::ceil(std::sqrt(double(of))));
    return Vector3d(-4.0 + 8.0 * (k % side) / side, -4.0 + 8.0 * (k / side) / side, 0.0);
}

// The direct side's ring is built from these values, while the script passes its sizes and life as
// literals; the two must agree for the lit shares to match.
const libcommands::RingMeshSource kRing{0.3, 0.1, kLife, VxColor(255, 200, 0, 255), VxColor(255, 0, 0, 128),
                                        libcommands::RingMeshSource::Z};

// The effects as a script makes them, under one root.
struct EffectScene {
    Lua lua;
    std::shared_ptr<RootNode> root = std::make_shared<RootNode>();

    // The display list and the curves are made globals under the names the chunk uses.
    EffectScene() {
        lua_State* L = lua.get();
        lua_pushcfunction(L, luaopen_libcommands);
        lua.call(lua_gettop(L), 1);
        lua_setglobal(L, "commands");
        lua.push(quadList());
        lua_setglobal(L, "dl");
        setCurve<ParticleVector3d>("swirl", std::make_shared<Swirl>());
        setCurve<ParticleVector3d>("size", std::make_shared<GrowingSize>(0.02));
        setCurve<ParticleAngle>("spin", std::make_shared<Spin>());
        setCurve<ParticleColor>("fade", std::make_shared<Fade>());
        const std::string chunk = "particles = commands.createParticle(dl, " + std::to_string(kParticles) +
                                  ", 0, 20, swirl, spin, size, fade)\n"
                                  "rings = commands.createRingMesh(0.3, 0.1, 20, 4291297535, 4278190208, 1)";
        if (luaL_dostring(L, chunk.c_str())) throw std::runtime_error(lua_tostring(L, -1));
        lua_getglobal(L, "particles");
        // Each create() call on a factory yields a separate node; the loops below make 100 and 300
        // of them.
        auto particles = lua.toShared<AnimatorFactory>(-1, "particles");
        lua_getglobal(L, "rings");
        auto rings = lua.toShared<AnimatorFactory>(-1, "rings");
        for (int k = 0; k < kEffects; ++k) add(particles->create(), place(k, kEffects));
        // Rings are offset by (0.1, 0.1) from the grid; the direct side uses the same offset.
        for (int k = 0; k < kRings; ++k) add(rings->create(), place(k, kRings) + Vector3d(0.1, 0.1, 0.0));
        Animator::Event enter(Animator::Event::ENTER);
        root->executeEnterR(enter);
        Animator::Event update(Animator::Event::UPDATE);
        // A single step of kAt takes every effect half-way through its life before any pass is
        // timed.
        update.update.td = kAt;
        root->executeR(update);
    }

    template <class T>
    void setCurve(const char* name, const std::shared_ptr<T>& c) {
        lua.push(c);
        lua_setglobal(lua.get(), name);
    }
    void add(const std::shared_ptr<NodeAnimator>& n, const Vector3d& p) {
        n->setPosition(p);
        root->addChild(n, 0.0);
    }

    // UPDATE (a step of 0: everything stays half-way) and RENDER.
    void pass(VxGameLoop& loop) {
        Animator::Event update(Animator::Event::UPDATE);
        // A step of 0 keeps the effects at the same moment in every pass, so every pass draws the
        // same picture.
        update.update.td = 0.0;
        root->executeR(update);
        loop.clearRendererList();
        root->executeR(Animator::Event(Animator::Event::RENDER));
    }
};

// A drawable placed by a translation only.
struct Placed : VxRenderer {
    Placed(std::shared_ptr<BasicMeshRenderer> c, const Vector3d& p) : child(std::move(c)), at(p) {}
    void draw() const override {
        // The push and pop keep this translation from carrying over to the next drawable.
        glPushMatrix();
        glTranslated(at.x, at.y, at.z);
        child->draw();
        glPopMatrix();
    }
    std::shared_ptr<BasicMeshRenderer> child;
    Vector3d at;
};

// The baseline: the same particle meshes and a compiled ring, queued as
// they are.
struct DirectScene {
    std::vector<std::shared_ptr<Placed>> meshes, rings;

    DirectScene() {
        const VxDisplayList dl = quadList();
        for (int k = 0; k < kEffects; ++k) {
            // The same curves and life as the script, but set to kAt directly instead of being
            // stepped there by UPDATE.
            auto m = std::make_shared<ParticleMesh>(dl, 0.0, kLife, kParticles, std::make_shared<Swirl>(),
                                                    std::make_shared<Spin>(), std::make_shared<GrowingSize>(0.02),
                                                    std::make_shared<Fade>());
            m->setTime(kAt);
            meshes.push_back(std::make_shared<Placed>(m, place(k, kEffects)));
        }
        const auto v = libcommands::ringVertices(kRing, kAt);
        // One display list is compiled from the ring's vertices at kAt and shared by all 300
        // placements.
        auto ring = std::make_shared<DLMesh>(std::make_shared<VxDisplayListInstance>(
            VxMaterial(VxMaterial::USE_COLOR), VxPrimitive(v.data(), libcommands::RING_VERTICES)));
        for (int k = 0; k < kRings; ++k)
            rings.push_back(std::make_shared<Placed>(ring, place(k, kRings) + Vector3d(0.1, 0.1, 0.0)));
    }

    // Only queues drawables; there is nothing to update, so this is the direct side's whole pass.
    void pass(VxGameLoop& loop) {
        loop.clearRendererList();
        for (const auto& m : meshes) loop.push(m->at, VxGLL_MIDDLE, m);
        for (const auto& r : rings) loop.push(r->at, VxGLL_MIDDLE, r);
    }
};

// Counts, when drawn last in a frame, the share of the window's pixels the
// frame lit: both sides must draw the same picture.
struct LitCounter : VxRenderer {
    void draw() const override {
        GLint view[4];
        glGetIntegerv(GL_VIEWPORT, view);
        std::vector<unsigned char> rgb(size_t(view[2]) * size_t(view[3]) * 3);
        // An alignment of 1 makes rows exactly width * 3 bytes, the size the buffer was given.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(view[0], view[1], view[2], view[3], GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        size_t lit = 0;
        for (size_t k = 0; k < rgb.size(); k += 3) lit += (rgb[k] | rgb[k + 1] | rgb[k + 2]) != 0;
        // Any nonzero channel counts a pixel as lit: 30,720 lit pixels in a 640 x 480 viewport
        // give 0.1.
        share = double(lit) / double(rgb.size() / 3);
    }
    // Mutable because draw() is const.
    mutable double share = 0.0;
};

RunningTicks ticks;
// Filled by run() under each benchmark's name and read by main to print the ratios.
std::map<std::string, double> msPerIteration;

// The shared loop is returned on every call; the tick source and the camera are set up only on the
// first.
VxGameLoop& window() {
    static bool opened = false;
    VxGameLoop& loop = testsupport::sharedLoop();
    if (!opened) {
        opened = true;
        VxGameLoop::setTickSource(&ticks);
        VxCamera camera;
        camera.setPerspective(45.0, VxScreen().getAspect(), 1.0, 50.0);
        camera.lookat(Vector3d(0, 0.6, -0.8), 12.0, Vector3d(0, 0, 0));
        camera.updateViewMatrix();
    }
    return loop;
}

template <class Scene>
void run(benchmark::State& state, bool draw, const char* name) {
    VxGameLoop& loop = window();
    Scene scene;
    // Three untimed warm-up frames are drawn before measuring starts.
    for (int k = 0; k < 3; ++k) {
        scene.pass(loop);
        loop.leave();
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        scene.pass(loop);
        if (draw) {
            loop.leave();
            // Waits for the drawing to finish, so the timed span includes the rendering and not
            // just its submission.
            glFinish();
        }
    }
    // Measured over the whole loop and divided by the iteration count, giving milliseconds per
    // pass or frame.
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    msPerIteration[name] = spent.count() / double(state.iterations());
    if (draw) {
        scene.pass(loop);
        auto counter = std::make_shared<LitCounter>();
        // Queued on the screen-alpha layer of one extra, untimed frame, so it counts what that
        // frame drew.
        loop.push(Vector3d(0, 0, -2), VxGLL_SCREEN_ALPHA, counter);
        loop.leave();
        state.counters["lit"] = counter->share;
    }
    // Emptied before the scene goes out of scope, so no queued drawable of this scene is kept for
    // the next benchmark.
    loop.clearRendererList();
}

void BM_EffectNodesPass(benchmark::State& s) { run<EffectScene>(s, false, "nodes pass"); }
void BM_DirectPass(benchmark::State& s) { run<DirectScene>(s, false, "direct pass"); }
void BM_EffectNodesFrame(benchmark::State& s) { run<EffectScene>(s, true, "nodes frame"); }
void BM_DirectFrame(benchmark::State& s) { run<DirectScene>(s, true, "direct frame"); }
BENCHMARK(BM_EffectNodesPass)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_DirectPass)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_EffectNodesFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto ratio = [](const char* a, const char* b) {
        // Prints only when both benchmarks ran, since a filter may have skipped either one.
        if (msPerIteration.count(a) && msPerIteration.count(b))
            std::printf("%s / %s: %.3f ms / %.3f ms = %.2f\n", a, b, msPerIteration[a], msPerIteration[b],
                        msPerIteration[a] / msPerIteration[b]);
    };
    ratio("nodes pass", "direct pass");
    ratio("nodes frame", "direct frame");
    // Detached after the last benchmark, because the shared loop still refers to the tick source.
    VxGameLoop::setTickSource(nullptr);
    return 0;
}
