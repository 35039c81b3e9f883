// Characters built by a script from the command library (body, clock,
// skinned mesh, upright rotation, controller, a run that chases the aim and
// turns to its velocity) against the same work written with direct engine
// and framework calls, in one run and one window (run under xvfb-run).
//
// Per frame: the physics step and UPDATE ("logic"), then RENDER and the
// draw of every skinned character ("frame"). The counters give nanoseconds
// per character per frame for both, and their ratio (commands / direct).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "lua/modules.hpp"
#include "support/armature_writer.hpp"
#include "support/qdm_writer.hpp"
#include "support/tempdir.hpp"
#include "vx/core/resource.hpp"
#include "vx/physics/charactercontroller.hpp"
#include "vx/physics/groundbody.hpp"
#include "vx/system/camera.hpp"
#include "vx/system/gameloop.hpp"
#include "vx/system/screen.hpp"
#include "zarv/action_scene.hpp"
#include "zarv/camera_node.hpp"
#include "zarv/input.hpp"
#include "zarv/lua.hpp"
#include "zarv/skinned.hpp"

using namespace testsupport;

namespace {

using Clock = std::chrono::steady_clock;
// Each timed sample runs 30 frames, and nsPerCharacterFrame divides its time by 30 times the
// number of characters.
constexpr int kFrames = 30;

// A clock that never waits, so pacing costs nothing.
struct FreeTicks : VxTickSource {
    // Each call moves the clock on 16 ticks, so the loop sees 16 ms pass per call without any real
    // time going by.
    uint32_t getTicks() override { return ticks += 16; }
    // Never waits, so frame pacing adds nothing to the measured time.
    void delay(uint32_t) override {}
    uint32_t ticks = 0;
};
// Lives for the whole program: window() hands its address to VxGameLoop, and main detaches it
// before the loop is destroyed.
FreeTicks freeTicks;

// Created by the first call to window(), and reset in main only after the benchmarks have shut
// down.
std::unique_ptr<VxGameLoop> theLoop;

// The loop, tick source and camera are set up only on the first call; later calls just return the
// loop.
VxGameLoop& window() {
    if (!theLoop) {
        theLoop.reset(new VxGameLoop);
        VxGameLoop::setTickSource(&freeTicks);
        VxCamera camera;
        camera.setPerspective(45.0, VxScreen().getAspect(), 1.0, 80.0);
        camera.lookat(Vector3d(0, 0.6, -0.8), 40.0, Vector3d(0, 0, 0));
    }
    return *theLoop;
}

// One bone, a 30-frame turn, and a 9 x 9 grid bound to it.
struct Files {
    TempDir dir;
    std::string armature, model;
    Files() {
        ArmatureSpec spec = makeArmature(1, {30});
        spec.anims[0].name = "run";
        armature = dir.put("c.arm", writeArmature(spec));
        // The grid carries normals and vertex weights, which a skinned mesh needs in order to be
        // bound to the armature's bone.
        model = dir.put("c.qdm", writeQdm({makeGrid(QDM_NORMAL | QDM_WEIGHTS, 8, 1)}));
    }
};

// The aim every character chases: circling the origin.
Vector3d aimAt(int frame) {
    // The aim circles the origin at radius 12 and height 1, 0.05 radians per frame, so one turn
    // takes about 126 frames, a little over four 30-frame samples.
    const double a = frame * 0.05;
    return Vector3d(12 * std::cos(a), 12 * std::sin(a), 1);
}

// Twenty characters per row, 2 units apart: i = 0 gives (-20, -10, 1), i = 19 gives (18, -10, 1)
// and i = 20 gives (-20, -8, 1). The script places its characters with the same formula.
Vector3d startOf(int i) { return Vector3d(-20 + 2.0 * (i % 20), -10 + 2.0 * (i / 20), 1); }

// A node whose input is a public field, so update() can write the aim straight into it, and the
// characters the script attaches to it read that same input.
class Pad : public NodeAnimator {
public:
    const Input& getInput() const override { return input; }
    InputBase input;
};

// ---- the command library ------------------------------------------------------

struct ScriptedScene {
    Lua lua;
    std::shared_ptr<ActionScene> scene = ActionScene::create(640, 480);
    std::shared_ptr<Pad> pad = std::make_shared<Pad>();
    int frame = 0;

