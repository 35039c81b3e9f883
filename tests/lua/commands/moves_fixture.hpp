// What the tests of the special moves, followers and launchers share: a
// character below the players group of an action scene with its real
// physics world, and nodes below it that run the commands under test, each
// with a recorder for its place, clock and aim point and a heading.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include "lua/commands2/fixture.hpp"
#include "lua/host/arena.hpp"

namespace movestest {

using namespace c2test;
using luahost::Recorder;

// A machine: a recorder (position, aim point, clock, animation lengths,
// previous position), a Facing, then the commands given.
struct Mover {
    std::shared_ptr<Recorder> state = std::make_shared<Recorder>();
    std::shared_ptr<luahost::Facing> facing = std::make_shared<luahost::Facing>();
    MachinePtr node;

    explicit Mover(std::initializer_list<std::shared_ptr<Command>> commands = {}) {
        state->answer(Animator::POSITION)
            .answer(Animator::INPUT)
            .answer(Animator::TIMER)
            .answer(Animator::ANIMATION)
            .answer(Animator::PREVIOUS_POSITION);
        auto list = std::make_shared<libcommands::CommandList>();
        list->add(state);
        list->add(facing);
        for (const auto& c : commands) list->add(c);
        node = std::make_shared<libmachine::Machine>();
        node->setCommand(list);
    }
    Vector3d& position() { return state->position; }
    Timer& clock() { return state->timer; }
    void face(double angle) { facing->angle = Angle(angle); }
    void aim(const Vector3d& p) { state->input.axes[Input::AXES_ACTION] = p; }
};

// The character (global `owner`) and `probes`, a factory of Probes.
struct Owner {
    Scene s;
    Mover self;
    std::shared_ptr<ProbeFactory> probes = std::make_shared<ProbeFactory>(s.log);

    Owner() {
        s.parent->addChild(self.node, 0.0);
        s.host.set("owner", std::shared_ptr<NodeAnimator>(self.node));
        s.host.set("probes", std::shared_ptr<AnimatorFactory>(probes));
    }
    NodeAnimator& node() { return *self.node; }
    // The command that `commands.<call>` makes.
    std::shared_ptr<Command> make(const std::string& call) {
        s.host.ok("c = commands." + call);
        return s.host.command("c");
    }
    // A mover below the character running the command.
    std::unique_ptr<Mover> child(const std::shared_ptr<Command>& c, const Vector3d& p = Vector3d()) {
        auto m = std::make_unique<Mover>(std::initializer_list<std::shared_ptr<Command>>{c});
        m->position() = p;
        self.node->addChild(m->node, 0.0);
        return m;
    }
};

inline Animator::ExecuteResult fire(Command& c, NodeAnimator& node, Animator::Event::Type type = Animator::Event::ENTER,
                                    double td = 0.0) {
    Animator::Event e(type);
    e.update.td = td;
    return c.executeCommand(node, e);
}

}  // namespace movestest
