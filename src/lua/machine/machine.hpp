// Machines: nodes whose behaviour and whose answers all come from one
// attached command, usually a command list of components. What the topic
// files of "libmachine" share: the machine classes, and the hit handling
// of RECEIVE events (attack-result lookup, hit direction, effect placement).
#pragma once

#include <memory>

#include "vx/math/vector.hpp"
#include "vx/video/color.hpp"
#include "zarv/animator.hpp"

namespace libmachine {

// Every event goes to the command; every query goes to the component that
// the command named for its role when it was attached (the cache). A role
// that no component plays, and every role before a command is attached, is
// answered by one shared do-nothing command, so the cache never holds null.
class Machine : public NodeAnimator {
public:
    Machine();
    ~Machine() override;

    // Attaches c and asks it once, role by role, for its components.
    // Components added to c later are not seen until c is attached again.
    Machine& setCommand(std::shared_ptr<Command> c);
    const std::shared_ptr<Command>& getCommand() const { return command; }

    const Command* find(Type type) const override;

    Group getGroup() const override { return role(POSITION).getGroup(); }
    uint16_t getMask() const override { return role(POSITION).getMask(); }
    void setMask(uint16_t mask) override { role(POSITION).setMask(mask); }
    bool hasAttacked(const Animator* receiver) override { return role(ATTACKER).hasAttacked(receiver); }
    const AttackResult* getAttackResult() const override { return role(ATTACKER).getAttackResult(); }
    ExecuteResult execute(const Event& event) override { return runCommand(event); }
    double getWidth() const override { return role(POSITION).getWidth(); }
    double getHeight() const override { return role(POSITION).getHeight(); }
    Vector3d getPosition() const override { return role(POSITION).getPosition(); }
    void setPosition(const Vector3d& p) override { role(POSITION).setPosition(p); }
    Vector3d getVelocity() const override { return role(VELOCITY).getVelocity(); }
    void setVelocity(const Vector3d& v) override { role(VELOCITY).setVelocity(v); }
    const Input& getInput() const override { return role(INPUT).getInput(); }
    Vector3d getPreviousPosition() const override { return role(PREVIOUS_POSITION).getPreviousPosition(); }
    const Timer& getTimer() const override { return role(TIMER).getTimer(); }
    double getAnimationTimeOf(int index) const override { return role(ANIMATION).getAnimationTimeOf(index); }
    int getAnimationIndexOf(const char* name) const override { return role(ANIMATION).getAnimationIndexOf(name); }
    int countAnimations() const override { return role(ANIMATION).countAnimations(); }
    Animator& setAngle(const Angle& a) override {
        role(ANGLE).setAngle(a);
        return *this;
    }
    Angle getAngle() const override { return role(ANGLE).getAngle(); }
    Quaternion getRotation() const override { return role(ANGLE).getRotation(); }
    void setDirection(const Vector3d& d) override { role(ANGLE).setDirection(d); }
    Vector3d toWorldDirection(const Vector3d& v) const override { return role(ANGLE).toWorldDirection(v); }
    const VxArmature& getArmature() const override { return role(ARMATURE).getArmature(); }
    void setSingleColorMode(bool on, const VxColor& color) override { role(MESH).setSingleColorMode(on, color); }
    std::shared_ptr<BasicMeshRenderer> getMesh() const override { return role(MESH).getMesh(); }
    std::shared_ptr<MeshTransform> getTransform() const override { return role(TRANSFORM).getTransform(); }
    const VxBoneMatrices& getBoneMatrices() const override { return role(ARMATURE).getBoneMatrices(); }
    // The command's own call operator, with this machine.
    void* operator()(const Args& args, void* answer) override;
    using Animator::operator();

protected:
    // Runs the command through a copy of its pointer: a callback may attach
    // another command meanwhile.
    ExecuteResult runCommand(const Event& event);
    Command& role(Type type) const { return *cache[type]; }

private:
    std::shared_ptr<Command> command;
    Command* cache[TYPE_TOTAL];
};

class IDMachine : public Machine {
public:
    explicit IDMachine(int i) : id(i) {}
    int getID() const override { return id; }

private:
    int32_t id;
};

// Hits on it cost nothing and stop nobody: a RECEIVE places the hit effect
// and answers the attacker (and the attacker's parent) with ATTACK.
class TerrainMachine : public Machine {
public:
    ExecuteResult execute(const Event& event) override;
};

// A machine with hit-stop: ATTACK and RECEIVE freeze its position and
// velocity for the event's pause (the command does not run meanwhile), and
// a RECEIVE flashes its mesh white for four frames.
template <class M>
class Pauser : public M {
public:
    using Event = Animator::Event;
    using ExecuteResult = Animator::ExecuteResult;

    double getPause() const override { return pause; }

    ExecuteResult execute(const Event& event) override {
        switch (event.type) {
            case Event::ENTER:
                timeOfFlash = 0.0;
                pause = 0.0;
                return M::execute(event);
            case Event::UPDATE:
                if (timeOfFlash > 0.0) {
                    timeOfFlash -= event.update.td;
                    M::role(Animator::MESH).setSingleColorMode(timeOfFlash > 0.0, VxColor(255, 255, 255, 255));
                }
                if (pause > 0.0) {
                    pause -= event.update.td;
                    M::role(Animator::POSITION).setPosition(pos_bk);
                    M::role(Animator::VELOCITY).setVelocity(vel_bk);
                    return Animator::CONTINUE;
                }
                return M::execute(event);
            default: {
                const ExecuteResult r = M::execute(event);
                if (event.type == Event::ATTACK || event.type == Event::RECEIVE)
                    setPause(event.collision.pause, event.type == Event::RECEIVE);
                return r;
            }
        }
    }

    // Freezes for at least p frames from now, holding the current position
    // and velocity; `flash` starts the white flash.
    void setPause(double p, bool flash) {
        if (p > pause) pause = p;
        pos_bk = M::role(Animator::POSITION).getPosition();
        vel_bk = M::role(Animator::VELOCITY).getVelocity();
        if (flash) timeOfFlash = 4.0;
    }

protected:
    double pause = 0.0;
    Vector3d pos_bk;
    Vector3d vel_bk;
    double timeOfFlash = 0.0;
};

// ---- hit handling of RECEIVE events ---------------------------------------

// The attack result of a RECEIVE: the attacker's own, else `local` (reset to
// the defaults) as the attacker's call operator fills it. The event must
// name an attacker.
const AttackResult& attackResultOf(const Animator::Event& event, AttackResult& local);

// The direction of the hit, in radians, not normalized: from the attacker's
// position to the contact point, turned by the result's angle. The event
// must name an attacker and a point.
double hitDirection(const Animator::Event& event, const AttackResult& result);

// Puts a hit effect at the contact point, turned to the direction, as the
// last child of the root of `machine`'s tree.
void placeHitEffect(NodeAnimator& machine, const std::shared_ptr<NodeAnimator>& effect, const Vector3d& point,
                    double direction);

}  // namespace libmachine