    ScriptedScene(const Files& files, int n) {
        lua_State* L = lua.get();
        const char* const names[] = {"action", "ai", "commands", "commands2", "enemy",
                                     "machine", "particle", "terrain", "widget"};
        // Opens nine modules; the count must match both the names array and the order of
        // luaModuleOpeners.
        for (size_t i = 0; i < 9; ++i) {
            lua_pushcfunction(L, luaModuleOpeners[i]);
            lua.call(lua_gettop(L), 1);
            lua_setglobal(L, names[i]);
        }
        // Counting down also handles an empty list. Fade-in and camera children are terminated
        // because the direct side has neither, and this keeps them out of the comparison.
        for (size_t i = scene->children.size(); i-- > 0;) {
            const std::shared_ptr<NodeAnimator> child = scene->children[i];
            if (dynamic_cast<FadeIn*>(child.get()) || dynamic_cast<Camera*>(child.get())) NodeAnimator::terminate(child);
        }
        lua.push(std::shared_ptr<NodeAnimator>(scene));
        lua_setglobal(L, "scene");
        lua.push(std::shared_ptr<NodeAnimator>(pad));
        lua_setglobal(L, "pad");
        // The sizes match the direct side: a controller of (1, 2), a run at speed 6 with step 2,
        // and a turn step of 0.3 towards the velocity.
        const std::string chunk =
            "action.addInput(scene, pad)\n"
            "local g = machine.createTerrainMachine()\n"
            "machine.setCommandToMachine(g, terrain.addBodyToTerrain(terrain.createGroundBody(g)))\n"
            "commands.addChild(scene, g)\n"
            "for i = 0, " + std::to_string(n - 1) + " do\n"
            "  local m = machine.createIDMachine(i)\n"
            "  local list = commands.createCommandList()\n"
            "  local function add(c) commands.addToCommandList(list, c) end\n"
            "  add(commands.createCharacterController(1, 2, m))\n"
            "  add(commands.createTimer(0))\n"
            "  add(commands.createStandardTimerUpdater())\n"
            "  local skin = commands.createSkinMesh('" + files.armature + "', '" + files.model + "')\n"
            "  add(skin)\n"
            "  add(commands.addZRotation(skin))\n"
            "  add(commands.attachInput(pad))\n"
            "  add(commands.goTowardCursor(6, 2))\n"
            "  add(commands.syncFrontToVelocity(0.3))\n"
            "  machine.setCommandToMachine(m, list)\n"
            "  action.addPlayer(scene, m)\n"
            "  commands.setPosition(m, commands.createVector(-20 + 2 * (i % 20), -10 + 2 * math.floor(i / 20), 1))\n"
            "end\n";
        // Errors in loading the chunk throw with Lua's message; the call that follows runs the
        // chunk and expects no results.
        if (luaL_loadstring(L, chunk.c_str()) != LUA_OK) throw std::runtime_error(lua_tostring(L, -1));
        lua.call(lua_gettop(L), 0);
        // ENTER is sent once, after every character exists, so the bodies join the scene before
        // the first UPDATE.
        scene->executeEnterR(Animator::Event(Animator::Event::ENTER));
    }
    // The body runs before any member is destroyed, so the scene is released while the Lua state
    // is still open.
    ~ScriptedScene() {
        scene->removeChildren();
        scene.reset();
    }

    // Both scenes start at frame 0 and are updated the same number of times, so on each frame they
    // chase the same aim.
    void update() {
        pad->input.axes[Input::AXES_ACTION] = aimAt(frame++);
        Animator::Event e(Animator::Event::UPDATE);
        e.update.td = 1.0;
        scene->executeR(e);
    }
    void render() { scene->executeR(Animator::Event(Animator::Event::RENDER)); }
};

// ---- the same by direct calls -----------------------------------------------------

struct DirectCharacter {
    VxCharacterController body;
    Timer timer;
    std::shared_ptr<SkinnedMesh> mesh;
    std::shared_ptr<ZRotationTransform> transform;
    // Starts at pi/2, so the first rotation given to the transform, angle - pi/2, is zero.
    double angle = 1.5707963267948966;

    DirectCharacter(const VxArmature& a, const VxMesh& m)
        : body(1, 2, this), mesh(std::make_shared<SkinnedMesh>(a, m)), transform(std::make_shared<ZRotationTransform>(mesh)) {}
};

struct DirectScene {
    VxSharedDynamicsWorld world = std::make_shared<VxDynamicsWorld>();
    VxGroundBody ground{nullptr};
    std::vector<std::unique_ptr<DirectCharacter>> characters;
    // The first world step is 0.5 / 30; every later step is 1 / 30.
    double previousTd = 0.5;
    int frame = 0;

    DirectScene(const Files& files, int n) {
        const VxArmature armature = VxArmatureInstance::load(files.armature.c_str());
        const VxMesh model = VxMeshInstance::load(files.model.c_str());
        ground.enter(world, Animator::GROUP_TERRAIN, 0xFFFE);
        for (int i = 0; i < n; ++i) {
            characters.push_back(std::make_unique<DirectCharacter>(armature, model));
            DirectCharacter& c = *characters.back();
            c.body.enter(world, Animator::GROUP_PLAYER, 37);
            c.body.setPosition(startOf(i));
            c.timer.set(0, 0.0);
            c.timer.apply();
            c.timer.apply();
            c.mesh->setAnimation(0, 0.0);
        }
    }

