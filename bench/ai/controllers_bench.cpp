// AI controllers, per controlled character and UPDATE: 50 enemies driven by
// EnemyAI controllers chasing 4 players, and 50 partners (in the players
// group) driven by PartnerAI controllers fighting 50 enemies, each against
// the same scene with NoWalkAI controllers instead, in the same run.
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

// 4 players (ids 1 to 4) and 50 characters on a 10 x 5 grid around the
// origin, each with a controller made by `maker`: enemies, or partners in
// the players group facing 50 more enemies 3 units further; two terrain
// walls; entered.
struct Crowd {
    luahost::Field f;

    Crowd(const std::string& maker, bool partners) {
        for (int p = 0; p < PLAYERS; ++p) f.player(-4.0 + 2.5 * p, -6.0, 0.0, p + 1);
        for (int i = 0; i < CHARACTERS; ++i) {
            const double x = -4.5 + (i % 10), y = -2.0 + (i / 10);
            auto d = partners ? f.player(x, y, 0.0, PLAYERS + 1 + i) : f.enemy(x, y, 0.0);
            d->clips = {{"stand", 0}, {"run", 1}, {"avoid", 2}, {"dagger_r", 3}, {"knockback", 9}};
            d->angle = Angle(0.3 * i);
            f.ok("c = ai." + maker);
            d->addChild(f.node("c"), 0.0);
            if (partners) f.enemy(x + 0.5, y + 3.0, 0.0)->clips = {{"knockback", 9}};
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
    Crowd stand("createNoWalkAI()", false), chase("createEnemyAI(1.5, 8, false)", false);
    Crowd standBy("createNoWalkAI()", true), fight("createPartnerAI(5, 0, 1)", true);
    constexpr int UPDATES = 200;
    double base = 0, enemy = 0, baseBy = 0, partner = 0;
    for (auto _ : state) {
        base += seconds(stand, UPDATES);
        enemy += seconds(chase, UPDATES);
        baseBy += seconds(standBy, UPDATES);
        partner += seconds(fight, UPDATES);
    }
    const double per = double(UPDATES) * double(state.iterations()) * CHARACTERS;
    state.counters["nowalk_enemies_ns"] = base / per * 1e9;
    state.counters["enemy_ns"] = enemy / per * 1e9;
    state.counters["nowalk_partners_ns"] = baseBy / per * 1e9;
    state.counters["partner_ns"] = partner / per * 1e9;
    state.counters["enemy_to_nowalk"] = enemy / base;
    state.counters["partner_to_nowalk"] = partner / baseBy;
}

BENCHMARK(BM_ControllersAgainstNoWalk)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
