// Stand-ins for the tests of the character commands: what other modules
// make in the game (controllers, characters with status, dynamic
// materials) and small probes.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "lua/commands/effect.hpp"
#include "vx/video/mesh.hpp"
#include "zarv/animator.hpp"
#include "zarv/combat.hpp"
#include "zarv/input.hpp"
#include "zarv/mesh.hpp"

namespace standins {

using Event = Animator::Event;

// A Lua chunk that puts the ground plane z = 0 into the global `scene`.
inline const char* const GROUND =
    "local ground = machine.createTerrainMachine()\n"
    "machine.setCommandToMachine(ground, terrain.addBodyToTerrain(terrain.createGroundBody(ground)))\n"
    "commands.addChild(scene, ground)\n";

inline Event update(double td) {
    Event e(Event::UPDATE);
    e.update.td = td;
    return e;
}

inline Event enter(double td = 0.0) {
    Event e(Event::ENTER);
    e.update.td = td;
    return e;
}

// A controller with stored axes and buttons (InputBase) and a mask of
// physical buttons.
class TestInput : public InputBase {
public:
    uint32_t getRealButtonState() const override { return held; }
    uint32_t held = 0;
};

// A controller node, as the widget and AI modules make them.
class InputNode : public NodeAnimator {
public:
    const Input& getInput() const override { return input; }
    TestInput input;
};

// A node that moves, turns (upright: local +Y along the heading), aims
// and keeps its own clock, without a physics body.
class Walker : public libcommands::EffectAngle {
public:
    Vector3d getVelocity() const override { return velocity; }
    void setVelocity(const Vector3d& v) override { velocity = v; }
    Vector3d getPreviousPosition() const override { return previous; }
    const Input& getInput() const override { return input; }
    const Timer& getTimer() const override { return timer; }
    void aimAt(double x, double y, double z = 0.0) { input.axes[Input::AXES_ACTION] = Vector3d(x, y, z); }

    Vector3d velocity;
    Vector3d previous;
    TestInput input;
    Timer timer;
};

// A character as the status machines make them: a character status (or
// none), a name (or none), an id, a hit-stop pause, a height and a clock.
class Character : public libcommands::EffectAngle {
public:
    const CharacterStatus* getCharacterStatus() const override { return hasStatus ? &status : nullptr; }
    const char* getName() const override { return name.empty() ? nullptr : name.c_str(); }
    int getID() const override { return id; }
    double getPause() const override { return pause; }
    double getHeight() const override { return height; }
    const Timer& getTimer() const override { return timer; }
    Group getGroup() const override { return group; }
    void setLife(int n, int max) {
        status.receive.life = n;
        status.maxOfLife = max;
    }

    CharacterStatus status;
    bool hasStatus = true;
    std::string name;
    int id = -1;
    double pause = 0.0;
    double height = 1.0;
    Timer timer;
    Group group = GROUP_TERRAIN;
};

// A dynamic material that counts its calls and keeps each sub-mesh's own.
class CountingMaterial : public VxDynamicMaterial {
public:
    const VxMaterial& operator()(int, const char*, const VxMaterial& own) override {
        ++calls;
        return own;
    }
    int calls = 0;
};

// A drawable that draws nothing.
class Blank : public BasicMeshRenderer {
public:
    void draw() const override {}
};

// A renderer command: offers its drawable through getMesh and does nothing
// else.
class MeshCommand : public Command {
public:
    std::shared_ptr<BasicMeshRenderer> getMesh() const override { return mesh; }
    std::shared_ptr<BasicMeshRenderer> mesh = std::make_shared<Blank>();
};

// A command that appends "<tag> <EVENT>" to a shared list for each event
// and runs `action` (if any) on UPDATE, then counts the update: a command
// that replaces itself keeps using its own members afterwards.
class Tagged : public Command {
public:
    Tagged(std::string t, std::vector<std::string>& l) : tag(std::move(t)), log(l) {}
    ExecuteResult executeCommand(NodeAnimator&, const Event& event) override {
        static const char* const names[] = {"ENTER", "LEAVE", "UPDATE", "RENDER",
                                            "ATTACK", "RECEIVE", "TALK", "REMOTE_RECEIVE"};
        std::ostringstream s;
        s << tag << " " << names[event.type];
        if (event.type == Event::ENTER) s << " " << event.update.td;
        log.push_back(s.str());
        if (event.type == Event::UPDATE && action) action();
        if (event.type == Event::UPDATE) ++updates;
        return event.type == Event::UPDATE ? updateResult : CONTINUE;
    }

    std::string tag;
    std::vector<std::string>& log;
    std::function<void()> action;
    ExecuteResult updateResult = CONTINUE;
    int updates = 0;
};

inline std::string joined(std::vector<std::string>& log) {
    std::string s;
    for (const std::string& e : log) s += (s.empty() ? "" : "; ") + e;
    log.clear();
    return s;
}

inline std::string itemText(const Timer::Item& i) {
    std::ostringstream s;
    s << i.time << " " << i.index << " " << i.event;
    return s.str();
}

}  // namespace standins
