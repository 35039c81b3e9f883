// A sword swing's updates against the bare physics queries they make: a
// blade sampled 31 times over 30 frames, its owner's clock advancing 6
// frames per update, 20 receivers standing around the owner. Contact tests
// at every sample (testInterval 0) and sweeps every 3 samples are timed
// per new sample, next to as many contactTest or sweepTest calls at the
// same poses, timed in the same iterations.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "lua/commands/sword.hpp"
#include "support/armature_writer.hpp"
#include "vx/anim/armature.hpp"
#include "vx/file/path.hpp"
#include "vx/physics/collisionobject.hpp"

namespace {

constexpr int kSamples = 31;
constexpr double kStep = 6.0;  // frames per update
constexpr int kReceivers = 20;

// The root of the scene: it holds the physics world.
class Scene : public RootNode {
public:
    VxSharedDynamicsWorld& getWorld() override { return world; }
    VxSharedDynamicsWorld world = std::make_shared<VxDynamicsWorld>();
};

// The swinging character: upright at the origin, a player attacking
// enemies, with a clock, an armature and a transform.
class Owner : public NodeAnimator {
public:
    Group getGroup() const override { return GROUP_PLAYER; }
    uint16_t getMask() const override { return GROUP_TERRAIN | GROUP_ENEMY; }
    Vector3d getPosition() const override { return Vector3d(0, 0, 0.9); }
    const Timer& getTimer() const override { return timer; }
    const VxArmature& getArmature() const override { return armature; }
    std::shared_ptr<MeshTransform> getTransform() const override { return transform; }

    Timer timer;
    VxArmature armature;
    std::shared_ptr<MeshTransform> transform = std::make_shared<NoRotationTransform>(nullptr);
};

// One bone turning 0.1 rad per frame about Z over 31 frames.
VxArmature swingingBlade() {
    testsupport::ArmatureSpec spec;
    spec.bones.push_back(testsupport::ArmatureBone{"blade"});
    testsupport::ArmatureAnim anim;
    anim.name = "swing";
    for (int f = 0; f < 31; ++f) {
        testsupport::PoseRecord r;
        r.rotation[2] = float(std::sin(0.05 * f));
        r.rotation[3] = float(std::cos(0.05 * f));
        anim.frames.push_back({r});
    }
    spec.anims.push_back(anim);
    const std::string bytes = testsupport::writeArmature(spec);
    return std::make_shared<VxArmatureInstance>(
        std::make_shared<VxFileData>(static_cast<const void*>(bytes.data()), bytes.size()));
}

struct Arena {
    std::shared_ptr<Scene> scene = std::make_shared<Scene>();
    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
    std::vector<std::shared_ptr<NodeAnimator>> receivers;
    std::vector<std::unique_ptr<VxCollisionObject>> bodies;
    std::shared_ptr<libcommands::SwordTrajectoryAnimator> sword;

    explicit Arena(int testInterval) {
        owner->armature = swingingBlade();
        scene->addChild(owner, 0.0);
        for (int i = 0; i < kReceivers; ++i) {
            receivers.push_back(std::make_shared<NodeAnimator>());
            bodies.push_back(std::make_unique<VxCollisionObject>(std::make_shared<VxSphere>(0.3), receivers.back().get()));
            const double a = 6.283185307179586 * i / kReceivers;
            bodies.back()->setPosition(Vector3d(1.5 * std::cos(a), 1.5 * std::sin(a), 0.9));
            bodies.back()->enter(scene->world, Animator::GROUP_ENEMY, 0xFFFF);
        }
        libcommands::SwordSource source;
        source.mesh.location.armature = owner->armature;
        source.mesh.location.edge0 = Vector3d(0, 0.5, 0);
        source.mesh.location.edge1 = Vector3d(0, 2.5, 0);
        source.mesh.period = SwordTrajectoryMesh::Period{kSamples, 0, {0.0, 30.0}};
        source.mesh.material = VxMaterial(VxMaterial::USE_COLOR);
        source.mesh.transform = owner->transform;
        source.collision = libcommands::SwordCollision{0.2, testInterval};
        sword = std::make_shared<libcommands::SwordTrajectoryAnimator>(source);
        sword->meshOwner = owner;
        owner->addChild(sword, 0.0);
    }
    ~Arena() {
        for (auto& b : bodies) b->leave();
    }

    // One whole swing; the number of updates it took.
    int swing() {
        Animator::Event update(Animator::Event::UPDATE);
        update.update.td = 1.0;
        owner->timer.current = Timer::Item();
        sword->execute(Animator::Event(Animator::Event::ENTER));
        int updates = 0;
        for (double t = kStep;; t += kStep) {
            owner->timer.current.time = t;
            ++updates;
            if (sword->execute(update) == Animator::DONE) break;
        }
        return updates;
    }
};

void BM_SwordUpdatePerSample(benchmark::State& state) {
    const int testInterval = int(state.range(0));
    Arena arena(testInterval);
    const VxDynamicsWorld& world = *arena.scene->world;
    const uint16_t group = Animator::GROUP_PLAYER, mask = Animator::GROUP_ENEMY;

    // The poses the swing tests, and the bare queries it makes: a contact
    // test at each of samples 1..30, or a sweep between every third.
    std::vector<libcommands::SwordTrajectoryAnimator::Pose> poses;
    for (int i = 0; i < kSamples; ++i) poses.push_back(arena.sword->poseOf(*arena.owner, i));
    VxCollisionObject probe(arena.sword->shape, nullptr);
    auto bare = [&] {
        size_t found = 0;
        if (testInterval <= 0) {
            for (int i = 1; i < kSamples; ++i) {
                probe.setPosition(poses[size_t(i)].position);
                probe.setRotation(poses[size_t(i)].rotation);
                found += world.contactTest(probe.ptr(), group, mask).size();
            }
        } else {
            for (int i = 0; i + testInterval < kSamples; i += testInterval) {
                const auto& a = poses[size_t(i)];
                const auto& b = poses[size_t(i + testInterval)];
                found += world.sweepTest(arena.sword->shape->convex_ptr(), a.position, a.rotation, b.position,
                                         b.rotation, group, mask)
                             .size();
            }
        }
        return found;
    };

    using Clock = std::chrono::steady_clock;
    double swordSeconds = 0.0, bareSeconds = 0.0;
    size_t found = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(arena.swing());
        const auto t1 = Clock::now();
        found += bare();
        const auto t2 = Clock::now();
        swordSeconds += std::chrono::duration<double>(t1 - t0).count();
        bareSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(found);
    const double samples = double(state.iterations()) * (kSamples - 1);
    state.counters["sword_ns_per_sample"] = swordSeconds / samples * 1e9;
    state.counters["bare_ns_per_sample"] = bareSeconds / samples * 1e9;
    state.counters["ratio"] = bareSeconds > 0 ? swordSeconds / bareSeconds : 0.0;
}

BENCHMARK(BM_SwordUpdatePerSample)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace
