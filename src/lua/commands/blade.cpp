// Blade and Kesh trajectories: a sword trajectory that deals a critical
// record near a sweet spot of the weapon, and one whose strength follows a
// charge timer at launch.
#include <cmath>
#include <memory>

#include "lua/commands/commands.hpp"
#include "lua/commands/sword.hpp"
#include "lua/commands/timer_command.hpp"

namespace libcommands {

namespace {

// Answers each hit with the critical record when the contact point lies
// within `mergin` of the sweet spot (a point of the parent's model space),
// else with the normal one.
class BladeTrajectoryAnimator : public SwordTrajectoryAnimator {
public:
    BladeTrajectoryAnimator(const SwordSource& source, const AttackResult& critical, const Vector3d& point, double m)
        : SwordTrajectoryAnimator(source),
          attackOfCritical(critical),
          pointOfCritical(point),
          mergin(m),
          ratioOfCritical(critical.damage.ratio) {}

    // Receivers ask per hit, through the call operator.
    const AttackResult* getAttackResult() const override { return nullptr; }

    ExecuteResult execute(const Event& event) override {
        if (event.type == Event::ENTER) mergeParentAttackStatus(*this, attackOfCritical, ratioOfCritical);
        return SwordTrajectoryAnimator::execute(event);
    }

    void* operator()(const Args& args, void* answer) override {
        if (args.type != Args::ATTACKRESULT_GET || !answer) return nullptr;
        *static_cast<AttackResult*>(answer) = isCritical(args.event) ? attackOfCritical : attack;
        return answer;
    }
    using Animator::operator();

private:
    bool isCritical(const Event* event) const {
        if (!event || !event->collision.point || !parent) return false;
        const Vector3d spot = parent->getPosition() + parent->toWorldDirection(pointOfCritical);
        return (*event->collision.point - spot).length() <= mergin;
    }

    AttackResult attackOfCritical;
    Vector3d pointOfCritical;
    double mergin;
    Fraction ratioOfCritical;  // the script's critical damage ratio
};

class BladeTrajectoryLauncher : public SwordTrajectoryLauncher {
public:
    class BladeFactory : public Factory {
    public:
        BladeFactory(const Vector3d& p, double m, const AttackResult& a)
            : pointOfCritical(p), mergin(m), attackOfCritical(a) {}
        std::shared_ptr<SwordTrajectoryAnimator> operator()(const SwordSource& source) const override {
            return std::make_shared<BladeTrajectoryAnimator>(source, attackOfCritical, pointOfCritical, mergin);
        }

    private:
        Vector3d pointOfCritical;
        double mergin;
        AttackResult attackOfCritical;
    };

    BladeTrajectoryLauncher(const SwordSource& s, const BladeFactory& f) : SwordTrajectoryLauncher(s), factory(f) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) launch(node, event, factory);
        return CONTINUE;
    }

private:
    BladeFactory factory;
};

// On every ENTER, scales the trajectory's record from the first launch's
// by the timer's time (doubled while the character is in safe time; 1.0
// without a timer), switching to the strong hit effect from the threshold.
class KeshTrajectoryLauncher : public SwordTrajectoryLauncher {
public:
    KeshTrajectoryLauncher(const SwordSource& s, std::shared_ptr<TimerCommand> t, const TimeDependedEffect& e)
        : SwordTrajectoryLauncher(s), effect(e), timer(std::move(t)) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        static const Factory plain;
        if (event.type != Event::ENTER) return CONTINUE;
        launch(node, event, plain);
        if (!original) original = std::make_unique<AttackResult>(trajectory->attack);
        double k = 1.0;
        if (timer) {
            const double* safe = node.getSafeTimePointer();
            k = timer->getTime() * (safe && *safe > 0.0 ? 2.0 : 1.0);
        }
        scaleAttack(*original, k, effect, trajectory->attack);
        return CONTINUE;
    }

private:
    TimeDependedEffect effect;
    std::unique_ptr<AttackResult> original;  // the first launch's record, unscaled
    std::shared_ptr<TimerCommand> timer;
};

// ---- Lua functions --------------------------------------------------------

int createBladeTrajectory(lua_State* L) {
    const SwordSource& source = swordSourceArg(L, 1);
    const Vector3d point(finiteNumber(L, 2), finiteNumber(L, 3), finiteNumber(L, 4));
    const double mergin = finiteNumber(L, 5);
    const AttackResult& critical = attackResultArg(L, 6);
    return newCommand(L, new BladeTrajectoryLauncher(source, BladeTrajectoryLauncher::BladeFactory(point, mergin, critical)));
}

// Argument 7 may be any command; only a timer command gives a strength.
int createKeshTrajectory(lua_State* L) {
    const std::shared_ptr<TimerCommand> timer = std::dynamic_pointer_cast<TimerCommand>(commandArg(L, 7));
    const TimeDependedEffect effect{finiteNumber(L, 8), factoryArg(L, 9)};
    return newCommand(L, new KeshTrajectoryLauncher(launchArguments(L, 1), timer, effect));
}

}  // namespace

extern const luaL_Reg blade[] = {
    ZARV_LUA_FUNCTION(createKeshTrajectory),
    ZARV_LUA_FUNCTION(createBladeTrajectory),
    {nullptr, nullptr},
};

}  // namespace libcommands