    // The physics step comes first, then each character's timer, animation pose, velocity and
    // facing.
    void update() {
        world->update(previousTd / 30.0);
        previousTd = 1.0;
        const Vector3d aim = aimAt(frame++);
        const double length = 29.0;
        for (auto& p : characters) {
            DirectCharacter& c = *p;
            c.timer.apply();
            c.timer.addTime(1.0, length);
            c.mesh->setAnimation(c.timer.current.index, c.timer.current.time);
            // The run towards the aim: full speed beyond 1.5, none within 1.
            const Vector3d d = aim - c.body.getPosition();
            const double l = std::sqrt(d.x * d.x + d.y * d.y);
            Vector3d target(0, 0, 0);
            // Speed is 6 beyond 1.5 units and ramps down linearly to zero at 1 unit. For example,
            // l = 1.25 gives 6 * (0.25 * 2) = 3, and l <= 1 leaves the target at zero.
            if (l > 1.0) target = Vector3d(d.x, d.y, 0) * ((6.0 / l) * (l < 1.5 ? (l - 1.0) * 2.0 : 1.0));
            const Vector3d u = c.body.getVelocity();
            Vector3d h(u.x, u.y, 0);
            // Only the horizontal velocity is steered; the vertical part u.z is passed back
            // unchanged, so the physics keeps control of falling.
            h.moveTo(target, 2.0);
            c.body.setVelocity(Vector3d(h.x, h.y, u.z));
            // The character turns only above a horizontal speed of 0.1 (squared: 0.01), so one
            // that is standing keeps its facing.
            if (h.x * h.x + h.y * h.y >= 0.01) {
                c.angle = Angle(c.angle).moveTo(Angle(std::atan2(h.y, h.x)), 0.3)();
                c.transform->rotation->setAngle(c.angle - 1.5707963267948966);
            }
        }
    }

    // The transform's location is copied from the body only at render time; characters outside the
    // camera's frame at radius 1.0 are not queued.
    void render() {
        const VxCamera camera;
        for (auto& p : characters) {
            DirectCharacter& c = *p;
            c.transform->location = c.body.getPosition();
            if (camera.isInFrame(c.transform->location, 1.0)) mesh::show(c.transform);
        }
    }
};

// With draw set, each frame empties the renderer list, queues the scene and then calls leave() to
// draw the frame. For example, 3 ms for 30 frames of 50 characters gives 3e6 / 1500 = 2000 ns.
template <class Scene>
double nsPerCharacterFrame(Scene& s, int n, bool draw) {
    VxGameLoop& loop = window();
    const auto start = Clock::now();
    for (int f = 0; f < kFrames; ++f) {
        s.update();
        if (draw) {
            loop.clearRendererList();
            s.render();
            loop.leave();
        }
    }
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count()) /
           (double(kFrames) * n);
}

// Both scenes are built from the same files and timed alternately within each iteration.
void characters(benchmark::State& state, bool draw) {
    window();
    const int n = int(state.range(0));
    Files files;
    {
        ScriptedScene scripted(files, n);
        DirectScene direct(files, n);
        // The software renderer builds its code for new states in the
        // first frames: let that happen before anything is timed.
        nsPerCharacterFrame(scripted, n, draw);
        nsPerCharacterFrame(direct, n, draw);
        double commandsNs = 0, directNs = 0;
        for (auto _ : state) {
            commandsNs += nsPerCharacterFrame(scripted, n, draw);
            directNs += nsPerCharacterFrame(direct, n, draw);
        }
        const double k = double(state.iterations());
        state.counters["commands_ns_per_char"] = commandsNs / k;
        state.counters["direct_ns_per_char"] = directNs / k;
        // Reports 0 rather than dividing by zero when no direct time was measured.
        state.counters["ratio"] = directNs > 0 ? commandsNs / directNs : 0;
    }
    window().clearRendererList();
    VxCache_clear();
}

void BM_CharacterLogic(benchmark::State& state) { characters(state, false); }
void BM_CharacterFrame(benchmark::State& state) { characters(state, true); }
BENCHMARK(BM_CharacterLogic)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CharacterFrame)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

// The window is opened before any benchmark runs; after shutdown, the tick source is detached
// before the loop that refers to it is destroyed.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    window();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    VxGameLoop::setTickSource(nullptr);
    theLoop.reset();
    return 0;
}
