// Cost of one update of 200 sphere, 200 capsule and 200 explosion attacks
// among 500 bodies, against the same contact, sweep and ray queries made
// directly on the world; prints the ratio of the two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "lua/commands/lists.hpp"
#include "lua/commands2/attacks.hpp"
#include "lua/commands2/libcommands2.hpp"
#include "lua/machine/machine.hpp"
#include "vx/physics/collisionobject.hpp"
#include "vx/physics/rigidbody.hpp"
#include "vx/physics/shape.hpp"
#include "zarv/action_scene.hpp"
#include "zarv/camera_node.hpp"
#include "zarv/lua.hpp"

namespace {

// Three kinds each, so one update covers 600 attacks; the timing divides by 3 * PER_KIND for that
// reason.
constexpr int PER_KIND = 200;
constexpr int BODIES = 500;  // 450 receivers and 50 walls
constexpr double SPAN = 100.0;
constexpr uint16_t GROUP = Animator::GROUP_PLAYER;
// The direct queries use the same group and mask so that they match the attacks' filters.
constexpr uint16_t MASK = Animator::GROUP_ENEMY | Animator::GROUP_TERRAIN;

// A spot on a grid over the span, shifted by `shift`.
Vector3d spot(int i, int n, double shift) {
    // The side is rounded up so that side * side >= n. For n = 200, the side is 15 and the step is
    // 6.67, so i = 17 with shift 0.5 lands at (-33.33, -40, 0), a cell's centre on a grid centred
    // on the origin.
    const int side = int(std::ceil(std::sqrt(double(n))));
    const double step = SPAN / side;
    return Vector3d((i % side + shift) * step - SPAN / 2, (i / side + shift) * step - SPAN / 2, 0.0);
}

// Microseconds per attack of the last run of each benchmark: the commands,
// then the direct queries.
double usPerAttack[2] = {0, 0};

// Runs `step` for every iteration and records the time per attack.
template <class Step>
void timeAttacks(benchmark::State& state, int which, Step step) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) step();
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    // The loop is timed as a whole and shared out over every attack. For example, 1000 iterations
    // in 600,000 us give 600000 / (1000 * 600) = 1 us.
    usPerAttack[which] = took.count() / (double(state.iterations()) * 3 * PER_KIND);
    // A rate of attacks per second, inverted, reads as seconds per attack.
    state.counters["sec_per_attack"] = benchmark::Counter(double(state.iterations()) * 3 * PER_KIND,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The parent's group, mask and position.
class Holder : public Command {
public:
    Group getGroup() const override { return Group(GROUP); }
    uint16_t getMask() const override { return MASK; }
    // Answers a POSITION lookup with itself and any other type with null.
    const Command* find(Type type) const override { return type == POSITION ? this : nullptr; }
};

// The attacks' node positions.
class Place : public Command {
public:
    Vector3d getPosition() const override { return position; }
    void setPosition(const Vector3d& p) override { position = p; }
    const Command* find(Type type) const override { return type == POSITION ? this : nullptr; }
    Vector3d position;
};

struct World {
    std::shared_ptr<ActionScene> scene = ActionScene::create(640, 480);
    VxSharedDynamicsWorld world;
    std::vector<std::unique_ptr<VxRigidBody>> bodies;
    std::shared_ptr<libmachine::Machine> parent = std::make_shared<libmachine::Machine>();
    Lua lua;

    World() {
        // The fade-in and the camera node would open a window.
        for (size_t i = scene->children.size(); i-- > 0;) {
            const std::shared_ptr<NodeAnimator> child = scene->children[i];
            if (dynamic_cast<FadeIn*>(child.get()) || dynamic_cast<Camera*>(child.get()))
                NodeAnimator::terminate(child);
        }
        // The world is taken only after the fade-in and the camera are gone.
        world = scene->getWorld();
        // One ball and one wall shape are shared by all 500 bodies.
        auto ball = std::make_shared<VxSphere>(0.5);
        auto wall = std::make_shared<VxBox>(Vector3d(0.2, 2.0, 2.0));
        for (int i = 0; i < BODIES; ++i) {
            const bool isWall = i % 10 == 0;
            bodies.push_back(std::make_unique<VxRigidBody>(isWall ? VxShapePtr(wall) : VxShapePtr(ball), 0.0,
                                                           nullptr));
            bodies.back()->setPosition(spot(i, BODIES, 0.5));
            // Mask 0xFFFF lets each body meet every group, so the attacks' masks alone decide what
            // is hit.
            bodies.back()->enter(world, isWall ? Animator::GROUP_TERRAIN : Animator::GROUP_ENEMY, 0xFFFF);
        }
        parent->setCommand(std::make_shared<Holder>());
        // The parent with its Holder goes under the scene's players, and every attack becomes its
        // child.
        scene->players()->addChild(parent, 0.0);
        lua_pushcfunction(lua.get(), luaopen_libcommands2);
        // After this call the library table is the only value on the stack, at index 1, which is
        // where make() looks it up.
        lua.call(1, 1);
    }
    ~World() {
        for (auto& b : bodies) b->leave();
    }

    // Calls the library's constructor `name` with numeric arguments and returns the Command it
    // yields. The stack goes back to holding just the library table, so calls can follow one
    // another.
    std::shared_ptr<Command> make(const char* name, std::initializer_list<double> args) {
        lua_getfield(lua.get(), 1, name);
        for (double a : args) lua_pushnumber(lua.get(), a);
        // The function's stack index is the top less the argument count.
        lua.call(lua_gettop(lua.get()) - int(args.size()), 1);
        std::shared_ptr<Command> c = lua.toShared<Command>(-1, name);
        lua_pop(lua.get(), 1);
        return c;
    }
};

// The attacks under test: sphere i walks a small circle, every fifth one
// jumps (a sweep); capsules turn; explosions grow.
struct Attacks : World {
    static constexpr int LIFE = 30;  // explosions start again after it

    std::vector<std::shared_ptr<Place>> spheres;
    std::vector<std::shared_ptr<libcommands2::CapsuleAttack>> capsules;
    std::vector<std::shared_ptr<Command>> explosions;
    // The number of run() calls made; 0 before the first one.
    long step = 0;

    Attacks() {
        for (int i = 0; i < PER_KIND; ++i) {
            auto place = std::make_shared<Place>();
            place->position = spot(i, PER_KIND, 0.2);
            // Each add() makes one child machine. Per i the children come in the order sphere,
            // capsule, explosion, so explosion i sits at index 3i + 2.
            add({place, make("sphereAttack", {})});
            spheres.push_back(place);

            // The cast assumes "capsuleAttack" yields a CapsuleAttack, so that setAngle can reach
            // it.
            auto capsule = std::static_pointer_cast<libcommands2::CapsuleAttack>(make("capsuleAttack", {1, 6, 0, 0}));
            capsule->setPosition(spot(i, PER_KIND, 0.7));
            add({capsule});
            capsules.push_back(capsule);

            auto at = std::make_shared<Place>();
            at->position = spot(i, PER_KIND, 0.45);
            explosions.push_back(make("explosionAttack", {3, LIFE, 10}));
            add({at, explosions.back()});
        }
        // ENTER is sent only once every attack has been added.
        scene->executeEnterR(Animator::Event(Animator::Event::ENTER));
    }
    void add(std::initializer_list<std::shared_ptr<Command>> commands) {
        auto list = std::make_shared<libcommands::CommandList>();
        for (const auto& c : commands) list->add(c);
        auto m = std::make_shared<libmachine::Machine>();
        m->setCommand(list);
        parent->addChild(m, 0.0);
    }
    // Where sphere i is at this step.
    Vector3d sphereAt(int i) const {
        // Every fifth sphere circles at radius 3, the rest at 0.3. With 0.3 rad a step, a sphere
        // moves 2r sin(0.15): about 0.9 for r = 3, which is more than the 0.5 that starts a sweep
        // in BM_DirectQueries, and about 0.09 for r = 0.3.
        const double a = step * 0.3 + i;
        const double r = i % 5 == 0 ? 3.0 : 0.3;
        return spot(i, PER_KIND, 0.2) + Vector3d(r * std::cos(a), r * std::sin(a), 0.0);
    }
    // The explosion's age at this step, from 1 to LIFE - 1.
    double age() const { return double((step - 1) % (LIFE - 1) + 1); }
    void run() {
        ++step;
        for (int i = 0; i < PER_KIND; ++i) {
            spheres[size_t(i)]->position = sphereAt(i);
            capsules[size_t(i)]->setAngle(Angle(step * 0.05 + i));
            // The age is the same for all explosions, so they all restart together at steps 1, 30,
            // 59 and so on, by a fresh ENTER on their own node.
            if (age() == 1.0) {
                NodeAnimator& node = *parent->children[size_t(3 * i + 2)];
                explosions[size_t(i)]->executeCommand(node, Animator::Event(Animator::Event::ENTER));
            }
        }
        Animator::Event e(Animator::Event::UPDATE);
        e.update.td = 1.0;
        // One update of td 1.0 runs through every attack machine under the parent.
        parent->executeR(e);
    }
};

void BM_AttackCommands(benchmark::State& state) {
    Attacks a;
    timeAttacks(state, 0, [&a] { a.run(); });
}

// The same queries straight on the world: per sphere a contact test or a
// sweep, per capsule two rays and a contact test, per explosion a contact
// test; the results are copied as the hit routine copies them.
void BM_DirectQueries(benchmark::State& state) {
    Attacks a;  // for the same world and movements; its commands do not run
    // One sphere of radius 0.5 serves both the contact objects and the sweeps.
    auto sphere = std::make_shared<VxSphere>(0.5);
    std::vector<std::unique_ptr<VxCollisionObject>> spheres, capsules, explosions;
    std::vector<std::shared_ptr<VxSphere>> blasts;
    for (int i = 0; i < PER_KIND; ++i) {
        spheres.push_back(std::make_unique<VxCollisionObject>(sphere, nullptr));
        // Each capsule and blast has its own shape, because its scaling or radius is set per
        // attack below.
        capsules.push_back(std::make_unique<VxCollisionObject>(std::make_shared<VxCapsule>(1.0, 7.0), nullptr));
        blasts.push_back(std::make_shared<VxSphere>(1.0));
        explosions.push_back(std::make_unique<VxCollisionObject>(blasts.back(), nullptr));
    }
    std::vector<Vector3d> previous(PER_KIND);
    // a.step is still 0 here, so the first sweep measures from the step-0 positions.
    for (int i = 0; i < PER_KIND; ++i) previous[size_t(i)] = a.sphereAt(i);
    std::vector<VxCollisionResult> copy;
    // assign() reuses the capacity of `copy` from one call to the next.
    auto keep = [&copy](const std::vector<VxCollisionResult>& hits) { copy.assign(hits.begin(), hits.end()); };
    // Capsules and explosions leave terrain out of their contact tests; spheres keep it.
    const uint16_t noTerrain = MASK & ~Animator::GROUP_TERRAIN;
    timeAttacks(state, 1, [&] {
        ++a.step;
        for (int i = 0; i < PER_KIND; ++i) {
            const Vector3d p = a.sphereAt(i), from = previous[size_t(i)];
            // Moves longer than the sphere's radius are swept, so a fast sphere cannot pass
            // through a body between steps.
            if ((p - from).length() <= 0.5) {
                spheres[size_t(i)]->setPosition(p);
                keep(a.world->contactTest(spheres[size_t(i)]->ptr(), GROUP, MASK));
            } else {
                keep(a.world->sweepTest(sphere->convex_ptr(), from, Quaternion(), p, Quaternion(), GROUP, MASK));
            }
            previous[size_t(i)] = p;

            const Vector3d start = spot(i, PER_KIND, 0.7);
            // Full length 6, turned by the capsule's angle less a quarter turn.
            Vector3d tail = start + Vector3d(0, 6, 0).rotateZ(a.step * 0.05 + i - M_PI / 2);
            VxRayResult hit(nullptr, Vector3d(), Vector3d());
            // Both rays look for terrain only. If the first ray, from start to the zero vector,
            // hits, the capsule shrinks to its start. Otherwise a hit on the second ray ends it at
            // the hit point.
            if (a.world->rayTest(start, Vector3d(), Animator::GROUP_PLAYER, Animator::GROUP_TERRAIN, nullptr, hit))
                tail = start;
            else if (a.world->rayTest(start, tail, Animator::GROUP_PLAYER, Animator::GROUP_TERRAIN, nullptr, hit))
                tail = hit.point;
            const Vector3d d = tail - start;
            const double length = d.length();
            Quaternion turn;
            // Turns the Y axis onto d. A zero length keeps the default quaternion.
            if (length > 0.0) turn = Quaternion(Vector4(0.0f, 1.0f, 0.0f, 0.0f), Vector4(d * (1.0 / length)));
            capsules[size_t(i)]->setPosition((start + tail) * 0.5).setRotation(turn);
            // The capsule is built 7 long, so the scale is (length + 1) / 7. Full length 6 gives
            // 1, and a wall at 3 gives 4 / 7.
            capsules[size_t(i)]->getShape()->setLocalScaling(Vector3d(1.0, (length + 1.0) / 7.0, 1.0));
            keep(a.world->contactTest(capsules[size_t(i)]->ptr(), GROUP, noTerrain));

            // Age 1 gives radius 0.1 and age 29 gives 2.9.
            blasts[size_t(i)]->setRadius(3.0 * a.age() / Attacks::LIFE);
            explosions[size_t(i)]->setPosition(spot(i, PER_KIND, 0.45));
            keep(a.world->contactTest(explosions[size_t(i)]->ptr(), GROUP, noTerrain));
        }
    });
}

BENCHMARK(BM_AttackCommands)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectQueries)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Each benchmark writes its own slot of usPerAttack; the ratio is printed only when both ran
    // and took time.
    benchmark::RunSpecifiedBenchmarks();
    const double ours = usPerAttack[0], direct = usPerAttack[1];
    if (ours > 0 && direct > 0)
        std::printf("\nmicroseconds per attack per update: commands %.3f, direct queries %.3f, ratio %.2f\n", ours,
                    direct, ours / direct);
    return 0;
}
