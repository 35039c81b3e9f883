// Cost of the physics step on an 8,192-triangle terrain: per character
// controller, per plain dynamic body, and per Bullet kinematic character
// (the reference), each per substep; prints our cost over the reference's.

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/physics_mesh.hpp"
#include "vx/physics/charactercontroller.hpp"
#include "vx/physics/trianglesbody.hpp"

namespace {

// Single bits used as both collision group and collision mask.
constexpr std::uint16_t TERRAIN = 1, PLAYER = 2;
// Two triangles per square: 64 x 64 x 2 = 8,192.
constexpr int CELLS = 64;            // 64 x 64 squares: 8,192 triangles
// 64 cells x 2 units = 128 units per side.
constexpr float CELL_SIZE = 2.0f;    // 128 x 128 units
constexpr float AMPLITUDE = 1.5f;
constexpr double SUBSTEP = 1.0 / 60.0;
constexpr double SPEED = 3.0;        // walking speed, units per second

// Bullet calls an action's updateAction once per internal substep, so steps counts the substeps
// actually simulated, however many each update call runs.
struct StepCounter : btActionInterface {
    long steps = 0;
    void updateAction(btCollisionWorld*, btScalar) override { ++steps; }
    void debugDraw(btIDebugDraw*) override {}
};

// A world with the terrain in it.
struct Scene {
    VxSharedDynamicsWorld world = std::make_shared<VxDynamicsWorld>();
    std::unique_ptr<VxTrianglesBody> terrain;
    StepCounter counter;

