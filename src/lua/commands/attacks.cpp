// Attack parameters and attack commands: the attack result record, the
// attack commands that answer a character's ATTACKER role, the growing
// explosion sphere, the hit condition, and the attack node base.
#include "lua/commands/attacks.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "lua/commands/changers.hpp"
#include "lua/commands/commands.hpp"
#include "vx/physics/collisionobject.hpp"
#include "vx/physics/shape.hpp"
#include "zarv/attack.hpp"

namespace libcommands {

// ---- shared helpers -------------------------------------------------------

const AttackResult& attackResultArg(lua_State* L, int i) { return *Lua(L).getShared<AttackResult>(i); }

// Multiplies in 64 bits, where a product of two 32-bit values cannot overflow, then reduces. For
// example, 3/4 × 2/6 gives 6/24; gcd 6 reduces it to 1/4. A gcd of 0 skips the division.
Fraction mergeRatio(const Fraction& script, const Fraction& status) {
    int64_t n = int64_t(script.n) * status.n;
    int64_t d = int64_t(script.d) * status.d;
    if (const int64_t g = Fraction::gcd(n, d)) {
        n /= g;
        d /= g;
    }
    // The sign is moved onto the numerator so the denominator is never negative, so 1/-2 becomes
    // -1/2.
    if (d < 0) {
        n = -n;
        d = -d;
    }
    // The range check comes after reduction, so a product that fits only once it is reduced is
    // still accepted. After the sign flip d is never negative, so only its upper bound is tested.
    if (n < INT32_MIN || n > INT32_MAX || d > INT32_MAX)
        throw std::out_of_range("mergeParentAttackStatus: damage ratio " + std::to_string(script.n) + "/" +
                                std::to_string(script.d) + " x " + std::to_string(status.n) + "/" +
                                std::to_string(status.d) + " does not fit in 32 bits");
    return Fraction(int32_t(n), int32_t(d));
}

// Callers pass the script's ratio kept apart from `result`, so each ENTER merges from that ratio
// again. The status ratio is not compounded into an already merged one.
bool mergeParentAttackStatus(const NodeAnimator& node, AttackResult& result, const Fraction& ratio) {
    const CharacterStatus* status = node.parent ? node.parent->getCharacterStatus() : nullptr;
    if (!status) {
        result.damage.point = 0;
        result.damage.type = Damage::STANDARD;
        result.damage.ratio = ratio;
        return false;
    }
    // If mergeRatio throws, `result` is left untouched, because every field is assigned after the
    // merge.
    const Fraction merged = mergeRatio(ratio, status->attack.ratio);
    result.damage.point = status->attack.point;
    result.damage.type = status->attack.type;
    result.damage.ratio = merged;
    return true;
}

void reportOwnerWithoutStatus(const NodeAnimator& node) {
    const NodeAnimator* parent = node.parent;
    const NodeAnimator* grandparent = parent ? parent->parent : nullptr;
    // Both a null node and a node with a null name print as "(none)".
    auto name = [](const NodeAnimator* n) {
        const char* s = n ? n->getName() : nullptr;
        return s ? s : "(none)";
    };
    std::fprintf(stderr, "%s %s %s\n", name(&node), name(parent), name(grandparent));
}

// A linear search over the swing's receivers. The seeded owner sits at index 0, so it answers true
// like any receiver already hit. A null `a` matches a null owner.
bool HitList::testAndMark(const Animator* a) {
    for (const Animator* c : collided)
        if (c == a) return true;
    collided.push_back(a);
    return false;
}

void scaleAttack(const AttackResult& original, double k, const TimeDependedEffect& effect, AttackResult& target) {
    target.pause = original.pause * k;
    target.velocity = original.velocity * k;
    // Worked example: k = 1.5 and ratio 3/4 give x = 192, then m = (3 + 576) / 4 = 144, so the
    // ratio is 144/128 = 1.125. For 1/3 and k = 1, m = 130 / 3 = 43, rounded up from 42.67.
    double scaled = std::trunc(k * 128.0);
    // fmax would turn NaN into INT32_MIN, so NaN is mapped to 0 first.
    if (std::isnan(scaled)) scaled = 0.0;
    // The value is clamped while still a double, so the conversion to an integer always gets an
    // in-range value, infinities included.
    const int64_t x = int64_t(std::fmin(std::fmax(scaled, double(INT32_MIN)), double(INT32_MAX)));
    const Fraction& r = original.damage.ratio;
    // x and r.n are each within 32 bits, so x × r.n fits in int64.
    int64_t m = r.d == 0 ? 0 : (int64_t(r.d) - 1 + x * r.n) / r.d;
    if (m < INT32_MIN) m = INT32_MIN;
    if (m > INT32_MAX) m = INT32_MAX;
    target.damage.ratio = Fraction(int32_t(m), 128);
    // The switch is inclusive. With threshold 2, k = 2.0 takes the effect's pool and k = 1.9 keeps
    // the original.
    target.pool = k >= effect.threshold ? effect.pool : original.pool;
}

uint16_t attackGroupOf(const Animator& owner) { return uint16_t(owner.getGroup()); }
// The group is cut to 16 bits. The mask drops bit 0, the bit the header calls terrain.
uint16_t attackMaskOf(const Animator& owner) { return uint16_t(owner.getMask() & 0xFFFE); }

// ---- Attacker -------------------------------------------------------------

Attacker::~Attacker() = default;

Animator::ExecuteResult Attacker::execute(const Event& event) {
    if (event.type == Event::ENTER) {
        // The merge starts from `ratio` each time, and seeding with the parent keeps the owner
        // from being hit by its own swing.
        mergeParentAttackStatus(*this, attack, ratio);
        collided.seed(parent);
    }
    return CONTINUE;
}

// Without a parent the node answers the origin.
Vector3d Attacker::getPosition() const { return parent ? parent->getPosition() : Vector3d(0.0, 0.0, 0.0); }

Angle Attacker::getAngle() const { return parent ? parent->getAngle() : Angle(); }

namespace {

// ---- attack commands ------------------------------------------------------

// The ATTACKER role of a character: the record its receivers read and the
// hit list of the current swing.
class AttackCommand : public Command {
public:
    // `ratio` keeps the script's value before any ENTER overwrites attack.damage.ratio with the
    // merged one.
    explicit AttackCommand(const AttackResult& a) : attack(a), ratio(a.damage.ratio) {}

