// Character status and damage: the CharacterStatus value, the named and
// player machines, the damage formula, local and remote hits, safe time
// with blinking, the drain skill, and the accessors of life, armor, safe
// time and name.
#include "lua/machine/status.hpp"

#include <cmath>
#include <cstring>
#include <memory>

#include "sfmt/random.hpp"
#include "zarv/lua.hpp"
#include "zarv/lua_args.hpp"
#include "zarv/mail/mail.hpp"

namespace libmachine {

namespace {

using Wide = __int128;

// Saturates to the int32 range: for example, 3e9 gives INT32_MAX.
int32_t clamp32(Wide v) { return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int32_t(v); }

// Euclid on absolute values. A zero argument gives the other one's absolute value, and (0, 0)
// gives 0.
Wide gcdOf(Wide a, Wide b) {
    if (a < 0) a = -a;
    if (b < 0) b = -b;
    while (b != 0) {
        const Wide r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// (n × x + d − 1) / d with the fraction reduced first (a negative
// denominator turned positive); 0 for a denominator of 0.
Wide roundUpTimes(Wide n, Wide d, Wide x) {
    // g is 0 only when both n and d are 0, so the division is skipped then. Example: (6, 4, 5)
    // reduces to 3/2 and gives (15 + 1) / 2 = 8, the ceiling of 7.5; for non-negative n × x this
    // is the ceiling.
    if (const Wide g = gcdOf(n, d)) {
        n /= g;
        d /= g;
    }
    if (d < 0) {
        n = -n;
        d = -d;
    }
    return d == 0 ? 0 : (n * x + d - 1) / d;
}

// Holds a node of a tree while a hit is handled: the replies may take it
// out of its tree.
std::shared_ptr<NodeAnimator> hold(NodeAnimator* node) { return node && node->parent ? node->getSharedPtr() : nullptr; }

const VxColor white(255, 255, 255, 255);

}  // namespace

// The attack point minus the resist point, floored at 0, is scaled by the product of the resist,
// attack and guard ratios and rounded up. Example: point 10, resist point 3, attack ratio 1/2,
// other ratios 1/1: base 7, then (7 + 1) / 2 = 4.
int32_t calcDamage(const AttackResult& attack, const Resist& resist, const Fraction& guard) {
    Wide base = Wide(attack.damage.point) - resist.point;
    if (base < 0) base = 0;
    const Wide n = Wide(resist.ratio.n) * attack.damage.ratio.n * guard.n;
    const Wide d = Wide(resist.ratio.d) * attack.damage.ratio.d * guard.d;
    return clamp32(roundUpTimes(n, d, base));
}

// With no laps, the result is twice the attack point scaled by the attack ratio alone, ignoring
// resist: point 10 at ratio 1/2 gives 10. Otherwise it is the plain damage plus 7k scaled by the
// attack ratio, rounded up: k = 2 at ratio 1/1 adds 14.
int32_t criticalDamage(const AttackResult& attack, const Resist& resist, int32_t k, int32_t laps) {
    const Fraction& r = attack.damage.ratio;
    if (laps <= 0) return clamp32(2 * (r.d == 0 ? 0 : (Wide(r.n) * attack.damage.point + r.d - 1) / r.d));
    const Wide bonus = r.d == 0 ? 0 : (Wide(7) * k * r.n + r.d - 1) / r.d;
    return clamp32(Wide(calcDamage(attack, resist)) + bonus);
}

// ---- NamedMachine ---------------------------------------------------------

NamedMachine::NamedMachine(const CharacterStatus& s, std::string n, int32_t i, int32_t knockBack, int32_t knockOut,
                           std::vector<Item> guards)
    : name(std::move(n)), id(i), knockback(knockBack), ko(knockOut), items(std::move(guards)), status(s) {}

NamedMachine::~NamedMachine() = default;

// The first window in list order whose animation index matches and whose head ≤ time < tail;
// overlapping windows resolve to the earlier one.
const NamedMachine::Item* NamedMachine::getCurrentItem(const Timer::Item& item) const {
    for (const Item& w : items)
        if (w.index == item.index && w.time.head <= item.time && item.time < w.time.tail) return &w;
    return nullptr;
}

Animator::ExecuteResult NamedMachine::execute(const Event& event) {
    // These two branches skip Pauser's own pause setting; each handler sets the pause itself. An
    // incomplete RECEIVE or REMOTE_RECEIVE takes the plain hit-stop path.
    if (event.type == Event::RECEIVE && event.collision.attacker && event.collision.point) return onReceive(event);
    if (event.type == Event::REMOTE_RECEIVE && event.remoteReceive) return onRemoteReceive(*event.remoteReceive);
    return Pauser<Machine>::execute(event);
}

Animator::ExecuteResult NamedMachine::onReceive(const Event& event) {
    NodeAnimator* attacker = event.collision.attacker;
    NodeAnimator* owner = attacker->parent;
    const std::shared_ptr<NodeAnimator> heldAttacker = hold(attacker), heldOwner = hold(owner), heldSelf = hold(this);
    const Vector3d point = *event.collision.point;
    int32_t& life = status.receive.life;

    AttackResult local;
    // A copy, so the replies below cannot change the result in use.
    const AttackResult a = attackResultOf(event, local);
    // Every hit starts 60 frames of safe time on a node that keeps one; a guard window may replace
    // it below.
    if (getSafeTimePointer()) setSafeTime(60.0);
    Event e = event;
    e.type = Event::ATTACK;
    e.collision.point = &point;
    e.collision.angle = hitDirection(event, a);
    // One resist entry: every damage type reads it.
    const Resist& resist = status.receive.resist[Damage::STANDARD];

    // The damage: through a guard window, as a critical hit, or plain.
    const Item* guard = getCurrentItem(getTimer().current);
    bool critical = false;
    int32_t damage = 0;
    if (guard) {
        const int64_t c = status.skills[CharacterStatus::SKILL_CURE_GUARD];
        if (c > 0) {
            // This is ceil(D × c / (c + 4)) of the unguarded damage D, with life capped at its
            // maximum. Example: D = 10, c = 4 gives (40 + 7) / 8 = 5.
            const int64_t heal = (int64_t(calcDamage(a, resist)) * c + c + 3) / (c + 4);
            life = clamp32(std::min<int64_t>(int64_t(life) + heal, status.maxOfLife));
        }
        // A negative safe time in the window leaves the 60 frames in place.
        if (guard->time.safe >= 0.0 && getSafeTimePointer()) setSafeTime(guard->time.safe);
        damage = calcDamage(a, resist, guard->ratio);
    } else {
        const CharacterStatus* s = owner ? owner->getCharacterStatus() : nullptr;
        const int64_t k = s ? s->skills[CharacterStatus::SKILL_CRITICAL] : 0;
        if (k > 0) {
            Random::instance();  // seeded from the clock on the first draw
            // The chance is k / (2k + 8): k = 2 gives 2 in 12. An attack with no owner, or an
            // owner with no status, never crits.
            critical = int64_t(Random::next32() % uint64_t(2 * k + 8)) < k;
        }
        damage = critical ? criticalDamage(a, resist, int32_t(k), root().getLaps()) : calcDamage(a, resist);
    }

    // Life and armor, the outcome and its effect.
    e.collision.damage = damage;
    // 64-bit, so subtracting the damage cannot wrap.
    const int64_t newLife = int64_t(life) - damage;
    armor.current = clamp32(Wide(armor.current) - damage);
    Effect effect = EFFECT_TOTAL;  // an ordinary hit: the attack's own effect
    bool knockedOut = false;
    // Life left: the attack's pause holds, zero damage shows the guard effect, and a critical hit
    // shows its own effect. No life left: real damage knocks out with a 15-frame pause, while zero
    // damage still only shows a guard.
    if (newLife > 0) {
        life = clamp32(newLife);
        e.collision.pause = a.pause;
        if (damage == 0)
            effect = EFFECT_GUARD;
        else if (critical)
            effect = EFFECT_CRITICAL;
    } else {
        life = 0;
        if (damage != 0) {
            effect = EFFECT_KO;
            e.collision.pause = 15.0;
            knockedOut = true;
        } else {
            effect = EFFECT_GUARD;
            e.collision.pause = a.pause;
        }
    }
    NodeAnimator& top = root();
    std::shared_ptr<NodeAnimator> shown;
    // EFFECT_TOTAL takes the effect from the attack's pool; an attack without a pool, or a pool
    // that makes nothing, shows nothing.
    if (effect != EFFECT_TOTAL)
        shown = top.getSpecialEffect(effect);
    else if (a.pool)
        shown = a.pool->create();
    if (shown) placeHitEffect(*this, shown, point, e.collision.angle);

    // The replies: the attacking character, then its attack.
    if (owner) owner->execute(e);
    attacker->execute(e);

    // The damage number gets the ATTACK event, with its damage, before it joins the root.
    if (const std::shared_ptr<NodeAnimator> number = top.getSpecialEffect(EFFECT_DAMAGE)) {
        number->setPosition(point);
        number->execute(e);
        top.addChild(number, 0.0);
    }

    // Guards are never pushed. Otherwise the machine is pushed along the hit direction, and with
    // its armor broken it turns to face the opposite way.
    if (effect != EFFECT_GUARD && a.velocity > 0.0) {
        const double angle = e.collision.angle;
        setVelocity(Vector3d(a.velocity * std::cos(angle), a.velocity * std::sin(angle), 0.0));
        if (armor.current <= 0) setAngle(Angle(angle + 3.141592653589793));
    }

    Timer& timer = getMutableTimer();
    // A knock-out plays `ko` and masks the machine as terrain. A guard plays its counter animation
    // only for an index of 0 or more. A broken armor adds its maximum back, so the overshoot
    // carries (-3 with a maximum of 10 gives 7), and plays `knockback`.
    if (knockedOut) {
        timer.set(ko, -2.0);
        setMask(GROUP_TERRAIN);
    } else if (guard) {
        if (guard->counter.index >= 0) timer.set(guard->counter.index, guard->counter.time);
    } else if (effect != EFFECT_GUARD && armor.current <= 0) {
        armor.current = clamp32(Wide(armor.current) + armor.max);
        timer.set(knockback, -2.0);
    }

    e.type = Event::RECEIVE;
    // The command sees the RECEIVE with the computed fields first; setPause then keeps the longer
    // of this pause and any pause still running, and starts the white flash.
    const ExecuteResult r = runCommand(e);
    setPause(e.collision.pause, true);
    return r;
}

Animator::ExecuteResult NamedMachine::onRemoteReceive(const AttackMailContent& hit) {
    int32_t& life = status.receive.life;
    // Down already: the hit was dealt to a mirror that had not seen the
    // fall yet. It neither knocks out again (the knock-out animation and
    // whatever it calls would run twice) nor hurts, pushes or shows.
    if (life <= 0) return CONTINUE;
    const std::shared_ptr<NodeAnimator> heldSelf = hold(this);
    // The mailed damage is applied as is: no guard window, critical hit or safe time here, and
    // life is floored at 0.
    life = clamp32(std::max<Wide>(0, Wide(life) - hit.damage));
    armor.current = clamp32(Wide(armor.current) - hit.damage);
    const Vector3d point(hit.point);

    NodeAnimator& top = root();
    // The hit effect comes from the root's "createHitEffect" pool, and only when this machine is
    // not itself the root.
    if (&top != this) {
        if (const std::shared_ptr<AnimatorFactory> pool = top.getPool("createHitEffect"))
            if (const std::shared_ptr<NodeAnimator> shown = pool->create()) placeHitEffect(*this, shown, point, hit.angle);
    }
    if (const std::shared_ptr<NodeAnimator> number = top.getSpecialEffect(EFFECT_DAMAGE)) {
        Event e(Event::ATTACK);
        e.collision.damage = hit.damage;
        number->setPosition(point);
        number->execute(e);
        top.addChild(number, 0.0);
    }
    if (hit.velocity > 0.0f) {
        setVelocity(Vector3d(hit.velocity * std::cos(hit.angle), hit.velocity * std::sin(hit.angle), 0.0));
        if (armor.current <= 0) setAngle(Angle(double(hit.angle) + 3.141592653589793));
    }
    Timer& timer = getMutableTimer();
    // The same outcome order as a local hit: a knock-out first, otherwise a broken armor refilled
    // by its maximum.
    if (life <= 0) {
        timer.set(ko, -2.0);
        setMask(GROUP_TERRAIN);
    } else if (armor.current <= 0) {
        armor.current = clamp32(Wide(armor.current) + armor.max);
        timer.set(knockback, -2.0);
    }
    setPause(hit.pause, true);
    return CONTINUE;
}

// ---- PlayerMachine --------------------------------------------------------

Animator::ExecuteResult PlayerMachine::execute(const Event& event) {
    switch (event.type) {
        case Event::ENTER:
            // ENTER clears the drain remainder and the safe time, then still reaches NamedMachine.
            drainPoint = 0.0;
            safetime = 0.0;
            break;
        case Event::UPDATE:
            if (safetime > 0.0) {
                // Safe time does not run down during a hit-stop pause. Its last frame turns the
                // colour off, because `on` needs time left.
                if (!(pause > 0.0)) safetime -= event.update.td;
                // White for two frames, normal for two: bit 1 of the whole
                // part, read without an integer conversion.
                const bool on = safetime > 0.0 && std::fmod(std::floor(safetime), 4.0) < 2.0;
                role(MESH).setSingleColorMode(on, white);
            }
            break;
        case Event::ATTACK:
            // The drain runs before NamedMachine handles the same ATTACK.
            drainLife(event);
            break;
        default:
            break;
    }
    return NamedMachine::execute(event);
}

void PlayerMachine::drainLife(const Event& event) {
    CharacterStatus& own = getStatus();
    const int32_t s = own.skills[CharacterStatus::SKILL_DRAIN];
    if (s <= 0 || !event.collision.receiver) return;
    const CharacterStatus* target = event.collision.receiver->getCharacterStatus();
    if (!target || target->maxOfLife <= 0) return;
    // The gain is own max life over target max life, times damage, times s / (2s + 8), plus the
    // fraction carried over. Example: 100 / 200 × 40 × 2 / 12 = 3.33 gives 3 now and carries 0.33.
    const double x = double(own.maxOfLife) / target->maxOfLife * event.collision.damage * s / (2.0 * s + 8.0) + drainPoint;
    double whole = 0.0;
    drainPoint = std::modf(x, &whole);
    // Clamped to ±4e18 so the conversion to int64 is defined.
    const int64_t gain = int64_t(std::fmin(std::fmax(whole, -4e18), 4e18));
    own.receive.life = clamp32(std::min<Wide>(Wide(own.receive.life) + gain, own.maxOfLife));
}

namespace {

// ---- Lua functions --------------------------------------------------------

const char* const kindOfStatus = "node with a character status expected";

CharacterStatus& statusArg(lua_State* L, int i) {
    // A node without a status gives an argument error.
    CharacterStatus* s = Lua(L).geta(i)->getMutableCharacterStatus();
    if (!s) luaL_argerror(L, i, kindOfStatus);
    return *s;
}

// The value on top of the stack, read by `read` at its stack position.
template <class Read>
auto topValue(lua_State* L, Read read) {
    return read(L, lua_gettop(L));
}

int createCharacterStatus(lua_State* L) {
    CharacterStatus s;
    s.attack.point = luaargs::integer(L, 1);
    // Only attack type 0 is accepted.
    if (luaargs::integer(L, 2) != Damage::STANDARD) luaL_argerror(L, 2, "attack type must be 0");
    s.attack.type = Damage::STANDARD;
    s.attack.ratio = luaargs::fraction(L, 3);
    s.receive.life = luaargs::integer(L, 4);
    s.maxOfLife = luaargs::integer(L, 5);
    s.receive.resist[Damage::STANDARD].point = luaargs::integer(L, 6);
    s.receive.resist[Damage::STANDARD].ratio = luaargs::fraction(L, 7);
    luaargs::checkType(L, 8, LUA_TTABLE);
    // The names follow the skill order. Unknown keys are ignored, and each value is read as an
    // integer from the top of the stack.
    static const char* const names[CharacterStatus::SKILL_TOTAL] = {"drain", "cureGuard", "critical"};
    lua_pushnil(L);
    while (lua_next(L, 8)) {
        // The key is checked first because lua_tostring on a number key would convert it in place
        // and confuse lua_next.
        if (lua_type(L, -2) != LUA_TSTRING) luaL_argerror(L, 8, "skill names must be strings");
        const char* key = lua_tostring(L, -2);
        for (int k = 0; k < CharacterStatus::SKILL_TOTAL; ++k)
            if (std::strcmp(key, names[k]) == 0) s.skills[k] = topValue(L, luaargs::integer);
        // Pops the value and keeps the key for lua_next.
        lua_pop(L, 1);
    }
    Lua(L).pushValue(s);
    return 1;
}

// Guard windows {head, tail, n, d, counter index, counter time, safe},
// keyed by animation index.
std::vector<NamedMachine::Item> guardTable(lua_State* L, int arg) {
    luaargs::checkType(L, arg, LUA_TTABLE);
    std::vector<NamedMachine::Item> items;
    lua_pushnil(L);
    while (lua_next(L, arg)) {
        NamedMachine::Item w;
        // Each key must be an integer within the int32 range.
        w.index = int32_t(luaargs::integerKey(L, arg, INT32_MIN, INT32_MAX));
        if (lua_type(L, -1) != LUA_TTABLE) luaL_argerror(L, arg, "guard windows must be tables");
        // t is the stack slot of this window's table, used for its raw fields.
        const int t = lua_gettop(L);
        auto field = [&](int k, auto read) {
            lua_rawgeti(L, t, k);
            const auto v = topValue(L, read);
            lua_pop(L, 1);
            return v;
        };
        w.time.head = field(1, luaargs::finiteNumber);
        w.time.tail = field(2, luaargs::finiteNumber);
        const int32_t n = field(3, luaargs::integer);
        // Read without the helper, so a zero denominator is reported at its own stack slot; the
        // numerator is not checked.
        lua_rawgeti(L, t, 4);
        const int32_t d = topValue(L, luaargs::integer);
        if (d == 0) luaL_argerror(L, lua_gettop(L), "zero denominator");
        lua_pop(L, 1);
        w.ratio = Fraction(n, d);
        w.counter.index = field(5, luaargs::integer);
        w.counter.time = field(6, luaargs::finiteNumber);
        w.time.safe = field(7, luaargs::finiteNumber);
        items.push_back(w);
        // Pops the window table and keeps its key.
        lua_pop(L, 1);
    }
    return items;
}

template <class M>
int createCharacter(lua_State* L) {
    std::string name = luaargs::string(L, 2);
    const int32_t id = luaargs::integer(L, 3);
    const int32_t knockback = luaargs::integer(L, 4);
    const int32_t ko = luaargs::integer(L, 5);
    // Argument 1 is read after arguments 2 to 5, so an error in those is reported before one in
    // the status.
    const CharacterStatus& status = Lua(L).getValue<CharacterStatus>(1);
    std::vector<NamedMachine::Item> items = guardTable(L, 6);
    Lua(L).push(std::shared_ptr<NodeAnimator>(
        std::make_shared<M>(status, std::move(name), id, knockback, ko, std::move(items))));
    return 1;
}

int createNamedCollisionMachine(lua_State* L) { return createCharacter<NamedMachine>(L); }
int createPlayerMachine(lua_State* L) { return createCharacter<PlayerMachine>(L); }

// Always one value: nil for a node without a name.
int getNameOf(lua_State* L) {
    const char* name = Lua(L).geta(1)->getName();
    if (name) {
        lua_pushstring(L, name);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

// Two values: the current life, then the maximum.
int getLifeOf(lua_State* L) {
    const CharacterStatus& s = statusArg(L, 1);
    lua_pushinteger(L, s.receive.life);
    lua_pushinteger(L, s.maxOfLife);
    return 2;
}

// No lower bound: a negative amount may take life below 0.
int addLifeOf(lua_State* L) {
    CharacterStatus& s = statusArg(L, 1);
    const int32_t amount = luaargs::integer(L, 2);
    // Capped at the maximum, then clamped to int32.
    s.receive.life = clamp32(std::min<Wide>(Wide(s.receive.life) + amount, s.maxOfLife));
    return 0;
}

int setSafeTimeOf(lua_State* L) {
    NodeAnimator& node = *Lua(L).geta(1);
    const double time = luaargs::finiteNumber(L, 2);
    // Safe time is only ever raised. A node that keeps none is left untouched.
    if (node.getSafeTimePointer()) node.setSafeTime(std::fmax(node.getSafeTime(), time));
    return 0;
}

int setArmor(lua_State* L) {
    const int32_t armor = luaargs::integer(L, 2);
    // dynamic_cast rejects every node that is neither a named nor a player machine.
    auto* m = dynamic_cast<NamedMachine*>(Lua(L).geta(1).get());
    if (!m) luaL_argerror(L, 1, "named or player machine expected");
    m->setArmor(armor);
    return 0;
}

}  // namespace

extern const luaL_Reg status[] = {
    ZARV_LUA_FUNCTION(createNamedCollisionMachine),
    ZARV_LUA_FUNCTION(createPlayerMachine),
    ZARV_LUA_FUNCTION(getNameOf),
    ZARV_LUA_FUNCTION(createCharacterStatus),
    ZARV_LUA_FUNCTION(getLifeOf),
    ZARV_LUA_FUNCTION(addLifeOf),
    ZARV_LUA_FUNCTION(setSafeTimeOf),
    ZARV_LUA_FUNCTION(setArmor),
    {nullptr, nullptr},
};

}  // namespace libmachine
