// The attack model that the attacking topics share: the attack-result
// argument, merging the owner's character status into a record, hit lists,
// scaling an attack by a strength, and the attack node `Attacker` that
// trajectories and strikers derive from.
#pragma once

#include <memory>
#include <vector>

#include "vx/physics/world.hpp"
#include "zarv/animator.hpp"
#include "zarv/combat.hpp"
#include "zarv/lua.hpp"

namespace libcommands {

// Argument i as an attack result (Lua's argument error otherwise).
const AttackResult& attackResultArg(lua_State* L, int i);

// script × status, reduced. A product whose reduced form does not fit in
// 32 bits is a std::out_of_range (never a truncated denominator).
Fraction mergeRatio(const Fraction& script, const Fraction& status);

// Folds the character status of the node's parent into `result`: damage
// point and type from the status, ratio = `ratio` × the status's ratio.
// Without a status (or without a parent) the damage is as the script built
// it: point 0, STANDARD, `ratio`. Answers whether there was a status.
bool mergeParentAttackStatus(const NodeAnimator& node, AttackResult& result, const Fraction& ratio);

// Writes "<node> <parent> <grandparent>" to the error stream, "(none)"
// standing for a missing name or node: the line for an attacker whose owner
// has no status.
void reportOwnerWithoutStatus(const NodeAnimator& node);

// The receivers one swing has hit, the owner (the attacker's parent, which
// may be null) first so that it is never hit.
class HitList {
public:
    void seed(const Animator* owner) { collided.assign(1, owner); }
    void clear() { collided.clear(); }
    // True when `a` was hit already; else records it and answers false.
    bool testAndMark(const Animator* a);
    // Forgets every receiver but the owner.
    void reopen() {
        if (collided.size() > 1) collided.resize(1);
    }
    const std::vector<const Animator*>& items() const { return collided; }

private:
    std::vector<const Animator*> collided;
};

// The hit effect an attack switches to once its strength reaches the
// threshold.
struct TimeDependedEffect {
    double threshold = 0.0;
    std::shared_ptr<AnimatorFactory> pool;
};

// `target` scaled from `original` by the strength k: pause and velocity
// times k, damage ratio (m, 128) with m = x × n/d rounded up for
// x = trunc(k × 128) (NaN gives 0; x and m clamped to 32 bits; d = 0 gives
// m = 0), and the effect's pool from the threshold on. Angle, damage point
// and type of `target` stay.
void scaleAttack(const AttackResult& original, double k, const TimeDependedEffect& effect, AttackResult& target);

// The collision group and mask (terrain bit cleared) that an attack owned
// by `owner` tests with.
uint16_t attackGroupOf(const Animator& owner);
uint16_t attackMaskOf(const Animator& owner);

// A node that attacks on behalf of its parent: it stands where its parent
// stands, faces where it faces, deals `attack` merged with the parent's
// status on every ENTER, and hits each receiver once per ENTER.
class Attacker : public NodeAnimator {
public:
    explicit Attacker(const AttackResult& a) : attack(a), ratio(a.damage.ratio) {}
    ~Attacker() override;

    // A null receiver is searched and recorded like any other.
    bool hasAttacked(const Animator* receiver) override { return collided.testAndMark(receiver); }
    const AttackResult* getAttackResult() const override { return &attack; }
    // ENTER merges the owner's status and restarts the hit list.
    ExecuteResult execute(const Event& event) override;
    // The parent's; a node without a parent answers the defaults.
    Vector3d getPosition() const override;
    Angle getAngle() const override;

    const HitList& hitList() const { return collided; }

    AttackResult attack;

protected:
    HitList collided;
    Fraction ratio;  // the script's damage ratio
};

}  // namespace libcommands
