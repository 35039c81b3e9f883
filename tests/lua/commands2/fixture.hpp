// What the tests of "libcommands2" share: machines built from commands, a
// recording hit list in the attacker's role, receivers with bodies in the
// scene's world, terrain walls, and the factories and nodes launchers make.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "lua/commands/lists.hpp"
#include "lua/host/host.hpp"
#include "lua/machine/machine.hpp"
#include "vx/physics/shape.hpp"
#include "vx/physics/trianglesbody.hpp"
#include "zarv/action_scene.hpp"

namespace c2test {

using Event = Animator::Event;
using MachinePtr = std::shared_ptr<libmachine::Machine>;

// A machine running the commands in order, as a command list.
inline MachinePtr machineOf(std::initializer_list<std::shared_ptr<Command>> commands) {
    auto list = std::make_shared<libcommands::CommandList>();
    for (const auto& c : commands) list->add(c);
    auto m = std::make_shared<libmachine::Machine>();
    m->setCommand(list);
    return m;
}

using luahost::updateEvent;

// "x y z", each to six digits; rounding noise below 1e-9 reads as 0.
inline std::string text(const Vector3d& v) {
    auto snap = [](double d) { return std::fabs(d) < 1e-9 ? 0.0 : d; };
    std::ostringstream s;
    s << snap(v.x) << " " << snap(v.y) << " " << snap(v.z);
    return s.str();
}

// The attacker role: remembers the receivers hit until it is asked with
// null, which it writes into `log` as "reset"; each new receiver is
// written as its name.
class HitList : public Command {
public:
    bool hasAttacked(const Animator* receiver) override;
    const Command* find(Type type) const override { return type == ATTACKER ? this : nullptr; }

    std::vector<const Animator*> hit;
    std::vector<std::string> log;
    int resets = 0;
    // Forgets nobody: every hit is reported again.
    bool forgetful = false;
};

// A receiver: a node with a sphere body in the world that writes each
// RECEIVE into a shared log as "<name>@<attacker's position>".
class Target : public NodeAnimator {
public:
    Target(std::string n, std::vector<std::string>& l) : name(std::move(n)), log(l) {}
    ~Target() override;

    // Puts a sphere of that radius at p into the world with the group and
    // the mask given.
    void place(const VxSharedDynamicsWorld& world, const Vector3d& p, double radius,
               uint16_t group = GROUP_ENEMY, uint16_t mask = 0xFFFF);
    // A static wall of two triangles through the corners, owned by this node.
    void wall(const VxSharedDynamicsWorld& world, const Vector3d& a, const Vector3d& b, const Vector3d& c,
              const Vector3d& d);

    ExecuteResult execute(const Event& event) override;
    const char* getName() const override { return name.c_str(); }

    std::string name;
    std::vector<std::string>& log;
    std::unique_ptr<VxRigidBody> body;
};

// Joins log entries with "; " and empties the log.
std::string take(std::vector<std::string>& log);

// A node that writes what its ENTER sees ("<name> at <position> angle <a>").
class Probe : public NodeAnimator {
public:
    Probe(std::string n, std::vector<std::string>& l) : name(std::move(n)), log(l) {}
    ExecuteResult execute(const Event& event) override;
    const char* getName() const override { return name.c_str(); }
    Vector3d getPosition() const override { return position; }
    void setPosition(const Vector3d& p) override { position = p; }
    Animator& setAngle(const Angle& a) override {
        angle = a;
        return *this;
    }
    Angle getAngle() const override { return angle; }

    std::string name;
    std::vector<std::string>& log;
    Vector3d position;
    Angle angle;
};

// Makes Probes named "made 1", "made 2", ..., or nothing when `empty`.
class ProbeFactory : public AnimatorFactory {
public:
    explicit ProbeFactory(std::vector<std::string>& l) : log(l) {}
    std::shared_ptr<NodeAnimator> create() override;
    std::vector<std::string>& log;
    bool empty = false;
    int made = 0;
};

// A scene with a parent machine (group, mask and position from a recorder)
// under the players group; the nodes under test go below the parent.
struct Scene {
    luahost::Host host;
    std::shared_ptr<luahost::Recorder> parentState = std::make_shared<luahost::Recorder>();
    MachinePtr parent;
    std::vector<std::string> log;

    explicit Scene(uint16_t mask = Animator::GROUP_ENEMY | Animator::GROUP_TERRAIN);
    VxSharedDynamicsWorld& world() { return host.scene->getWorld(); }
    std::shared_ptr<Target> target(const std::string& name, const Vector3d& p, double radius);
    // A wall across the X axis at x, 20 wide and high, owned by a Target.
    std::shared_ptr<Target> wallAtX(double x, const std::string& name = "wall");
};

}  // namespace c2test
