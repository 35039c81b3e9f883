// Sword trajectories, for the topics that vary them: the launch record,
// the trajectory node (trail and hit box of one swing), its launcher with
// the factory that makes the node, and the readers of the sword kinds.
#pragma once

#include <cstdint>
#include <memory>

#include "lua/commands/attacks.hpp"
#include "vx/physics/collisionobject.hpp"
#include "vx/physics/shape.hpp"
#include "zarv/lua.hpp"
#include "zarv/trail.hpp"

namespace libcommands {

// How wide the blade is for collisions, and how it is tested: a contact
// test at every new sample (testInterval <= 0), or a sweep every k samples.
struct SwordCollision {
    double width = 1.0;
    int32_t testInterval = 0;
};

// What a launch needs: the trail (its armature, animation, start time and
// transform are filled from the launching node on the first launch), the
// collision and the attack.
struct SwordSource {
    SwordTrajectoryMesh::Source mesh;
    SwordCollision collision;
    AttackResult attack;
};

// One swing below a character: the trail of the last 8 frames, and the
// blade shape moved along the newest samples, hitting each receiver once.
// It ends when the character leaves the animation, leaves the tree or the
// trail runs out.
class SwordTrajectoryAnimator : public Attacker {
public:
    explicit SwordTrajectoryAnimator(const SwordSource& source);
    ~SwordTrajectoryAnimator() override;

    ExecuteResult execute(const Event& event) override;

    // Where sample i of the blade stands in the world, seen from `owner`:
    // the middle of its two edge points, its Y axis along the blade.
    struct Pose {
        Vector3d position;
        Quaternion rotation;
    };
    Pose poseOf(const NodeAnimator& owner, int i) const;

    std::shared_ptr<SwordTrajectoryMesh> mesh;
    int32_t animation;
    VxShapePtr shape;
    VxCollisionObject clsobj;
    int32_t testedIndex = 0;
    int32_t testInterval;
    std::weak_ptr<NodeAnimator> meshOwner;  // the launching node

private:
    // The current item of the mesh owner's clock; zero once it is gone.
    Timer::Item currentItem() const;
    ExecuteResult update();
};

// Makes the trajectory node on the first ENTER of its node and adds it
// again on every later ENTER after the previous swing has ended.
class SwordTrajectoryLauncher : public Command {
public:
    // Makes the trajectory node of a launch.
    class Factory {
    public:
        virtual ~Factory();
        virtual std::shared_ptr<SwordTrajectoryAnimator> operator()(const SwordSource& source) const;
    };

    explicit SwordTrajectoryLauncher(const SwordSource& s) : source(s) {}
    ~SwordTrajectoryLauncher() override;

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override;

    std::shared_ptr<SwordTrajectoryAnimator> trajectory;
    SwordSource source;
    bool isBrother = false;  // add the trajectory beside the node, not below it

protected:
    // The first call completes the source from the node and makes the
    // trajectory with `factory`; every call adds the trajectory (to the
    // node, or to its parent) while it has no parent. ENTER only.
    void launch(NodeAnimator& node, const Event& event, const Factory& factory);
};

// The six launch arguments from argument `first` on: appearance (a texture
// path, or a colour number), blend mode 0..3, location, period, collision,
// attack result. The texture is loaded last, after every check.
SwordSource launchArguments(lua_State* L, int first);

// Argument i as a launch record from createSwordTrajectorySource.
const SwordSource& swordSourceArg(lua_State* L, int i);

}  // namespace libcommands
