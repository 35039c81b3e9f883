// The demo's level frame by frame in a real window (run under xvfb-run with
// Mesa's software renderer and SDL's dummy audio driver): the level as the
// game builds it from the generated data folder, alone and with 10, 50 and
// 200 enemies added awake on rings round the hero, so they fight. Per frame
// the process's CPU time (the driver's rasteriser threads included) of the
// update (scripts, commands, physics) and of the draw (render pass, GL
// drawing up to glFinish), as shares of the 15 ms frame, and the frame's
// wall time. The hero, the partner and the added enemies get their life
// back between frames (untimed), so the fight goes on with the same crowd.
// At the end: the cost the enemies add, per enemy, and how it grows with
// their number.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "lua/host/host.hpp"
#include "sfmt/random.hpp"
#include "support/fake_input.hpp"
#include "support/gl_test.hpp"
#include "vx/audio/mixer.hpp"
#include "vx/file/path.hpp"
#include "vx/system/gameloop.hpp"
#include "vx/system/process.hpp"
#include "zarv/digit.hpp"
#include "zarv/input.hpp"
#include "zarv/scene_change.hpp"

namespace {

constexpr double FRAME_MS = 15.0;
constexpr int WARM_UP = 45;  // the fade-in is over and the crowd has closed in
constexpr int FRAMES = 150;
constexpr int ATTACK = 2, HIT = 3;  // the figures' animations

// The level built by the start-up script's own loader, its log silenced
// (the scripts log through print); `crowd` enemies added awake round the
// hero.
const char* const BUILD = R"(
print = function() end
local Z = assert(loadfile("scene.lua"))(action, ai, commands, commands2, enemy, machine, particle, terrain, widget)

scene = Z.level.scene()
local current = Z.level.current
hero = current.hero
added = {}
local hx, hy = commands.unpackVector(commands.getPosition(hero))
local function awake() return ai.createEnemyAI(2.0, 12.0, false) end
-- Rings 1.1 apart from 1.8 units out, a place every 1.1 units along each,
-- inside the field's walls; every fifth enemy a golem.
local r = 1.8
while #added < crowd do
    local places = math.floor(2 * math.pi * r / 1.1)
    for k = 0, places - 1 do
        local a = 2 * math.pi * k / places + r
        local x, y = hx + r * math.cos(a), hy + r * math.sin(a)
        if #added < crowd and x > 0.8 and math.abs(y) < 9.2 then
            local id = 1000 + #added
            local m = Z.cast.enemy(id % 5 == 0 and "golem" or "imp", id, current.fx, awake())
            action.addEnemy(current.scene, m)
            commands.setPosition(m, commands.createVector(x, y, 1.5))
            added[#added + 1] = m
        end
    end
    r = r + 1.1
end

function refill()
    for _, m in ipairs(players) do machine.addLifeOf(m, 1000) end
    for _, m in ipairs(added) do machine.addLifeOf(m, 1000) end
end
)";

void check(const std::string& error) {
    if (!error.empty()) throw std::runtime_error(error);
}

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

double wallMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What the game holds round its scenes, in the order it opens them. The
// pointer rests where its ray meets the ground at the hero's start, so the
// hero keeps her place; time moves on one logic frame a frame, never waiting.
struct Shell {
    testsupport::FixedTicks ticks;
    std::shared_ptr<testsupport::FakeDriver> driver = std::make_shared<testsupport::FakeDriver>();
    std::unique_ptr<VxGameLoop> loop;
    std::unique_ptr<VxMixer> mixer;
    std::unique_ptr<InputList> inputs;
    std::unique_ptr<SceneChangeCommand> request;
    std::unique_ptr<Digit> digit;

    Shell() {
        VxProcess_keepHeapTop();
        VxPath_setExeDirForTesting(ZARVIK_DEMO_DIR);
        VxPath_realPath("$LIB/");  // into the data folder, as the game goes
        driver->mx = driver->W / 2;
        driver->my = driver->H / 2;
        driver->rayA = Vector3d(4, 0, 10);
        driver->rayB = Vector3d(4, 0, -10);
        InputDriver_set(driver);
        VxGameLoop::setTickSource(&ticks);
        loop = testsupport::openLoop();
        mixer = std::make_unique<VxMixer>();
        inputs = std::make_unique<InputList>();
        request = std::make_unique<SceneChangeCommand>();
        digit = std::make_unique<Digit>();
    }
    ~Shell() {
        digit.reset();
        request.reset();
        inputs.reset();
        mixer.reset();
        loop.reset();
        VxGameLoop::setTickSource(nullptr);
        InputDriver_set(nullptr);
    }
};

std::unique_ptr<Shell> theShell;

Shell& shell() {
    if (!theShell) theShell = std::make_unique<Shell>();
    return *theShell;
}

struct Times {
    double update = 0, draw = 0, wall = 0;
    Times& operator+=(const Times& t) {
        update += t.update;
        draw += t.draw;
        wall += t.wall;
        return *this;
    }
};

struct Level {
    luahost::Host host;
    std::shared_ptr<NodeAnimator> scene;

