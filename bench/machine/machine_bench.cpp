// Machines against their components called directly: queries through the
// role cache, and one UPDATE of 1,000 machines with six-command lists
// against running the same lists without the machines.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "lua/commands/libcommands.hpp"
#include "lua/machine/libmachine.hpp"
#include "lua/machine/machine.hpp"
#include "zarv/animator.hpp"
#include "zarv/lua.hpp"

namespace {

// A position and velocity component.
struct Body : Command {
    Vector3d p{1, 2, 3}, v{4, 5, 6};
    Vector3d getPosition() const override { return p; }
    Vector3d getVelocity() const override { return v; }
    // Answers only the position and velocity queries, with nullptr for any other type, so in a
    // list the timer and animation queries must be answered by the other commands.
    const Command* find(Type t) const override { return t == POSITION || t == VELOCITY ? this : nullptr; }
};

// A Lua state with the two modules as globals and a root node `root`.
struct Scene {
    Lua lua;
    std::shared_ptr<NodeAnimator> root = std::make_shared<NodeAnimator>();

    // Makes the modules reachable as the globals `commands` and `machine`, and the C++ root and
    // one body as `root` and `body`. Every list that makeList builds in this Lua state holds that
    // same body.
    Scene() {
        lua_State* L = lua.get();
        luaopen_libcommands(L);
        lua_setglobal(L, "commands");
        luaopen_libmachine(L);
        lua_setglobal(L, "machine");
        lua.push(root);
        lua_setglobal(L, "root");
        // The Body pointer is converted to a Command pointer before it is pushed, so Lua sees it
        // as a plain command.
        lua.push(std::shared_ptr<Command>(std::make_shared<Body>()));
        lua_setglobal(L, "body");
    }
    void run(const std::string& chunk) {
        // A failing chunk throws with the Lua error text, so a broken script stops the benchmark
        // instead of timing an empty scene.
        if (luaL_dostring(lua.get(), chunk.c_str()) != LUA_OK) throw std::runtime_error(Lua::errorText(lua.get(), -1));
    }
};

// Six commands, the clock and the body among them.
const char* const makeList =
    "function makeList()\n"
    "  local l = commands.createCommandList()\n"
    "  commands.addToCommandList(l, commands.createTimer(0))\n"
    "  commands.addToCommandList(l, commands.createStandardTimerUpdater())\n"
    "  commands.addToCommandList(l, commands.createAnimationTimes({30}))\n"
    "  local p = commands.createTimeEventProvider2()\n"
    "  commands.addTimeEventListener(p, 1e9, commands.noneCommand())\n"
    "  commands.addToCommandList(l, p)\n"
    "  commands.addToCommandList(l, commands.terminateAfterTime(1e12))\n"
    "  commands.addToCommandList(l, body)\n"
    "  return l\n"
    "end\n";

void BM_QueriesThroughMachine(benchmark::State& state) {
    Scene s;
    // Defines makeList, then wraps one list in one machine and keeps it in the global `m`, which
    // also holds it alive in Lua.
    s.run(std::string(makeList) + "m = machine.setCommandToMachine(machine.createMachine(), makeList())");
    lua_getglobal(s.lua.get(), "m");
    std::shared_ptr<NodeAnimator> m = s.lua.toShared<NodeAnimator>(-1, "m");
    for (auto _ : state) {
        // Five queries per iteration, matching the items counted below; each goes through the
        // machine's role cache.
        benchmark::DoNotOptimize(m->getPosition());
        benchmark::DoNotOptimize(m->getVelocity());
        benchmark::DoNotOptimize(m->getTimer().current.time);
        benchmark::DoNotOptimize(m->getAnimationTimeOf(0));
        benchmark::DoNotOptimize(m->getAngle());
    }
    state.SetItemsProcessed(state.iterations() * 5);
}

void BM_QueriesDirect(benchmark::State& state) {
    Scene s;
    s.run(std::string(makeList) + "l = makeList()");
    lua_getglobal(s.lua.get(), "l");
    std::shared_ptr<Command> l = s.lua.toShared<Command>(-1, "l");
    // Each component is looked up once before the loop, so the direct loop times only the virtual
    // calls themselves.
    const Command* body = l->find(Animator::POSITION);
    const Command* timer = l->find(Animator::TIMER);
    const Command* times = l->find(Animator::ANIMATION);
    // A default Command answers the angle, the one query of the five that no command in the list
    // is looked up for here.
    const Command none;
    for (auto _ : state) {
        benchmark::DoNotOptimize(body->getPosition());
        benchmark::DoNotOptimize(body->getVelocity());
        benchmark::DoNotOptimize(timer->getTimer().current.time);
        benchmark::DoNotOptimize(times->getAnimationTimeOf(0));
        benchmark::DoNotOptimize(none.getAngle());
    }
    state.SetItemsProcessed(state.iterations() * 5);
}

constexpr int MACHINES = 1000;

Animator::Event updateEvent() {
    Animator::Event e(Animator::Event::UPDATE);
    // One frame per update.
    e.update.td = 1.0;
    return e;
}

void BM_UpdateOfMachines(benchmark::State& state) {
    Scene s;
    // Builds 1,000 separate machines, each with its own list, as children of root.
    s.run(std::string(makeList) + "for i = 1, " + std::to_string(MACHINES) +
          " do commands.addChild(root, machine.setCommandToMachine(machine.createMachine(), makeList())) end");
    // ENTER is sent once before timing, so the timed loop sees only UPDATE events.
    s.root->executeEnterR(Animator::Event(Animator::Event::ENTER));
    const Animator::Event e = updateEvent();
    // Each iteration walks root's whole tree and updates every machine.
    for (auto _ : state) s.root->executeR(e);
    state.SetItemsProcessed(state.iterations() * MACHINES);
}

void BM_UpdateOfListsDirect(benchmark::State& state) {
    Scene s;
    s.run(std::string(makeList) + "for i = 1, " + std::to_string(MACHINES) +
          " do commands.addChild(root, machine.setCommandToMachine(machine.createMachine(), makeList())) end");
    s.root->executeEnterR(Animator::Event(Animator::Event::ENTER));
    // The same lists, each run with its machine as the node but without the
    // machine or the tree walk in between.
    std::vector<std::pair<NodeAnimator*, Command*>> pairs;
    for (const auto& child : s.root->children)
        pairs.emplace_back(child.get(), static_cast<libmachine::Machine&>(*child).getCommand().get());
    const Animator::Event e = updateEvent();
    for (auto _ : state)
        for (auto& p : pairs) p.second->executeCommand(*p.first, e);
    state.SetItemsProcessed(state.iterations() * MACHINES);
}

BENCHMARK(BM_QueriesDirect);
BENCHMARK(BM_QueriesThroughMachine);
BENCHMARK(BM_UpdateOfListsDirect);
BENCHMARK(BM_UpdateOfMachines);

}  // namespace
