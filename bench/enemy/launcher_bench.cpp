// The enemy launcher: one scene UPDATE with a launcher holding 20 waiting
// enemies in every cell and 50 active ones, without and with a change of
// the player's cell, against the same scene's UPDATE without the launcher,
// in the same run, as ratios.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "lua/host/field.hpp"

namespace {

using Clock = std::chrono::steady_clock;

class Stands : public AnimatorFactory {
public:
    std::shared_ptr<NodeAnimator> create() override {
        auto d = std::make_shared<luahost::Dummy>();
        d->status.receive.life = 10;
        return d;
    }
};

double mid(int c) { return 16.0 * c - 224.0; }

// The player in cell (5, 5), a launcher (limit 50) with 20 items in each of
// the 900 cells; one step right spawned 50 enemies, which stay within two
// cells of both (5, 5) and (6, 5).
struct Level {
    luahost::Field f;
    std::shared_ptr<luahost::Dummy> player;
    std::shared_ptr<NodeAnimator> launcher;

    Level() {
        player = f.player(mid(5), mid(5));
        f.set("stands", std::shared_ptr<AnimatorFactory>(std::make_shared<Stands>()));
        f.ok("L = enemy.createEnemyLauncher(50, " + std::to_string(mid(5)) + ", " + std::to_string(mid(5)) +
             ", function() end)\n"
             "for x = 0, 29 do for y = 0, 29 do for i = 1, 20 do "
             "  enemy.addEnemyToLauncher(L, 16 * x - 224, 16 * y - 224, stands, false) end end end");
        launcher = f.node("L");
        f.scene->addChild(launcher, 0.0);
        f.enter();
        player->position = Vector3d(mid(6), mid(5), 0.0);
        f.update();
        player->position = Vector3d(mid(5), mid(5), 0.0);
        f.update();
    }

    // Seconds for `updates` updates; with `moves` the player changes cell
    // before each one (between (5, 5) and (6, 5)).
    double seconds(int updates, bool moves) {
        const auto start = Clock::now();
        for (int i = 0; i < updates; ++i) {
            if (moves) player->position = Vector3d(mid(5 + (i + 1) % 2), mid(5), 0.0);
            f.update();
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
};

void BM_LauncherUpdate(benchmark::State& state) {
    Level level;
    constexpr int UPDATES = 1000;  // even: the player ends where it began
    double bare = 0, still = 0, moving = 0;
    for (auto _ : state) {
        NodeAnimator::terminate(level.launcher);
        bare += level.seconds(UPDATES, false);
        level.f.scene->addChild(level.launcher, 0.0);
        still += level.seconds(UPDATES, false);
        moving += level.seconds(UPDATES, true);
    }
    const double n = double(UPDATES) * double(state.iterations());
    state.counters["active"] = double(level.f.scene->enemies()->countChildren());
    state.counters["scene_us"] = bare / n * 1e6;
    state.counters["launcher_still_us"] = still / n * 1e6;
    state.counters["launcher_moving_us"] = moving / n * 1e6;
    state.counters["still_to_scene"] = still / bare;
    state.counters["moving_to_scene"] = moving / bare;
}

BENCHMARK(BM_LauncherUpdate)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