    explicit Level(int crowd) {
        host.set("crowd", double(crowd));
        check(host.run(BUILD));
        scene = host.node("scene");
        lua_State* L = host.L();
        lua_newtable(L);
        int k = 0;
        for (const auto& p : scene->root().players()->children) {
            host.lua.push(p);
            lua_rawseti(L, -2, ++k);
        }
        lua_setglobal(L, "players");
        scene->executeEnterR(Animator::Event(Animator::Event::ENTER));
    }
    ~Level() {
        scene->removeChildren();
        scene.reset();
        host.run("scene, hero, players, added, refill = nil; collectgarbage()");
    }

    Times frame(Shell& shell) {
        check(host.run("refill()"));
        shell.ticks.ticks += 34;  // one logic frame of 1/30 s
        const double c0 = cpuMs(), w0 = wallMs();
        shell.loop->enter();
        Animator::Event update(Animator::Event::UPDATE);
        update.update.td = 1.0;
        scene->executeR(update);
        const double c1 = cpuMs();
        shell.loop->clearRendererList();
        scene->executeR(Animator::Event(Animator::Event::RENDER));
        shell.loop->leave();
        glFinish();
        const double c2 = cpuMs(), w2 = wallMs();
        return Times{c1 - c0, c2 - c1, w2 - w0};
    }

    // How many enemies swing or reel from a blow.
    int fighting() const {
        int n = 0;
        for (const auto& e : scene->root().enemies()->children) {
            const int clip = e->getTimer().current.index;
            n += clip == ATTACK || clip == HIT;
        }
        return n;
    }
};

struct Result {
    Times perFrame;
    double fighting = 0;  // share of the added enemies
};
std::map<int, Result> results;

// The cost the crowd adds to a frame, in ms of CPU: update, draw or both.
double addedMs(int crowd, double Times::*part = nullptr) {
    const Times& t = results.at(crowd).perFrame;
    const Times& base = results.at(0).perFrame;
    if (part) return t.*part - base.*part;
    return t.update + t.draw - base.update - base.draw;
}

void BM_DemoLevel(benchmark::State& state) {
    const int crowd = int(state.range(0));
    shell();
    Random::instance();
    Random::seed(20261214);
    Level level(crowd);
    for (int k = 0; k < WARM_UP; ++k) level.frame(shell());
    Times sum;
    double fighting = 0;
    for (auto _ : state) {
        const Times t = level.frame(shell());
        sum += t;
        fighting += level.fighting();
        state.SetIterationTime(t.wall * 1e-3);
    }
    const double n = double(state.iterations());
    Result& r = results[crowd];
    r.perFrame = Times{sum.update / n, sum.draw / n, sum.wall / n};
    r.fighting = crowd ? fighting / n / crowd : 0.0;
    state.counters["update"] = r.perFrame.update / FRAME_MS;
    state.counters["draw"] = r.perFrame.draw / FRAME_MS;
    state.counters["frame"] = (r.perFrame.update + r.perFrame.draw) / FRAME_MS;
    state.counters["wall"] = r.perFrame.wall / FRAME_MS;
    state.counters["fighting"] = r.fighting;
    if (crowd > 0 && results.count(0)) {
        const Times& b = results[0].perFrame;
        state.counters["to_level"] = (r.perFrame.update + r.perFrame.draw) / (b.update + b.draw);
        state.counters["per_enemy_us"] = addedMs(crowd) / crowd * 1e3;
        // Against the next smaller crowd: `linear` when the cost grows as
        // the number of enemies.
        const auto smaller = std::prev(results.find(crowd));
        if (smaller->first > 0 && addedMs(smaller->first) > 0) {
            state.counters["growth"] = addedMs(crowd) / addedMs(smaller->first);
            state.counters["linear"] = double(crowd) / smaller->first;
        }
    }
}
// The level alone first: the others are measured against it.
BENCHMARK(BM_DemoLevel)
    ->Arg(0)
    ->Arg(10)
    ->Arg(50)
    ->Arg(200)
    ->Iterations(FRAMES)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (results.count(0)) {
        std::printf("\nshares of the 15 ms frame (CPU, wall) and the CPU the enemies add (ms, per enemy us)\n"
                    "enemies  update   draw  frame   wall  added  per enemy  update    draw  fighting\n");
        for (const auto& [crowd, r] : results) {
            const Times& t = r.perFrame;
            const double per = crowd ? 1e3 / crowd : 0.0;
            std::printf("%7d  %6.3f  %5.3f  %5.3f  %5.3f  %5.2f  %9.1f  %6.1f  %6.1f  %8.2f\n", crowd,
                        t.update / FRAME_MS, t.draw / FRAME_MS, (t.update + t.draw) / FRAME_MS, t.wall / FRAME_MS,
                        addedMs(crowd), addedMs(crowd) * per, addedMs(crowd, &Times::update) * per,
                        addedMs(crowd, &Times::draw) * per, r.fighting);
        }
        auto growth = [](int a, int b) {
            if (!results.count(a) || !results.count(b) || addedMs(b) <= 0) return;
            std::printf("added cost %d / %d enemies: %.2f (update %.2f, draw %.2f; %.0f if linear)\n", a, b,
                        addedMs(a) / addedMs(b), addedMs(a, &Times::update) / addedMs(b, &Times::update),
                        addedMs(a, &Times::draw) / addedMs(b, &Times::draw), double(a) / b);
        };
        growth(50, 10);
        growth(200, 50);
    }
    theShell.reset();
    return 0;
}