    // No receiver: the list is reopened (the owner stays).
    bool hasAttacked(const Animator* receiver) override {
        // A null receiver is the reopen request that MultiAttackCommand::reopen sends. It always
        // answers true.
        if (receiver) return collided.testAndMark(receiver);
        collided.reopen();
        return true;
    }
    const AttackResult* getAttackResult() const override { return &attack; }
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) enter(node);
        return CONTINUE;
    }
    const Command* find(Type type) const override { return type == ATTACKER ? this : nullptr; }

protected:
    // Seeding comes first. A missing status is only logged, and the attack still goes on with
    // point 0 and the script's ratio.
    void enter(NodeAnimator& node) {
        collided.seed(node.parent);
        if (!mergeParentAttackStatus(node, attack, ratio)) reportOwnerWithoutStatus(node);
    }

    HitList collided;
    AttackResult attack;
    Fraction ratio;  // the script's damage ratio
};

// Hits its own owner too: the list starts empty, and a reopening empties it.
class SelfAttackCommand : public AttackCommand {
public:
    using AttackCommand::AttackCommand;

    bool hasAttacked(const Animator* receiver) override {
        if (receiver) return collided.testAndMark(receiver);
        // Clearing rather than reopening also drops the owner, so the owner can be hit.
        collided.clear();
        return true;
    }
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            enter(node);
            // enter() has just seeded the owner, so clearing here lets the first swing hit the
            // owner too.
            collided.clear();
        }
        return CONTINUE;
    }
};

// Grows stronger with the frames since ENTER: the record receivers read is
// scaled by kt × frames.
class AccelerationAttack : public AttackCommand {
public:
    // `current` starts as a copy of `a`, so a read before the first ENTER sees the unscaled
    // record.
    AccelerationAttack(const AttackResult& a, double k, const TimeDependedEffect& e)
        : AttackCommand(a), current(a), effect(e), kt(k) {}

    const AttackResult* getAttackResult() const override { return &current; }
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            enter(node);
            // The ENTER frame counts, so with td = 1 and kt = 0.5 the strength is 0.5 at ENTER and
            // 1.0 after the first UPDATE.
            time = event.update.td;
            current = attack;
        } else if (event.type == Event::UPDATE) {
            time += event.update.td;
        } else {
            return CONTINUE;
        }
        // Each call scales from the merged, unscaled `attack`, so strengths never compound.
        scaleAttack(attack, time * kt, effect, current);
        return CONTINUE;
    }

private:
    AttackResult current;
    TimeDependedEffect effect;
    double kt;
    double time = 0.0;
};

// Reopens the hit list of its node's attacker every `interval` frames of
// the node's animation clock, at most once per update.
class MultiAttackCommand : public Command {
public:
    // `count` starts at 1, so the first reopen waits until the clock reaches `interval`.
    explicit MultiAttackCommand(double i) : interval(i) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER)
            count = 1;
        else if (event.type == Event::UPDATE)
            reopen(node, node.getTimer().current.time);
        return CONTINUE;
    }

protected:
    void reopen(NodeAnimator& node, double t) {
        // Only one multiple is passed per call. With interval 10 and the clock jumping from 5 to
        // 25, one reopen gives count 2. An update at 26 reopens again, since 20 <= 26, giving
        // count 3.
        if (count * interval <= t) {
            ++count;
            node.hasAttacked(nullptr);
        }
    }

    double interval;
    int count = 1;
};

