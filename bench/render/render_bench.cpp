// Pushing and drawing N renderers a frame through the render lists and the
// game loop, against a plain vector-and-stable-sort baseline. Allocations
// are counted with a replaced global operator new. Run under a display
// (xvfb-run) for the game-loop case.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "vx/system/gameloop.hpp"
#include "vx/system/render_list.hpp"

namespace {
// Incremented by every call to the replaced operator new and new[] below. Each benchmark reads it
// before and after its timed loop, so the difference is what those frames allocated. Relaxed
// ordering is enough because only the total is read.
std::atomic<long long> allocations{0};
}

// Replaces the process-wide allocation function, so allocations made inside the engine and the
// standard library are counted too. A zero-byte request asks malloc for one byte, so a usable
// non-null pointer still comes back. A failed malloc throws bad_alloc, as operator new must.
void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Every delete form frees with std::free to pair with the malloc-based news above. The sized forms
// ignore the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Its draw only bumps a shared count, so the timings measure list handling rather than drawing
// work.
struct Counter : VxRenderer {
    void draw() const override { ++drawn; }
    static long long drawn;
};
long long Counter::drawn = 0;

struct Scene {
    std::vector<std::shared_ptr<VxRenderer>> renderers;
    std::vector<Vector3d> positions;
    std::vector<int> layers;

    // The fixed seed 42 gives every benchmark and every run the same positions, each coordinate
    // drawn from -50 to 50. All three cases therefore sort identical input.
    explicit Scene(int n) {
        std::mt19937 rng(42);
        std::uniform_real_distribution<double> d(-50.0, 50.0);
        for (int i = 0; i < n; ++i) {
            renderers.push_back(std::make_shared<Counter>());
            positions.emplace_back(d(rng), d(rng), d(rng));
            // Mostly world objects, some screen items.
            static const int mix[10] = {2, 2, 2, 2, 3, 3, 1, 0, 4, 2};
            // The pattern repeats every ten renderers. Of each ten, five go to layer 2, two to
            // layer 3, and one each to layers 1, 0 and 4.
            layers.push_back(mix[i % 10]);
        }
    }
};

// One view direction is used for every sort key and normalized once, before any benchmark runs.
const Vector3d forward = Vector3d(0, 1, -1).normalized();

void report(benchmark::State& state, long long allocs, long long frames) {
    // Allocations per timed frame. With zero frames the counter is 0 rather than a division by
    // zero.
    state.counters["allocs/frame"] = frames ? double(allocs) / double(frames) : 0.0;
    state.counters["renderers"] = double(state.range(0));
}

// The engine's lists: pooled nodes, in-place merge sort.
void BM_RenderLists(benchmark::State& state) {
    Scene scene(int(state.range(0)));
    VxRenderLists lists;
    auto frame = [&] {
        lists.clear();
        for (size_t i = 0; i < scene.renderers.size(); ++i) {
            int layer = scene.layers[i];
            lists.push(layer, VxRenderLists::sortKey(layer, forward, scene.positions[i]),
                       scene.renderers[i]);
        }
        for (int layer = 0; layer < VxGLL_TOTAL; ++layer) lists.draw(layer);
    };
    for (int i = 0; i < 3; ++i) frame();  // warm-up: the pool grows
    // The snapshot is taken only after the warm-up frames, so their growth is left out of
    // allocs/frame.
    long long before = allocations.load();
    long long frames = 0;
    for (auto _ : state) {
        frame();
        ++frames;
    }
    report(state, allocations.load() - before, frames);
}

// Baseline: one vector per layer (capacity kept), std::stable_sort.
void BM_VectorAndSort(benchmark::State& state) {
    Scene scene(int(state.range(0)));
    using Item = std::pair<double, std::weak_ptr<VxRenderer>>;
    // One vector per layer, indexed directly by layer value. Every value in Scene::layers must
    // therefore be below VxGLL_TOTAL.
    std::vector<Item> lists[VxGLL_TOTAL];
    auto frame = [&] {
        // clear keeps each vector's capacity, so after warm-up the pushes need no new storage.
        for (auto& l : lists) l.clear();
        for (size_t i = 0; i < scene.renderers.size(); ++i) {
            int layer = scene.layers[i];
            lists[layer].emplace_back(VxRenderLists::sortKey(layer, forward, scene.positions[i]),
                                      scene.renderers[i]);
        }
        for (auto& l : lists) {
            // Sorts by descending key, and stable_sort keeps push order among equal keys.
            // std::stable_sort may obtain a temporary buffer, which then shows in allocs/frame.
            std::stable_sort(l.begin(), l.end(),
                             [](const Item& a, const Item& b) { return a.first > b.first; });
            for (const Item& it : l) {
                // lock returns null only for a destroyed renderer. The scene holds a shared_ptr to
                // each one, so every item is drawn.
                if (auto r = it.second.lock()) r->draw();
            }
        }
    };
    for (int i = 0; i < 3; ++i) frame();
    long long before = allocations.load();
    long long frames = 0;
    for (auto _ : state) {
        frame();
        ++frames;
    }
    report(state, allocations.load() - before, frames);
}

// A clock that never makes the loop wait: every reading is 20 ms later.
struct NoWait : VxTickSource {
    uint32_t now = 0;
    // Each reading moves the clock 20 ms, so time advances by readings rather than by the wall
    // clock.
    uint32_t getTicks() override { return now += 20; }
    // A requested delay is only added to the simulated time and returns at once.
    void delay(uint32_t ms) override { now += ms; }
};

// The whole frame of the game loop: clear, five layers with their
// projections and contexts, error check and swap (no pacing wait).
void BM_GameLoopFrame(benchmark::State& state) {
    // Static, so the source registered with the loop outlives the loop. It is unregistered at the
    // end.
    static NoWait ticks;
    VxGameLoop::setTickSource(&ticks);
    std::unique_ptr<VxGameLoop> loop;
    try {
        // If construction throws, the benchmark is reported as skipped with the exception's
        // message instead of aborting the run.
        loop.reset(new VxGameLoop);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    Scene scene(int(state.range(0)));
    auto frame = [&] {
        loop->clearRendererList();
        for (size_t i = 0; i < scene.renderers.size(); ++i) {
            // Unlike the other two cases, no sort key is passed here, only the position and the
            // layer.
            loop->push(scene.positions[i], VxGLLayer(scene.layers[i]), scene.renderers[i]);
        }
        loop->leave();
    };
    for (int i = 0; i < 3; ++i) frame();
    long long before = allocations.load();
    long long frames = 0;
    for (auto _ : state) {
        frame();
        ++frames;
    }
    report(state, allocations.load() - before, frames);
    // The loop is destroyed before the tick source is unset, so the source is cleared only once
    // the loop is gone.
    loop.reset();
    VxGameLoop::setTickSource(nullptr);
}

}  // namespace

// Each case runs with 1000 and with 10000 renderers. state.range(0) carries the count into Scene
// and into the renderers counter.
BENCHMARK(BM_VectorAndSort)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderLists)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameLoopFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
