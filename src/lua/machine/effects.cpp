// Machine effects (entries 14 to 19 of "libmachine"): the potion and charge
// flashes, a plain grouping node, and the dagger throw: turning-point
// markers at the aim point, the launcher that throws one dagger per marker
// plus one, and the dagger, which flies to its marker, turns to the aim
// taken at launch and flies straight on.
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "lua/machine/machine.hpp"
#include "zarv/input.hpp"
#include "zarv/lua.hpp"
#include "zarv/lua_args.hpp"

namespace libmachine {

namespace {

const VxColor WHITE(255, 255, 255, 255);

// A node made by `factory` for `who`; a factory that makes nothing is a
// std::out_of_range naming `who`.
std::shared_ptr<NodeAnimator> make(AnimatorFactory& factory, const char* who) {
    std::shared_ptr<NodeAnimator> node = factory.create();
    if (!node) throw std::out_of_range(std::string(who) + ": the factory made no node");
    return node;
}

// ---- flashes ----------------------------------------------------------------

// Added to a character: blinks it green, two frames on and two off, for
// `life` frames, then leaves.
class PotionFlash : public NodeAnimator {
public:
    explicit PotionFlash(double l) : life(l) {}

    ExecuteResult execute(const Event& event) override {
        switch (event.type) {
            case Event::ENTER:
                time = 0.0;
                break;
            case Event::UPDATE:
                if (time >= life) return DONE;
                time += event.update.td;
                if (parent) parent->setSingleColorMode((long long)(time) & 2, VxColor(0, 255, 0, 255));
                break;
            case Event::LEAVE:
                if (parent) parent->setSingleColorMode(false, WHITE);
                break;
            default:
                break;
        }
        return CONTINUE;
    }

private:
    double time = 0.0;
    double life;
};

// Pulses its owner white for the first `ratio` of every `period` frames.
class ChargeFlash : public Command {
public:
    ChargeFlash(double p, double r) : period(p), ratio(r) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            time = 0.0;
        } else if (event.type == Event::UPDATE) {
            time = std::fmod(time + event.update.td, period);
            node.setSingleColorMode(time < period * ratio, WHITE);
        } else if (event.type == Event::LEAVE) {
            node.setSingleColorMode(false, WHITE);
        }
        return CONTINUE;
    }

private:
    double period, ratio;
    double time = 0.0;
};

// ---- daggers ------------------------------------------------------------------

// A thrown dagger with hit-stop: flies to its turning point (while the
// marker is in a tree), turns there to the aim its thrower had at launch,
// may hit again from there, and flies straight on.
class DaggerMachine : public Pauser<Machine> {
public:
    explicit DaggerMachine(double v) : velocity(v) {}

    void setTurningPoint(const std::shared_ptr<NodeAnimator>& marker) { turningPoint = marker; }
    void clearTurningPoint() { turningPoint.reset(); }

    ExecuteResult execute(const Event& event) override {
        if (event.type == Event::ENTER)
            enter();
        else if (event.type == Event::UPDATE)
            fly(event.update.td);
        return Pauser<Machine>::execute(event);
    }

private:
    // The marker while it is in a tree.
    std::shared_ptr<NodeAnimator> marker() const {
        std::shared_ptr<NodeAnimator> tp = turningPoint.lock();
        return tp && tp->parent ? tp : nullptr;
    }

    static Angle heading(const Vector3d& from, const Vector3d& to) {
        return Angle(std::atan2(to.y - from.y, to.x - from.x));
    }

    void enter() {
        if (parent) cursor = parent->getInput().getAxis(Input::AXES_ACTION);
        phase = 0;
        if (const std::shared_ptr<NodeAnimator> tp = marker())
            role(ANGLE).setAngle(heading(role(POSITION).getPosition(), tp->getPosition()));
    }

    void fly(double td) {
        const double step = td * velocity;
        const Vector3d p = role(POSITION).getPosition();
        const std::shared_ptr<NodeAnimator> tp = phase == 0 ? marker() : nullptr;
        if (!tp) {
            role(POSITION).setPosition(p + role(ANGLE).toWorldDirection(Vector3d(0.0, 1.0, 0.0)) * step);
            return;
        }
        const Vector3d goal = tp->getPosition();
        const double dist = (goal - p).length();
        // Also a dagger already on its marker, whatever its step.
        if (step >= dist || dist == 0.0) {
            phase = 1;
            role(POSITION).setPosition(goal);
            role(ANGLE).setAngle(heading(goal, cursor));
            role(ATTACKER).hasAttacked(nullptr);
        } else {
            role(POSITION).setPosition(p + (goal - p) * (step / dist));
        }
    }

    std::weak_ptr<NodeAnimator> turningPoint;
    Vector3d cursor;
    double velocity;
    int32_t phase = 0;
};

