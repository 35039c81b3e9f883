// A place to fight in: a test host whose scene has a ground in its real
// physics world, effect pools whose nodes write where they were placed,
// and fighters (named and player machines) built through Lua with a body,
// a clock, a facing and a recorder of their hits.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lua/host/host.hpp"

namespace luahost {

// A node from a MarkFactory: on ENTER it writes "<tag> <x> <y> <angle>"
// (where it was put), or "<tag> <damage> <x> <y> <angle>" after an ATTACK
// (a damage number); it leaves at its first update.
class Mark : public NodeAnimator {
public:
    Mark(std::string t, std::vector<std::string>& l) : tag(std::move(t)), log(l) {}
    ExecuteResult execute(const Event& event) override;
    void setPosition(const Vector3d& p) override { position = p; }
    Vector3d getPosition() const override { return position; }
    Animator& setAngle(const Angle& a) override {
        angle = a;
        return *this;
    }

    std::string tag;
    std::vector<std::string>& log;
    Vector3d position;
    Angle angle;
    bool shown = false;
    int damage = 0;
};

class MarkFactory : public AnimatorFactory {
public:
    MarkFactory(std::string t, std::vector<std::string>& l) : tag(std::move(t)), log(l) {}
    std::shared_ptr<NodeAnimator> create() override { return std::make_shared<Mark>(tag, log); }

    std::string tag;
    std::vector<std::string>& log;
};

// Writes "ATTACK <damage> <pause>" and "RECEIVE <damage> <pause>" for the
// hit events its node runs.
class HitRecorder : public Command {
public:
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override;
    // The entries so far, joined by "; ", and then forgotten.
    std::string take();

    std::vector<std::string> log;
};

// The ANGLE role of a fighter: a heading, with local +Y along it.
class Facing : public Command {
public:
    const Command* find(Type type) const override { return type == ANGLE ? this : nullptr; }
    Animator& setAngle(const Angle& a) override {
        angle = a;
        return *this;
    }
    Angle getAngle() const override { return angle; }
    Vector3d toWorldDirection(const Vector3d& v) const override;

    Angle angle;
};

struct Fighter {
    std::shared_ptr<NodeAnimator> node;
    std::shared_ptr<HitRecorder> hits;
    std::shared_ptr<Facing> facing;
};

// The scene holds a ground; the pools "createGuardEffect", "createKOEffect",
// "createDamageViewer", "createCriticalEffect" and "createHitEffect" make
// marks tagged "guard", "ko", "damage", "critical" and "remote" (unless
// `pools` is false), and the global `hitEffect` one tagged "hit". Nothing
// has entered yet.
class Arena : public Host {
public:
    explicit Arena(bool pools = true);

    // The global `name`: a machine made by machine.<maker>(<status>, name,
    // id, 5, 6, <guards>) (knock-back animation 5, knock-out 6), whose
    // command list holds a body `width` wide and 1.8 tall, a clock at
    // animation 0, a Facing, a HitRecorder and the commands of the Lua list
    // <extra>; added to the players ("player") or enemies group, its centre
    // at (x, y, 0.9).
    Fighter fighter(const std::string& maker, const std::string& group, const std::string& name, int id, double x,
                    double y, const std::string& status, const std::string& guards = "{}",
                    const std::string& extra = "{}", double width = 0.6);

    // The global `name`: a collision machine below `owner` (a global) whose
    // command list holds the command <command> and a HitRecorder; it stands
    // at the origin. An attack of `owner`.
    Fighter weapon(const std::string& name, const std::string& owner, const std::string& command);

    // Puts the node's clock at (index, time) now and at its next update.
    static void setClock(NodeAnimator& node, int index, double time);

    // The marks so far, joined by "; ", and then forgotten.
    std::string takeEffects();

    std::vector<std::string> effects;
};

}  // namespace luahost
