// Game-side renderers in a real window (run under xvfb-run, Mesa's software
// renderer): particles against plain display-list calls of the same quads,
// skinned characters against a display list of the same model, in one run.
// particles_per_ms and per_frame_60Hz (wall-clock rates, glFinish included)
// are the figures to compare.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "support/armature_writer.hpp"
#include "support/gl_test.hpp"
#include "support/particle_curves.hpp"
#include "support/qdm_writer.hpp"
#include "support/tempdir.hpp"
#include "vx/system/gameloop.hpp"
#include "vx/model/displaylist.hpp"
#include "zarv/particle.hpp"
#include "zarv/skinned.hpp"

using namespace testsupport;

namespace {

constexpr int kParticles = 1000;

// Owned by main and closed before the program's statics go.
std::unique_ptr<VxGameLoop> theLoop;

VxGameLoop& window() {
    if (!theLoop) {
        theLoop.reset(new VxGameLoop);
        resetFlatGL();
    }
    return *theLoop;
}

// One untimed pass first: the software renderer compiles its code for new
// state on first use.
template <typename F>
void warmUp(F draw) {
    for (int k = 0; k < 3; ++k) {
        glClear(GL_COLOR_BUFFER_BIT);
        draw();
        glFinish();
    }
}

struct Spiral : ParticleVector3d {
    Vector3d get(int i, double t) const override {
        const double a = 0.05 * i + t;
        return Vector3d(0.8 * std::cos(a) * (i % 97) / 97.0, 0.8 * std::sin(a) * (i % 89) / 89.0, 0.0);
    }
};
void particleCounter(benchmark::State& state) {
    state.counters["particles_per_ms"] =
        benchmark::Counter(double(state.iterations()) * kParticles / 1000.0, benchmark::Counter::kIsRate);
}

// 1,000 live particles, each asking scale, angle, position and colour.
void BM_ParticleMesh(benchmark::State& state) {
    window();
    ParticleMesh m(quadList(), 0.0, 100.0, kParticles, std::make_shared<Spiral>(), std::make_shared<Spin>(),
                   std::make_shared<GrowingSize>(0.03), std::make_shared<Fade>());
    m.setTime(50.0);
    warmUp([&] { m.draw(); });
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        m.draw();
        glFinish();
    }
    particleCounter(state);
}
BENCHMARK(BM_ParticleMesh)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: the same quads at the same places by plain list calls, in one
// colour (argument 0) or in the particles' own colours (1), since a colour
// change between list calls is what the software renderer pays most for.
void BM_PlainListCalls(benchmark::State& state) {
    const bool coloured = state.range(0) != 0;
    Fade fade;
    window();
    VxDisplayList dl = quadList();
    Spiral p;
    GrowingSize s(0.03);
    std::vector<Vector3d> at;
    for (int i = 0; i < kParticles; ++i) at.push_back(p.get(i, 0.5));
    const Vector3d size = s.get(0, 0.5);
    auto draw = [&] {
        for (size_t i = 0; i < at.size(); ++i) {
            const Vector3d& q = at[i];
            glPushMatrix();
            glTranslated(q.x, q.y, q.z);
            glScaled(size.x, size.y, size.z);
            if (coloured)
                fade.get(int(i), 0.5).apply();
            else
                glColor4ub(200, 128, 128, 128);
            dl->call();
            glPopMatrix();
        }
    };
    warmUp(draw);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        draw();
        glFinish();
    }
    particleCounter(state);
}
BENCHMARK(BM_PlainListCalls)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A character-sized model: one 40 x 40 grid with normals and four bone
// weights a vertex over 20 bones (1,681 vertices, 3,200 triangles).
struct Character {
    TempDir dir;
    VxArmature armature;
    VxMesh model;
    Character() {
        // Twenty free bones swaying a little about z, so the skinned grid
        // stays where the rigid one is drawn.
        ArmatureSpec spec;
        for (int b = 0; b < 20; ++b) spec.bones.push_back({"b" + std::to_string(b), 255, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}});
        ArmatureAnim sway{"sway", {}};
        for (int f = 0; f < 30; ++f) {
            std::vector<PoseRecord> frame(20);
            for (int b = 0; b < 20; ++b) {
                const double a = 0.01 * f * (b % 3);
                frame[size_t(b)].rotation[2] = float(std::sin(a / 2));
                frame[size_t(b)].rotation[3] = float(std::cos(a / 2));
            }
            sway.frames.push_back(frame);
        }
        spec.anims.push_back(sway);
        writeFile(dir.file("c.arm"), writeArmature(spec));
        writeFile(dir.file("c.qdm"), writeQdm({makeGrid(QDM_NORMAL | QDM_WEIGHTS, 40, 20)}));
        armature = VxArmatureInstance::load(dir.file("c.arm").c_str());
        model = VxMeshInstance::load(dir.file("c.qdm").c_str());
    }
};

void frameCounter(benchmark::State& state) {
    state.counters["per_frame_60Hz"] = benchmark::Counter(double(state.iterations()) / 60.0, benchmark::Counter::kIsRate);
}

// The owner's animation step and the CPU-skinned draw of one character.
void BM_SkinnedCharacter(benchmark::State& state) {
    window();
    Character c;
    SkinnedMesh m(c.armature, c.model);
    glLoadIdentity();
    double t = 0.0;
    warmUp([&] { m.setAnimation(0, 0.0).draw(); });
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        m.setAnimation(0, t);
        m.draw();
        glFinish();
        t = t >= 28.0 ? 0.0 : t + 0.5;
    }
    glLoadIdentity();
    frameCounter(state);
}
BENCHMARK(BM_SkinnedCharacter)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: the same model compiled into a display list, drawn as it is.
void BM_DisplayListCharacter(benchmark::State& state) {
    window();
    Character c;
    VxDisplayListInstance dl(c.model);
    glLoadIdentity();
    warmUp([&] { dl.call(); });
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        dl.call();
        glFinish();
    }
    glLoadIdentity();
    frameCounter(state);
}
BENCHMARK(BM_DisplayListCharacter)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The software renderer builds its code for each new state in the
    // first frames; let that happen before anything is timed.
    window();
    ParticleMesh m(quadList(), 0.0, 100.0, kParticles, std::make_shared<Spiral>(), std::make_shared<Spin>(),
                   std::make_shared<GrowingSize>(0.03), std::make_shared<Fade>());
    m.setTime(50.0);
    for (int k = 0; k < 50; ++k) warmUp([&] { m.draw(); });
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theLoop.reset();
    return 0;
}