// A sphere at the node that grows from nothing to `radius` between the
// clock times time0 and time1, hitting what it touches.
class ExplosionAttackTimer : public MultiAttackCommand {
public:
    ExplosionAttackTimer(double r, double t0, double t1, double i)
        : MultiAttackCommand(i), radius(r), time0(t0), time1(t1), sphere(std::make_shared<VxSphere>(r)) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            // The collision object is made on the first ENTER and reused, with its owner fixed to
            // this node. Each ENTER only moves it to the node.
            if (!clsobj) clsobj = std::make_unique<VxCollisionObject>(sphere, &node);
            clsobj->setPosition(node.getPosition());
            count = 1;
        } else if (event.type == Event::UPDATE) {
            update(node);
        }
        return CONTINUE;
    }

private:
    void update(NodeAnimator& node) {
        // Added to a running list: nothing to test with before ENTER.
        if (!clsobj || !node.parent) return;
        const double t = node.getTimer().current.time;
        // The window is half-open, so time0 == time1 gives no test and no division by zero. Worked
        // example: time0 0, time1 10, radius 4, t = 5 gives radius 2.
        if (t < time0 || t >= time1) return;
        reopen(node, t);
        sphere->setRadius(radius * std::fmin((t - time0) / (time1 - time0), 1.0));
        clsobj->setPosition(node.getPosition());
        // The test uses the parent's group and mask, and the contacts go to onAttackCollisions
        // with this node as the attacker.
        const VxSharedDynamicsWorld& world = node.root().getWorld();
        commands::onAttackCollisions(
            &node, world->contactTest(clsobj->ptr(), attackGroupOf(*node.parent), attackMaskOf(*node.parent)));
    }

    double radius;
    double time0, time1;
    std::shared_ptr<VxSphere> sphere;
    std::unique_ptr<VxCollisionObject> clsobj;
};

// True from an ATTACK of its node (the node's attack hit something) until
// the next ENTER.
class AttackHitCondition : public Condition, public Command {
public:
    bool operator()(NodeAnimator&, const Animator::Event&) override { return cond; }
    ExecuteResult executeCommand(NodeAnimator&, const Event& event) override {
        // ENTER and ATTACK are distinct event types, so one event sets at most one state.
        if (event.type == Event::ENTER) cond = false;
        if (event.type == Event::ATTACK) cond = true;
        return CONTINUE;
    }
    using Command::operator();

private:
    bool cond = false;
};

// ---- Lua functions --------------------------------------------------------

int createAttackResult(lua_State* L) {
    // Each number must be finite; argument 5 is the script's damage ratio that later merges start
    // from.
    const FactoryPtr& pool = factoryArg(L, 1);
    const double pause = finiteNumber(L, 2);
    const double angle = finiteNumber(L, 3);
    const double velocity = finiteNumber(L, 4);
    const Fraction ratio = fraction(L, 5);
    Lua(L).push(std::make_shared<AttackResult>(pool, pause, angle, velocity, ratio));
    return 1;
}

int setAttackParameter(lua_State* L) { return newCommand(L, new AttackCommand(attackResultArg(L, 1))); }

int setSelfAttackParameter(lua_State* L) { return newCommand(L, new SelfAttackCommand(attackResultArg(L, 1))); }

int accelerateAttack(lua_State* L) {
    const AttackResult& attack = attackResultArg(L, 1);
    const double kt = finiteNumber(L, 2);
    // Argument 3 is the strength at which the hit effect switches to the pool of argument 4.
    TimeDependedEffect effect{finiteNumber(L, 3), factoryArg(L, 4)};
    return newCommand(L, new AccelerationAttack(attack, kt, effect));
}

int explosionAttackTimer(lua_State* L) {
    const double radius = finiteNumber(L, 1);
    // Only the radius is range-checked. If time1 <= time0 the window is empty and the sphere never
    // tests.
    if (radius < 0.0) luaL_argerror(L, 1, "radius must not be negative");
    const double time0 = finiteNumber(L, 2);
    const double time1 = finiteNumber(L, 3);
    const double interval = finiteNumber(L, 4);
    return newCommand(L, new ExplosionAttackTimer(radius, time0, time1, interval));
}

// One object, returned as a command and then as a condition.
int createAttackHitCondition(lua_State* L) {
    auto condition = std::make_shared<AttackHitCondition>();
    // Both Lua values share the one object, so the condition reads the flag that the command's
    // events set.
    Lua(L).push(std::shared_ptr<Command>(condition));
    pushCondition(L, condition);
    return 2;
}

}  // namespace

// The null pair ends the table, as luaL_Reg arrays require.
extern const luaL_Reg attacks[] = {
    ZARV_LUA_FUNCTION(createAttackResult),
    ZARV_LUA_FUNCTION(setAttackParameter),
    ZARV_LUA_FUNCTION(explosionAttackTimer),
    ZARV_LUA_FUNCTION(accelerateAttack),
    ZARV_LUA_FUNCTION(setSelfAttackParameter),
    ZARV_LUA_FUNCTION(createAttackHitCondition),
    {nullptr, nullptr},
};

}  // namespace libcommands