    Scene() {
        std::vector<Vector3> corners = support::terrainCorners(CELLS, CELL_SIZE, AMPLITUDE);
        terrain = std::make_unique<VxTrianglesBody>(corners.data(), corners.size(), nullptr);
        // The terrain's mask 0xFFFF lets it meet every group.
        terrain->enter(world, TERRAIN, 0xFFFF);
        world->addAction(&counter);
    }
    // Detaches the counter from the world before the counter, a member, is destroyed with the
    // Scene.
    ~Scene() { world->removeAction(&counter); }
};

// Start of character i of n, spread over the middle of the terrain.
Vector3d startOf(int i, int n) {
    // Smallest square grid that holds n: 50 gives side 8, so 8 x 8 slots with 50 used; 200 gives
    // 15.
    int side = int(std::ceil(std::sqrt(double(n))));
    // 128 x 0.6 = 76.8 units wide, centred on the origin; for n 50 slot 0, x = 0.5 x 9.6 - 38.4 =
    // -33.6.
    double span = CELLS * CELL_SIZE * 0.6;
    double x = (i % side + 0.5) * span / side - span / 2;
    double y = (i / side + 0.5) * span / side - span / 2;
    // Starts 1.2 units above AMPLITUDE, so each body falls onto the terrain during the settling
    // steps.
    return Vector3d(x, y, AMPLITUDE + 1.2);
}

// Each walks in a circle of radius SPEED (one radian per second).
Vector3d walkOf(int i, long step) {
    // The heading turns by SUBSTEP each step, one radian per simulated second, and differs by 0.7
    // rad between characters so that they do not move in step.
    double a = i * 0.7 + step * SUBSTEP;
    return Vector3d(SPEED * std::cos(a), SPEED * std::sin(a), 0.0);
}

// kIsRate divides the item count by elapsed time and kInvert turns it over, giving seconds per
// item.
void perItem(benchmark::State& state, long items) {
    state.counters["sec_per_item"] =
        benchmark::Counter(double(items), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class Body>
void runBodies(benchmark::State& state, std::vector<std::unique_ptr<Body>>& bodies, Scene& scene) {
    long step = 0;
    auto drive = [&] {
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            Vector3d v = walkOf(int(i), step);
            // Keeps the body's own vertical speed, so gravity still acts; only the horizontal walk
            // is set.
            v.z = bodies[i]->getVelocity().z;
            bodies[i]->setVelocity(v);
        }
        scene.world->update(SUBSTEP);
        ++step;
    };
    // One simulated second untimed; the counter is then reset so that only timed substeps are
    // counted.
    for (int i = 0; i < 60; ++i) drive();  // settle on the ground
    scene.counter.steps = 0;
    for (auto _ : state) drive();
    // Items are substeps times bodies, so the figure is seconds per body per substep.
    perItem(state, scene.counter.steps * long(bodies.size()));
}

void BM_VxCharacterController(benchmark::State& state) {
    Scene scene;
    int n = int(state.range(0));
    std::vector<std::unique_ptr<VxCharacterController>> bodies;
    for (int i = 0; i < n; ++i) {
        bodies.push_back(std::make_unique<VxCharacterController>(1.0, 2.0, nullptr));
        bodies.back()->setPosition(startOf(i, n));
        // Characters collide with the terrain and with each other.
        bodies.back()->enter(scene.world, PLAYER, TERRAIN | PLAYER);
    }
    runBodies(state, bodies, scene);
    long grounded = 0;
    // The share of characters standing on the ground after the timed steps, a check that they
    // walked rather than fell.
    for (auto& b : bodies) grounded += b->onGround();
    state.counters["on_ground"] = double(grounded) / n;
}

void BM_VxDynamicBody(benchmark::State& state) {
    Scene scene;
    int n = int(state.range(0));
    // One sphere shape shared by every body.
    auto shape = std::make_shared<VxSphere>(0.5);
    std::vector<std::unique_ptr<VxRigidBody>> bodies;
    for (int i = 0; i < n; ++i) {
        bodies.push_back(std::make_unique<VxRigidBody>(shape, 1.0, nullptr));
        bodies.back()->setPosition(startOf(i, n));
        bodies.back()->enter(scene.world, PLAYER, TERRAIN | PLAYER);
    }
    runBodies(state, bodies, scene);
}

// Bullet's own character on the same terrain, with the same size and walk.
void BM_BulletKinematicCharacter(benchmark::State& state) {
    Scene scene;
    int n = int(state.range(0));
    // A Bullet capsule's height excludes its caps: 0.7 + 2 x 0.5 = 1.7 tall.
    btCapsuleShapeZ shape(0.5f, 0.7f);  // 1 wide, 1.7 tall like our cylinder
    std::vector<std::unique_ptr<btPairCachingGhostObject>> ghosts;
    std::vector<std::unique_ptr<btKinematicCharacterController>> characters;
    btDiscreteDynamicsWorld* world = scene.world->getBulletInstance();
    for (int i = 0; i < n; ++i) {
        auto ghost = std::make_unique<btPairCachingGhostObject>();
        Vector3d p = startOf(i, n);
        ghost->setWorldTransform(
            btTransform(btQuaternion::getIdentity(), btVector3(btScalar(p.x), btScalar(p.y), btScalar(p.z))));
        ghost->setCollisionShape(&shape);
        ghost->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
        // Step height 0.35, with Z as the up axis like the terrain.
        auto c = std::make_unique<btKinematicCharacterController>(ghost.get(), &shape, 0.35f,
                                                                  btVector3(0, 0, 1));
        c->setGravity(btVector3(0, 0, btScalar(-9.8)));
        world->addCollisionObject(ghost.get(), PLAYER, TERRAIN | PLAYER);
        // As an action it is stepped every substep, alongside the step counter.
        world->addAction(c.get());
        ghosts.push_back(std::move(ghost));
        characters.push_back(std::move(c));
    }
    long step = 0;
    auto drive = [&] {
        for (int i = 0; i < n; ++i) {
            // setWalkDirection takes a move per simulation step, not a velocity: 3 units/s x 1/60
            // s = 0.05 units each substep.
            Vector3d v = walkOf(i, step) * SUBSTEP;
            characters[i]->setWalkDirection(btVector3(btScalar(v.x), btScalar(v.y), 0));
        }
        scene.world->update(SUBSTEP);
        ++step;
    };
    for (int i = 0; i < 60; ++i) drive();
    scene.counter.steps = 0;
    for (auto _ : state) drive();
    perItem(state, scene.counter.steps * long(n));
    long grounded = 0;
    for (auto& c : characters) grounded += c->onGround();
    state.counters["on_ground"] = double(grounded) / n;
    // Removed before the vectors free the ghosts and controllers, so the world keeps no pointers
    // to freed objects.
    for (int i = 0; i < n; ++i) {
        world->removeAction(characters[i].get());
        world->removeCollisionObject(ghosts[i].get());
    }
}

// 50 and 200 bodies; wall-clock time, as the summary's names expect.
BENCHMARK(BM_VxCharacterController)->Arg(50)->Arg(200)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VxDynamicBody)->Arg(50)->Arg(200)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletKinematicCharacter)->Arg(50)->Arg(200)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Keeps microseconds per item of every run for the summary.
class Collector : public benchmark::ConsoleReporter {
public:
    // Keyed by full run name, such as "BM_VxDynamicBody/50/real_time".
    std::map<std::string, double> usPerItem;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto it = run.counters.find("sec_per_item");
            // Only plain iteration runs are kept, never aggregates such as means; seconds per item
            // become microseconds.
            if (run.run_type == Run::RT_Iteration && it != run.counters.end())
                usPerItem[run.benchmark_name()] = it->second.value * 1e6;
        }
        // Still prints the normal console report.
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    std::printf("\nmicroseconds per body per substep (8,192-triangle terrain)\n");
    std::printf("%6s %14s %14s %14s %22s\n", "count", "controller", "dynamic body", "bullet kcc",
                "controller / bullet kcc");
    for (int n : {50, 200}) {
        // Matches the run names that UseRealTime registration produces.
        std::string suffix = "/" + std::to_string(n) + "/real_time";
        auto get = [&](const char* name) {
            auto it = collector.usPerItem.find(name + suffix);
            // -1 marks a run that did not happen, for instance one left out by a filter.
            return it == collector.usPerItem.end() ? -1.0 : it->second;
        };
        double ours = get("BM_VxCharacterController"), body = get("BM_VxDynamicBody"),
               ref = get("BM_BulletKinematicCharacter");
        // A row needs both our controller and a nonzero reference; the dynamic body may still
        // print as -1.
        if (ours < 0 || ref <= 0) continue;
        std::printf("%6d %14.3f %14.3f %14.3f %22.3f\n", n, ours, body, ref, ours / ref);
    }
    benchmark::Shutdown();
    return 0;
}
