// AI controllers: one scene UPDATE with 50 characters driven by EnemyAI or
// PartnerAI controllers and 4 players, against the same scene driven by
// NoWalkAI controllers, in the same run; reported per controlled character
// and as ratios.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "lua/host/field.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int CHARACTERS = 50;
constexpr int PLAYERS = 4;

// 50 characters on a 10 x 5 grid around the origin, each with a controller
// made by `maker`, 4 players among them, two terrain walls; entered.
struct Crowd {
    luahost::Field f;

    explicit Crowd(const std::string& maker) {
        for (int p = 0; p < PLAYERS; ++p) f.player(-4.0 + 2.5 * p, -6.0, 0.0, p + 1);
        for (int i = 0; i < CHARACTERS; ++i) {
            auto d = f.enemy(-4.5 + (i % 10), -2.0 + (i / 10), 0.0);
            d->clips = {{"stand", 0}, {"run", 1}, {"avoid", 2}, {"dagger_r", 3}, {"knockback", 9}};
            d->angle = Angle(0.3 * i);
            f.ok("c = ai." + maker);
            d->addChild(f.node("c"), 0.0);
        }
        f.wall(-3, 3, 3, 3);
        f.wall(6, -5, 6, 5);
        f.enter();
    }
};

double seconds(Crowd& c, int updates) {
    const auto start = Clock::now();
    c.f.update(1.0, updates);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ControllersAgainstNoWalk(benchmark::State& state) {
    Crowd noWalk("createNoWalkAI()"), enemy("createEnemyAI(1.5, 8, false)"), partner("createPartnerAI(5, 0, 1)");
    constexpr int UPDATES = 200;
    double base = 0, chase = 0, follow = 0;
    for (auto _ : state) {
        base += seconds(noWalk, UPDATES);
        chase += seconds(enemy, UPDATES);
        follow += seconds(partner, UPDATES);
    }
    const double per = double(UPDATES) * double(state.iterations()) * CHARACTERS;
    state.counters["nowalk_ns_per_character"] = base / per * 1e9;
    state.counters["enemy_ns_per_character"] = chase / per * 1e9;
    state.counters["partner_ns_per_character"] = follow / per * 1e9;
    state.counters["enemy_to_nowalk"] = chase / base;
    state.counters["partner_to_nowalk"] = follow / base;
}

BENCHMARK(BM_ControllersAgainstNoWalk)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