// On its owner's ENTER: a marker at the owner's aim point, facing as the
// owner does, into `points`; the oldest goes when there would be five.
class TurningPointLauncher : public Command {
public:
    TurningPointLauncher(std::shared_ptr<AnimatorFactory> f, std::shared_ptr<NodeAnimator> p)
        : factory(std::move(f)), points(std::move(p)) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type != Event::ENTER) return CONTINUE;
        if (points->countChildren() > 3) points->terminateFirstChild();
        const std::shared_ptr<NodeAnimator> marker = make(*factory, "createTurningPointLauncher");
        marker->setPosition(node.getInput().getAxis(Input::AXES_ACTION));
        marker->setAngle(node.getAngle());
        points->addChild(marker, event.update.td);
        return CONTINUE;
    }

private:
    std::shared_ptr<AnimatorFactory> factory;
    std::shared_ptr<NodeAnimator> points;
};

// On its owner's ENTER: one dagger towards each marker of `points` and one
// straight ahead, all from `position` in the owner's frame, as children of
// the owner.
class DaggerLauncher : public Command {
public:
    DaggerLauncher(const Vector3d& p, std::shared_ptr<AnimatorFactory> f, std::shared_ptr<NodeAnimator> t)
        : factory(std::move(f)), points(std::move(t)), position(p) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type != Event::ENTER) return CONTINUE;
        const Vector3d start = node.toWorldDirection(position) + node.getPosition();
        // A copy: a dagger entering may change the markers.
        const NodeAnimator::Children markers = points->children;
        for (const std::shared_ptr<NodeAnimator>& marker : markers) throw1(node, start, marker, event.update.td);
        throw1(node, start, nullptr, event.update.td);
        return CONTINUE;
    }

private:
    void throw1(NodeAnimator& node, const Vector3d& start, const std::shared_ptr<NodeAnimator>& marker, double td) {
        const std::shared_ptr<NodeAnimator> d = make(*factory, "createDaggerLauncher");
        DaggerMachine& dagger = dynamic_cast<DaggerMachine&>(*d);  // std::bad_cast for another node
        d->setPosition(start);
        d->setAngle(node.getAngle());
        if (marker)
            dagger.setTurningPoint(marker);
        else
            dagger.clearTurningPoint();
        node.addChild(d, td);
    }

    std::shared_ptr<AnimatorFactory> factory;
    std::shared_ptr<NodeAnimator> points;
    Vector3d position;
};

// ---- Lua functions --------------------------------------------------------

int pushNode(lua_State* L, const std::shared_ptr<NodeAnimator>& node) {
    Lua(L).push(node);
    return 1;
}

int pushCommand(lua_State* L, Command* c) {
    Lua lua(L);
    push(lua, c);
    return 1;
}

int createPotionFlash(lua_State* L) {
    return pushNode(L, std::make_shared<PotionFlash>(luaargs::finiteNumber(L, 1)));
}

int createChargeFlash(lua_State* L) {
    const double period = luaargs::finiteNumber(L, 1);
    if (!(period > 0.0)) luaL_argerror(L, 1, "period must be above 0");
    const double ratio = luaargs::finiteNumber(L, 2);
    return pushCommand(L, new ChargeFlash(period, ratio));
}

int createDaggerMachine(lua_State* L) {
    const double speed = luaargs::finiteNumber(L, 1);
    return pushNode(L, std::make_shared<DaggerMachine>(speed));
}

int createDaggerLauncher(lua_State* L) {
    Lua lua(L);
    const Vector3d position = luaargs::vector(L, 1);
    std::shared_ptr<AnimatorFactory> factory = lua.getaf(2);
    std::shared_ptr<NodeAnimator> points = lua.geta(3);
    return pushCommand(L, new DaggerLauncher(position, std::move(factory), std::move(points)));
}

int createTurningPointLauncher(lua_State* L) {
    Lua lua(L);
    std::shared_ptr<AnimatorFactory> factory = lua.getaf(1);
    std::shared_ptr<NodeAnimator> points = lua.geta(2);
    return pushCommand(L, new TurningPointLauncher(std::move(factory), std::move(points)));
}

int createSimpleNode(lua_State* L) { return pushNode(L, std::make_shared<NodeAnimator>()); }

}  // namespace

extern const luaL_Reg effects[] = {
    ZARV_LUA_FUNCTION(createPotionFlash),
    ZARV_LUA_FUNCTION(createChargeFlash),
    ZARV_LUA_FUNCTION(createDaggerMachine),
    ZARV_LUA_FUNCTION(createDaggerLauncher),
    ZARV_LUA_FUNCTION(createTurningPointLauncher),
    ZARV_LUA_FUNCTION(createSimpleNode),
    {nullptr, nullptr},
};

}  // namespace libmachine
