// Character status and damage: the damage formulas, local hits (effects,
// replies, knock-back, knock-out, armor, guard windows, critical hits),
// the player's safe time and drain, remote hits, and the Lua functions.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "lua/host/arena.hpp"
#include "lua/machine/status.hpp"
#include "sfmt/random.hpp"
#include "zarv/attack.hpp"
#include "zarv/mail/mail.hpp"

namespace {

using libmachine::NamedMachine;
using luahost::Arena;
using luahost::Fighter;
using luahost::Host;
using luahost::Recorder;
using Event = Animator::Event;

// Lua source for a table with no skills, the default last argument of status().
const std::string kEmptySkills = "{}";

// "machine.createCharacterStatus(...)" with resist ratio 1/1.
std::string status(int attackPoint, int n, int d, int life, int maxOfLife, int resistPoint,
                   const std::string& skills = kEmptySkills) {
    // Builds a createCharacterStatus call as Lua text. Its second argument is always 0; the
    // refusal table shows that 1 is rejected as argument #2.
    return "machine.createCharacterStatus(" + std::to_string(attackPoint) + ", 0, commands.createFraction(" +
           std::to_string(n) + ", " + std::to_string(d) + "), " + std::to_string(life) + ", " +
           std::to_string(maxOfLife) + ", " + std::to_string(resistPoint) + ", commands.createFraction(1, 1), " +
           skills + ")";
}

// An attack command dealing the owner's attack with this pause, knock-back
// speed and ratio.
std::string attack(double pause, double velocity, int n = 1, int d = 1, const std::string& pool = "hitEffect") {
    // std::to_string(double) prints six decimals, for example "2.000000", which Lua reads as a
    // number. pool names a Lua global that the arena defines, "hitEffect" by default.
    return "commands.setAttackParameter(commands.createAttackResult(" + pool + ", " + std::to_string(pause) +
           ", 0, " + std::to_string(velocity) + ", commands.createFraction(" + std::to_string(n) + ", " +
           std::to_string(d) + ")))";
}

// The time is printed in tenths to keep floating noise out of string comparisons. For example,
// time -2.0, index 5 and event 2 print as "-20/10 5 2".
std::string item(const Timer::Item& i) {
    return std::to_string(int(std::lround(i.time * 10))) + "/10 " + std::to_string(i.index) + " " +
           std::to_string(i.event);
}

// A player "hero" at the origin with a weapon "sword", and an enemy "foe"
// (a named machine unless `foeMaker` says otherwise) at (2, 0); the scene
// has entered.
struct Duel {
    Arena arena;
    Fighter hero, foe, sword;

    // The order matters: both fighters exist before the sword is attached to the hero, and the
    // scene enters last. pools false builds the arena with no effect pools.
    Duel(const std::string& heroStatus, const std::string& foeStatus, const std::string& swordCommand,
         const std::string& foeGuards = "{}", bool pools = true,
         const std::string& foeMaker = "createNamedCollisionMachine")
        : arena(pools) {
        hero = arena.fighter("createPlayerMachine", "player", "hero", 1, 0, 0, heroStatus);
        foe = arena.fighter(foeMaker, "enemy", "foe", 2, 2, 0, foeStatus, foeGuards);
        sword = arena.weapon("sword", "hero", swordCommand);
        arena.enter();
    }

    // A RECEIVE of the foe from the sword at (1.7, 0, 0.9).
    void strike(NodeAnimator& receiver) {
        // The event holds only a pointer to the point, and the static keeps it valid. Effects log
        // its first coordinate 1.7.
        static const Vector3d point(1.7, 0.0, 0.9);
        Event e(Event::RECEIVE);
        e.collision.point = &point;
        e.collision.attacker = sword.node.get();
        e.collision.receiver = &receiver;
        receiver.execute(e);
    }
    void strike() { strike(*foe.node); }
    // A reference dynamic_cast throws std::bad_cast if the fighter was built with a different
    // maker.
    NamedMachine& named(const Fighter& f) { return dynamic_cast<NamedMachine&>(*f.node); }
    // Assumes the node has a character status, which every Duel fighter gets.
    int life(const Fighter& f) { return f.node->getCharacterStatus()->receive.life; }
};

// ---- formulas -------------------------------------------------------------

TEST(Damage, FormulaIsComputedWideAndClamped) {
    const struct {
        int point, n, d;
        int resistPoint, rn, rd;
        int gn, gd;
        int expected;
    } rows[] = {
        {10, 3, 2, 3, 1, 1, 1, 1, 11},  // ceil(7 * 3 / 2)
        {10, 3, 2, 12, 1, 1, 1, 1, 0},  // nothing beyond the resist point
        {10, 3, 2, 3, 0, 1, 1, 1, 0},   // resist ratio 0
        {10, 1, 0, 3, 1, 1, 1, 1, 0},   // denominator 0
        {10, 1, 1, 3, 1, 1, 1, 2, 4},   // guard factor 1/2: ceil(3.5)
        {10, 3, 2, 3, 1, 1, 0, 1, 0},   // guard 0
        {10, -1, 2, 3, 1, 1, 1, 1, -3}, // negative ratio, reduced first
        {INT_MAX, INT_MAX, 1, INT_MIN, 1, 1, 1, 1, INT_MAX},
        {INT_MAX, INT_MAX, 1, INT_MIN, INT_MAX, 1, INT_MAX, 1, INT_MAX},
        {INT_MAX, -INT_MAX, 1, INT_MIN, INT_MAX, 1, INT_MAX, 1, INT_MIN},
        {INT_MIN, 1, 1, INT_MAX, 1, 1, 1, 1, 0},
        {INT_MAX, 1, INT_MAX, 0, 1, INT_MAX, 1, INT_MAX, 1},  // tiny ratio rounds up
    };
    // Each row builds a fresh AttackResult and Resist. A failing row prints its inputs.
    for (const auto& r : rows) {
        AttackResult a;
        a.damage.point = r.point;
        a.damage.ratio = Fraction(r.n, r.d);
        Resist resist;
        resist.point = r.resistPoint;
        resist.ratio = Fraction(r.rn, r.rd);
        EXPECT_EQ(libmachine::calcDamage(a, resist, Fraction(r.gn, r.gd)), r.expected)
            << r.point << " " << r.n << "/" << r.d << " vs " << r.resistPoint << " " << r.rn << "/" << r.rd
            << " guard " << r.gn << "/" << r.gd;
    }
}

// The third argument is the critical skill, k = 2 here. At lap 0 the result is 10 * 3/2 * 2 = 30,
// whatever the resist. At lap 1 it starts from the ordinary 11, and the resist counts again.
// Overflow clamps to INT_MAX, and a zero denominator gives 0 at any lap.
TEST(Damage, CriticalFormulaIgnoresResistAtLapZeroAndAddsSevenKFromLapOne) {
    AttackResult a;
    a.damage.point = 10;
    a.damage.ratio = Fraction(3, 2);
    Resist resist;
    resist.point = 3;
    EXPECT_EQ(libmachine::criticalDamage(a, resist, 2, 0), 30);
    resist.point = 1000;
    EXPECT_EQ(libmachine::criticalDamage(a, resist, 2, 0), 30) << "whatever the resist";
    resist.point = 3;
    EXPECT_EQ(libmachine::criticalDamage(a, resist, 2, 1), 11 + 21);
    EXPECT_EQ(libmachine::criticalDamage(a, resist, INT_MAX, 1), INT_MAX);
    a.damage.point = INT_MAX;
    a.damage.ratio = Fraction(INT_MAX, 1);
    EXPECT_EQ(libmachine::criticalDamage(a, resist, 2, 0), INT_MAX);
    a.damage.ratio = Fraction(1, 0);
    EXPECT_EQ(libmachine::criticalDamage(a, resist, 2, 0), 0);
    EXPECT_EQ(libmachine::criticalDamage(a, resist, 2, 3), 0);
}

// ---- local hits -----------------------------------------------------------

TEST(Damage, OrdinaryHitPlacesEffectsRepliesAndKnocksBack) {
    // The hero deals 10 * 3/2 against resist 3, which is 11, so the foe drops from 50 to 39. Every
    // reply carries the damage and the attack's pause of 2. Knock-back pushes the foe along +x,
    // away from the hero at the origin.
    Duel d(status(10, 3, 2, 50, 100, 0), status(1, 1, 1, 50, 50, 3), attack(2, 4));
    d.arena.takeEffects();
    d.strike();
    EXPECT_EQ(d.life(d.foe), 39);
    EXPECT_EQ(d.arena.takeEffects(), "hit 1.7 0 0; damage 11 1.7 0 0");
    EXPECT_EQ(d.hero.hits->take(), "ATTACK 11 2") << "the attacking character first";
    EXPECT_EQ(d.sword.hits->take(), "ATTACK 11 2");
    EXPECT_EQ(d.foe.hits->take(), "RECEIVE 11 2");
    // Both sides of the hit stop for the pause.
    EXPECT_EQ(d.foe.node->getPause(), 2.0);
    EXPECT_EQ(d.hero.node->getPause(), 2.0);
    EXPECT_NEAR(d.foe.node->getVelocity().x, 4.0, 1e-9);
    // Armor 0 (its max too): every damaging hit knocks back and turns the
    // character towards the attacker.
    EXPECT_EQ(item(d.foe.node->getTimer().next), "-20/10 5 2");
    EXPECT_NEAR(d.foe.facing->angle(), M_PI, 1e-9);
    EXPECT_EQ(d.named(d.foe).getArmor().current, -11);
}

// 11 damage against 5 life leaves 0, not -6. A knock-out shows as the "ko" effect, pause 15 in the
// replies, timer index 6, and the mask becoming GROUP_TERRAIN.
TEST(Damage, BlowBeyondLifeKnocksOutWithPauseFifteen) {
    Duel d(status(10, 3, 2, 50, 100, 0), status(1, 1, 1, 5, 50, 3), attack(2, 4));
    d.arena.takeEffects();
    d.strike();
    EXPECT_EQ(d.life(d.foe), 0);
    EXPECT_EQ(d.arena.takeEffects(), "ko 1.7 0 0; damage 11 1.7 0 0");
    EXPECT_EQ(d.hero.hits->take(), "ATTACK 11 15");
    EXPECT_EQ(d.foe.hits->take(), "RECEIVE 11 15");
    EXPECT_EQ(item(d.foe.node->getTimer().next), "-20/10 6 2");
    EXPECT_EQ(d.foe.node->getMask(), Animator::GROUP_TERRAIN);
    // The update lets the pause end before the second strike. At life 0 the foe still replies with
    // the knock-out pause.
    d.arena.update();
    d.strike();  // again at life 0
    EXPECT_EQ(d.life(d.foe), 0);
    EXPECT_EQ(d.foe.hits->take(), "RECEIVE 11 15");
}

// Both makers share the boundary. Life 11 minus 11 knocks out and leaves 0. Life 12 keeps 1 and
// takes the knock-back animation, index 5.
TEST(Damage, ABlowOfExactlyTheLifeLeftKnocksOutAndOneLessDoesNot) {
    // The blow deals 11; the foe has 11 or 12 life left.
    const struct {
        const char* maker;
        int life;
        bool out;
    } rows[] = {
        {"createNamedCollisionMachine", 11, true},
        {"createNamedCollisionMachine", 12, false},
        {"createPlayerMachine", 11, true},
        {"createPlayerMachine", 12, false},
    };
    for (const auto& r : rows) {
        Duel d(status(10, 3, 2, 50, 100, 0), status(1, 1, 1, r.life, 50, 3), attack(2, 4), "{}", true, r.maker);
        d.arena.takeEffects();
        d.strike();
        const std::string what = std::string(r.maker) + " with life " + std::to_string(r.life);
        EXPECT_EQ(d.life(d.foe), r.out ? 0 : 1) << what;
        EXPECT_EQ(d.arena.takeEffects(), r.out ? "ko 1.7 0 0; damage 11 1.7 0 0" : "hit 1.7 0 0; damage 11 1.7 0 0")
            << what;
        EXPECT_EQ(d.foe.hits->take(), r.out ? "RECEIVE 11 15" : "RECEIVE 11 2") << what;
        EXPECT_EQ(d.foe.node->getTimer().next.index, r.out ? 6 : 5) << what << ": knock-out, else knock-back";
        EXPECT_EQ(d.foe.node->getMask() == Animator::GROUP_TERRAIN, r.out) << what;
    }
}

// Damage is 7 - 3 = 4 a hit, so armor goes 10, 6, 2, then -2. Below zero it breaks and is refilled
// by its maximum of 10, giving 8. Only then do the knock-back animation and the turn towards the
// attacker happen. The velocity of 4 applies on every hit.
TEST(Damage, ArmorBreaksOnTheThirdHitOfFourAndTurnsTowardTheAttacker) {
    Duel d(status(7, 1, 1, 50, 100, 0), status(1, 1, 1, 100, 100, 3), attack(0, 4));
    d.arena.ok("machine.setArmor(foe, 10)");
    const double towards = M_PI;  // the hit runs along +x
    for (int i = 1; i <= 3; ++i) {
        // The facing is reset to 0.25 and the clock to animation 0 before each strike, so a turn
        // or a new animation can be seen.
        d.foe.facing->angle = Angle(0.25);
        d.arena.setClock(*d.foe.node, 0, 0.0);
        d.strike();
        EXPECT_NEAR(d.foe.node->getVelocity().x, 4.0, 1e-9) << i;
        const NamedMachine::Armor& armor = d.named(d.foe).getArmor();
        if (i < 3) {
            EXPECT_EQ(armor.current, 10 - 4 * i);
            EXPECT_EQ(d.foe.node->getTimer().next.event, Timer::NONE) << i;
            EXPECT_DOUBLE_EQ(d.foe.facing->angle(), 0.25) << i;
        } else {
            EXPECT_EQ(armor.current, 8) << "-2, refilled by 10";
            EXPECT_EQ(item(d.foe.node->getTimer().next), "-20/10 5 2");
            EXPECT_NEAR(d.foe.facing->angle(), towards, 1e-9);
        }
    }
}

// A guarded hit deals 0 and leaves life at 50. The attacker still gets the attack's pause, and the
// counter animation 3 is queued at time 1.5.
TEST(Damage, GuardWindowBlocksHealsAndStartsTheCounter) {
    // Animation 0, times [0, 10): ratio 0/1, counter animation 3 at 1.5.
    Duel d(status(10, 3, 2, 50, 100, 0), status(1, 1, 1, 50, 50, 3), attack(2, 4),
           "{[0] = {0, 10, 0, 1, 3, 1.5, -1}}");
    d.arena.takeEffects();
    d.strike();
    EXPECT_EQ(d.life(d.foe), 50);
    EXPECT_EQ(d.arena.takeEffects(), "guard 1.7 0 0; damage 0 1.7 0 0");
    EXPECT_EQ(d.hero.hits->take(), "ATTACK 0 2") << "the attack's pause";
    EXPECT_EQ(d.foe.node->getVelocity().x, 0.0) << "no knock-back";
    EXPECT_EQ(item(d.foe.node->getTimer().next), "15/10 3 2");

    // Past the window's tail the hit is ordinary.
    d.arena.setClock(*d.foe.node, 0, 10.0);
    d.strike();
    EXPECT_EQ(d.life(d.foe), 39);

    // Cure guard 2 heals ceil(11 * 2 / 6) = 4 before the guarded damage
    // (a half: ceil(5.25) = 6) is taken; no counter animation and, caught
    // by a window, no armor knock-back animation.
    Duel cure(status(10, 3, 2, 50, 100, 0), status(1, 1, 1, 90, 100, 3, "{cureGuard = 2}"), attack(2, 4),
              "{[0] = {0, 10, 1, 2, -1, 0, -1}}");
    cure.strike();
    EXPECT_EQ(cure.life(cure.foe), 90 + 4 - 6);
    EXPECT_EQ(cure.foe.node->getTimer().next.event, Timer::NONE);
    // 99 + 4 would pass the maximum of 100, so life stops at 100 before the 6 is taken.
    Duel capped(status(10, 3, 2, 50, 100, 0), status(1, 1, 1, 99, 100, 3, "{cureGuard = 2}"), attack(2, 4),
                "{[0] = {0, 10, 0, 1, -1, 0, -1}}");
    capped.strike();
    EXPECT_EQ(capped.life(capped.foe), 100) << "the heal stops at the maximum";
}

// The window keys expected here round halves to the even neighbour: 1.5 and 2.5 both catch
// animation 2, and -0.5 catches animation 0.
TEST(Damage, GuardWindowKeysRoundLikeEveryInteger) {
    const struct {
        const char* key;
        int caught, ordinary;  // animation indices
    } rows[] = {{"1.5", 2, 1}, {"2.5", 2, 3}, {"-0.5", 0, 1}};
    for (const auto& r : rows) {
        Duel d(status(10, 3, 2, 50, 100, 0), status(1, 1, 1, 50, 50, 3), attack(2, 4),
               std::string("{[") + r.key + "] = {0, 10, 0, 1, -1, 0, -1}}");
        // A caught hit leaves life at 50, and the ordinary strike after it takes 11, giving 39.
        d.arena.setClock(*d.foe.node, r.caught, 0.0);
        d.strike();
        EXPECT_EQ(d.life(d.foe), 50) << r.key << " guards animation " << r.caught;
        d.arena.setClock(*d.foe.node, r.ordinary, 0.0);
        d.strike();
        EXPECT_EQ(d.life(d.foe), 39) << r.key << " leaves animation " << r.ordinary;
    }
}

TEST(Damage, CriticalHitsAtTheSeededRate) {
    Random::instance();  // made first: constructing it reseeds from the clock
    Random::seed(20240601);
    // The foe's life of 1e9 keeps it standing through every hit. attack(0, 0) makes each reply end
    // in pause 0.
    Duel d(status(10, 3, 2, 50, 100, 0, "{critical = 2}"), status(1, 1, 1, 1000000000, 1000000000, 3), attack(0, 0));
    int critical = 0;
    const int hits = 1200;
    for (int i = 0; i < hits; ++i) {
        d.strike();
        const std::string reply = d.hero.hits->take();
        if (reply == "ATTACK 30 0") {
            ++critical;
        } else {
            EXPECT_EQ(reply, "ATTACK 11 0");
        }
        if (i % 100 == 99) d.arena.update();  // the marks leave
    }
    // The bounds assume a rate of k/12: 1200 * 2 / 12 = 200 expected. 30% either way allows
    // anything from 140 to 260, exclusive.
    EXPECT_GT(critical, hits * 2 / 12 * 7 / 10);
    EXPECT_LT(critical, hits * 2 / 12 * 13 / 10);
    d.arena.takeEffects();

    // From lap 1 on: normal damage plus 7k.
    d.arena.ok("action.setLaps(scene, 1)");
    bool seen = false;
    for (int i = 0; i < 60 && !seen; ++i) {
        d.strike();
        const std::string reply = d.hero.hits->take();
        seen = reply == "ATTACK 32 0";
        const std::string effects = d.arena.takeEffects();
        if (seen) {
            EXPECT_EQ(effects, "critical 1.7 0 0; damage 32 1.7 0 0");
        } else {
            EXPECT_EQ(reply, "ATTACK 11 0");
        }
    }
    EXPECT_TRUE(seen);
}

TEST(Damage, LargestCriticalSkillNeitherOverflowsNorDrawsOutOfRange) {
    Random::instance();
    Random::seed(7);
    // With k = INT_MAX at lap 1, the added bonus would overflow 32 bits. A critical hit must clamp
    // to INT_MAX, and the blow then passes the foe's life.
    Duel d(status(10, 3, 2, 50, 100, 0, "{critical = 2147483647}"), status(1, 1, 1, 1000000000, 1000000000, 3),
           attack(0, 0));
    d.arena.ok("action.setLaps(scene, 1)");
    int critical = 0;
    for (int i = 0; i < 40; ++i) {
        // Life is restored before each strike, so every blow starts from the same 1e9.
        d.named(d.foe).getStatus().receive.life = 1000000000;
        d.strike();
        const std::string reply = d.hero.hits->take();
        if (reply == "ATTACK 2147483647 15") {  // beyond any life: a knock-out
            ++critical;
        } else {
            EXPECT_EQ(reply, "ATTACK 11 0");
        }
    }
    EXPECT_GT(critical, 5) << "about half of the draws fall below k";
}

// The claw deals the foe's attack 4 against the hero's resist 0. The first hit sets the safe time
// to 60.
TEST(Damage, PlayerSafeTimeBlinksAndTheFrameworkSkipsItsHits) {
    auto mesh = std::make_shared<Recorder>();
    mesh->answer(Animator::MESH);
    Arena arena;
    arena.set("mesh", std::shared_ptr<Command>(mesh));
    Fighter hero = arena.fighter("createPlayerMachine", "player", "hero", 1, 2, 0, status(1, 1, 1, 100, 100, 0), "{}",
                                 "{mesh}");
    arena.fighter("createNamedCollisionMachine", "enemy", "foe", 2, 0, 0, status(4, 1, 1, 50, 50, 0));
    Fighter claw = arena.weapon("claw", "foe", attack(0, 0));
    arena.enter();
    // One collision of the hero at (1.7, 0, 0.9), used for every claw hit that follows.
    const std::vector<VxCollisionResult> touch = {VxCollisionResult(hero.node.get(), Vector3d(1.7, 0, 0.9))};
    const double* safe = hero.node->getSafeTimePointer();
    ASSERT_NE(safe, nullptr);

    commands::onAttackCollisions(claw.node.get(), touch);
    EXPECT_EQ(hero.hits->take(), "RECEIVE 4 0");
    EXPECT_EQ(*safe, 60.0);
    mesh->take();
    std::string colors;
    for (int i = 0; i < 8; ++i) {
        arena.update();
        for (const std::string& e : mesh->log)
            if (e.rfind("color ", 0) == 0) colors += e.substr(6, e.find(' ', 6) - 6) + " ";  // "on"/"off"
        colors += "| ";
        mesh->log.clear();
    }
    // Each update: the blink (safe 59, 58, ...), then the hit flash while it runs.
    EXPECT_EQ(colors, "off on | off on | on on | on off | off | off | on | on | ");

    // Hits in safe time are skipped, and the receiver is recorded as hit.
    claw.node->hasAttacked(nullptr);
    commands::onAttackCollisions(claw.node.get(), touch);
    EXPECT_EQ(hero.hits->take(), "");
    // 52 updates of 1 take the 52 left after the eight earlier updates down to 0.
    arena.update(1.0, 52);
    EXPECT_EQ(*safe, 0.0);
    commands::onAttackCollisions(claw.node.get(), touch);
    EXPECT_EQ(hero.hits->take(), "") << "recorded during the safe time";
    claw.node->hasAttacked(nullptr);
    commands::onAttackCollisions(claw.node.get(), touch);
    EXPECT_EQ(hero.hits->take(), "RECEIVE 4 0");

    // The safe time counts down only outside hit-stop, and ENTER clears it.
    arena.ok("machine.setSafeTimeOf(hero, 0)");
    EXPECT_EQ(*safe, 60.0) << "setSafeTimeOf never shortens it";
    // A RECEIVE with no attacker only starts a pause of 2. The safe time of 3 set after it stays 3
    // for two updates, then drops to 2.
    hero.node->setSafeTime(0.0);
    Event stop(Event::RECEIVE);  // no attacker: only the hit-stop
    stop.collision.pause = 2.0;
    hero.node->execute(stop);
    hero.node->setSafeTime(3.0);
    arena.update(1.0, 2);
    EXPECT_EQ(*safe, 3.0);
    arena.update();
    EXPECT_EQ(*safe, 2.0);
    hero.node->execute(Event(Event::ENTER));
    EXPECT_EQ(*safe, 0.0);
}

// The guard window's last entry, 20, is the safe time a guarded hit gives the player. Ratio 1/1
// means the window still lets the damage through.
TEST(Damage, GuardWindowSetsThePlayersSafeTime) {
    Arena arena;
    Fighter hero = arena.fighter("createPlayerMachine", "player", "hero", 1, 2, 0, status(1, 1, 1, 100, 100, 0),
                                 "{[0] = {0, 10, 1, 1, -1, 0, 20}}");
    arena.fighter("createNamedCollisionMachine", "enemy", "foe", 2, 0, 0, status(4, 1, 1, 50, 50, 0));
    Fighter claw = arena.weapon("claw", "foe", attack(0, 0));
    arena.enter();
    commands::onAttackCollisions(claw.node.get(), {VxCollisionResult(hero.node.get(), Vector3d(1.7, 0, 0.9))});
    EXPECT_EQ(*hero.node->getSafeTimePointer(), 20.0);
}

TEST(Damage, DrainHealsAShareAndCarriesTheFraction) {
    // Hero: drain 2, maximum 100; foe maximum 50; 12 damage gives 4 life,
    // 5 damage gives 1 and carries 0.666..., the next 5 gives 2.
    Duel d(status(12, 1, 1, 50, 100, 0, "{drain = 2}"), status(1, 1, 1, 1000, 50, 0), attack(0, 0));
    // The hero deals 12, and the heal raises its life from 50 to 54.
    d.strike();
    EXPECT_EQ(d.life(d.hero), 54);
    d.arena.weapon("dagger", "hero", attack(0, 0, 5, 12));  // ceil(12 * 5 / 12) = 5
    auto& player = dynamic_cast<libmachine::PlayerMachine&>(*d.hero.node);
    const auto dagger = d.arena.node("dagger");
    const Vector3d point(1.7, 0, 0.9);
    Event e(Event::RECEIVE);
    e.collision.point = &point;
    e.collision.attacker = dagger.get();
    e.collision.receiver = d.foe.node.get();
    d.foe.node->execute(e);
    EXPECT_EQ(d.life(d.hero), 55);
    // The fraction left over from the 5-damage blow is kept for the next heal.
    EXPECT_NEAR(player.getDrainPoint(), 2.0 / 3.0, 1e-12);
    d.foe.node->execute(e);
    EXPECT_EQ(d.life(d.hero), 57);

    // A receiver whose maximum is not above 0 gives nothing.
    Fighter empty = d.arena.fighter("createNamedCollisionMachine", "enemy", "empty", 3, 4, 0, status(1, 1, 1, 1000, 0, 0));
    d.strike(*empty.node);
    EXPECT_EQ(d.life(d.hero), 57);
}

// ---- remote hits ----------------------------------------------------------

TEST(Damage, RemoteHitAppliesWithoutTestsOrReplies) {
    // The mail sets damage 7, knock-back speed 3 and pause 4 directly. The guard window is
    // ignored, and 7 against life 5 knocks out.
    Duel d(status(10, 3, 2, 50, 100, 0), status(1, 1, 1, 5, 50, 3, "{cureGuard = 4}"), attack(2, 4),
           "{[0] = {0, 10, 0, 1, 3, 1.5, -1}}");
    d.arena.takeEffects();
    AttackMailContent hit{7, Vector3(2.0f, 0.5f, 1.0f), 0.0f, 3.0f, 4.0f};
    Event e(Event::REMOTE_RECEIVE);
    e.remoteReceive = &hit;
    EXPECT_EQ(d.foe.node->execute(e), Animator::CONTINUE);
    EXPECT_EQ(d.life(d.foe), 0) << "no guard window";
    EXPECT_EQ(d.arena.takeEffects(), "remote 2 0.5 0; damage 7 2 0.5 0");
    EXPECT_EQ(d.hero.hits->take() + d.sword.hits->take() + d.foe.hits->take(), "") << "nothing runs or replies";
    EXPECT_EQ(item(d.foe.node->getTimer().next), "-20/10 6 2");
    EXPECT_EQ(d.foe.node->getMask(), Animator::GROUP_TERRAIN);
    EXPECT_NEAR(d.foe.node->getVelocity().x, 3.0, 1e-6);
    EXPECT_EQ(d.foe.node->getPause(), 4.0);

    // The largest damage on an armor near the bottom.
    auto& foe = d.named(d.foe);
    foe.getStatus().receive.life = 5;
    foe.setArmor(INT_MIN + 3);
    hit.damage = INT_MAX;
    d.foe.node->execute(e);
    EXPECT_EQ(d.life(d.foe), 0);
    EXPECT_EQ(foe.getArmor().current, INT_MIN);
    foe.getStatus().receive.life = 5;
    foe.setArmor(10);
    hit.damage = INT_MIN;  // heals, as far as 32 bits go
    d.foe.node->execute(e);
    EXPECT_EQ(d.life(d.foe), INT_MAX);
    EXPECT_EQ(foe.getArmor().current, INT_MAX);
}

// Online, a hit on a mirror that has not seen the fall yet is mailed to
// a character already down: its knock-out (and what the knock-out slot
// runs) must not start again, and nothing else of the hit happens.
TEST(Damage, RemoteHitOnACharacterAlreadyDownChangesNothing) {
    // Slot 6, the knock-out index, runs a callback that counts downs. The first remote hit knocks
    // out, and ten updates let the slot run once.
    Arena arena;
    arena.ok("downs = 0\n"
             "slots = commands.createAnimationCommandTable(8)\n"
             "commands.setCommandToAnimationTable(slots, 6,\n"
             "    commands.createLuaCallbackCommand(function() downs = downs + 1 end))\n");
    Fighter foe = arena.fighter("createNamedCollisionMachine", "enemy", "foe", 2, 2, 0, status(1, 1, 1, 5, 50, 0),
                                "{}", "{slots}");
    arena.enter();
    AttackMailContent hit{7, Vector3(2.0f, 0.5f, 1.0f), 0.0f, 3.0f, 4.0f};
    Event e(Event::REMOTE_RECEIVE);
    e.remoteReceive = &hit;
    foe.node->execute(e);
    arena.update(1.0, 10);
    ASSERT_EQ(arena.number("downs"), 1.0) << "the first knock-out runs its slot";
    ASSERT_EQ(foe.node->getPause(), 0.0);
    arena.takeEffects();

    // Life at or below 0 counts as down, and every row must leave it untouched: a positive, zero
    // or negative (healing) damage. The timer stays on animation 7 at time 3, with event 0. There
    // are no effects, the armor stays 10, and there is no velocity, pause or second run of the
    // slot.
    const struct {
        int life, damage;
    } rows[] = {{0, 7}, {0, 0}, {-3, 7}, {0, -20}};
    for (const auto& r : rows) {
        auto& down = dynamic_cast<NamedMachine&>(*foe.node);
        down.getStatus().receive.life = r.life;
        down.setArmor(10);
        Arena::setClock(*foe.node, 7, 3.0);  // lying still after the fall
        foe.node->setVelocity(Vector3d());
        hit.damage = r.damage;
        foe.node->execute(e);
        EXPECT_EQ(item(foe.node->getTimer().next), "30/10 7 0") << r.life << " hit by " << r.damage;
        EXPECT_EQ(arena.takeEffects(), "") << r.life << " hit by " << r.damage;
        EXPECT_EQ(down.getStatus().receive.life, r.life);
        EXPECT_EQ(down.getArmor().current, 10);
        EXPECT_EQ(foe.node->getVelocity().x, 0.0);
        EXPECT_EQ(foe.node->getPause(), 0.0);
        arena.update(1.0, 10);
        EXPECT_EQ(arena.number("downs"), 1.0) << r.life << " hit by " << r.damage;
    }
}

// ---- missing pieces -------------------------------------------------------

// Makes nothing.
struct Barren : AnimatorFactory {
    // create always returns nullptr, so a pool of this kind never gives an effect.
    std::shared_ptr<NodeAnimator> create() override { return nullptr; }
};

// The arena has no effect pools, and the sword's pool makes nothing. The damage of 11, the reply,
// and the remote damage of 7 (39 down to 32) still happen, but no effect is placed.
TEST(Damage, MissingEffectSlotsAndEmptyPoolsSkipOnlyThePlacement) {
    Arena arena(false);  // no effect pools at all
    arena.set("barren", std::shared_ptr<AnimatorFactory>(std::make_shared<Barren>()));
    arena.fighter("createPlayerMachine", "player", "hero", 1, 0, 0, status(10, 3, 2, 50, 100, 0));
    Fighter foe = arena.fighter("createNamedCollisionMachine", "enemy", "foe", 2, 2, 0, status(1, 1, 1, 50, 50, 3));
    Fighter sword = arena.weapon("sword", "hero", attack(2, 4, 1, 1, "barren"));
    arena.enter();
    const Vector3d point(1.7, 0, 0.9);
    Event e(Event::RECEIVE);
    e.collision.point = &point;
    e.collision.attacker = sword.node.get();
    e.collision.receiver = foe.node.get();
    foe.node->execute(e);
    EXPECT_EQ(foe.node->getCharacterStatus()->receive.life, 39);
    EXPECT_EQ(sword.hits->take(), "ATTACK 11 2");
    EXPECT_EQ(arena.takeEffects(), "");
    AttackMailContent hit{7, Vector3(2.0f, 0.5f, 1.0f), 0.0f, 3.0f, 4.0f};
    Event remote(Event::REMOTE_RECEIVE);
    remote.remoteReceive = &hit;
    foe.node->execute(remote);
    EXPECT_EQ(foe.node->getCharacterStatus()->receive.life, 32);
    EXPECT_EQ(arena.takeEffects(), "");
}

// `loose` has no parent, and its attack ratio is 3/1. The record as built gives damage 0, and the
// reply goes only to loose's own list, with pause 1.
TEST(Damage, ParentlessAttackerAloneGetsTheReply) {
    Arena arena;
    Fighter foe = arena.fighter("createNamedCollisionMachine", "enemy", "foe", 2, 2, 0, status(1, 1, 1, 50, 50, 0));
    arena.enter();
    auto hits = std::make_shared<luahost::HitRecorder>();
    arena.set("hits", std::shared_ptr<Command>(hits));
    arena.ok("loose = machine.createCollisionMachine()\n"
             "local list = commands.createCommandList()\n"
             "commands.addToCommandList(list, " + attack(1, 0, 3, 1) + ")\n"
             "commands.addToCommandList(list, hits)\n"
             "machine.setCommandToMachine(loose, list)\n");
    const auto loose = arena.node("loose");
    const Vector3d point(1.7, 0, 0.9);
    Event e(Event::RECEIVE);
    e.collision.point = &point;
    e.collision.attacker = loose.get();
    e.collision.receiver = foe.node.get();
    foe.node->execute(e);
    EXPECT_EQ(hits->take(), "ATTACK 0 1") << "the record as built: point 0";
    EXPECT_EQ(foe.hits->take(), "RECEIVE 0 1");
}

// ---- Lua functions --------------------------------------------------------

TEST(Status, LuaFunctionsReadWriteAndRefuse) {
    Arena arena;
    Fighter hero = arena.fighter("createPlayerMachine", "player", "hero", 1, 0, 0,
                                 "machine.createCharacterStatus(10, 0, commands.createFraction(3, 2), 40, 100, 3, "
                                 "commands.createFraction(1, 2), {drain = 1, cureGuard = 2, critical = 3, other = 'x'})");
    arena.fighter("createNamedCollisionMachine", "enemy", "foe", 2, 2, 0, status(1, 1, 1, 50, 50, 0));
    const CharacterStatus& s = *hero.node->getCharacterStatus();
    EXPECT_EQ(s.attack.point, 10);
    EXPECT_EQ(s.attack.ratio.n, 3);
    EXPECT_EQ(s.receive.resist[0].point, 3);
    EXPECT_EQ(s.receive.resist[0].ratio.d, 2);
    EXPECT_EQ(s.skills[CharacterStatus::SKILL_DRAIN], 1);
    EXPECT_EQ(s.skills[CharacterStatus::SKILL_CURE_GUARD], 2);
    EXPECT_EQ(s.skills[CharacterStatus::SKILL_CRITICAL], 3);
    arena.ok("local life, max = machine.getLifeOf(hero)\n"
             "assert(life == 40 and max == 100)\n"
             "assert(machine.getNameOf(hero) == 'hero')\n"
             "assert(select('#', machine.getNameOf(scene)) == 1 and machine.getNameOf(scene) == nil)\n"
             "machine.addLifeOf(hero, 1000)\n"
             "assert(select(1, machine.getLifeOf(hero)) == 100)\n"
             "machine.addLifeOf(hero, -250)\n"
             "assert(select(1, machine.getLifeOf(hero)) == -150, 'no lower bound')\n"
             "machine.setSafeTimeOf(hero, 30)\n"
             "machine.setSafeTimeOf(hero, 10)\n"
             "machine.setSafeTimeOf(foe, 10)\n"
             "machine.setArmor(foe, 7)\n"
             "machine.setArmor(hero, 3)\n");
    EXPECT_EQ(*hero.node->getSafeTimePointer(), 30.0);
    EXPECT_EQ(dynamic_cast<NamedMachine&>(*arena.node("foe")).getArmor().max, 7);
    EXPECT_EQ(dynamic_cast<NamedMachine&>(*hero.node).getArmor().current, 3);

    const struct {
        const char* call;
        const char* message;
    } refused[] = {
        {"machine.createCharacterStatus(1, 1, f, 1, 1, 1, f, {})", "bad argument #2 to 'createCharacterStatus'"},
        {"machine.createCharacterStatus(1, 0, f, 1, 1, 1, f, {[1] = 2})", "bad argument #8"},
        {"machine.createCharacterStatus(1, 0, f, 1, 1, 1, f, {drain = 'x'})", "bad argument"},
        {"machine.createCharacterStatus(1, 0, f, 1, 1, 1, f)", "bad argument #8"},
        {"machine.createNamedCollisionMachine(st, 'a', 1, 2, 3, {[2^31 - 0.5] = {0, 1, 1, 1, -1, 0, -1}})",
         "bad argument #6"},
        {"machine.createNamedCollisionMachine(st, 'a', 1, 2, 3, {[-math.huge] = {0, 1, 1, 1, -1, 0, -1}})",
         "bad argument #6"},
        {"machine.createNamedCollisionMachine(st, 'a', 1, 2, 3, {x = {0, 1, 1, 1, -1, 0, -1}})", "bad argument #6"},
        {"machine.createNamedCollisionMachine(st, 'a', 1, 2, 3, {[1] = 5})", "bad argument #6"},
        {"machine.createNamedCollisionMachine(st, 'a', 1, 2, 3, {[1] = {0, 1, 1, 0, -1, 0, -1}})", "zero denominator"},
        {"machine.createNamedCollisionMachine(st, 'a', 1, 2, 3, {[1] = {0, math.huge, 1, 1, -1, 0, -1}})",
         "finite number expected"},
        {"machine.createNamedCollisionMachine(st, 'a', 1, 2, 3, {[1] = {0, 1, 1, 1, -1, 0}})", "number expected"},
        {"machine.createNamedCollisionMachine(st, 'a', 1, 2, 3, 7)", "bad argument #6"},
        {"machine.createPlayerMachine(1, {}, 1, 2, 3, {})", "bad argument #2"},  // the name is read first
        {"machine.getLifeOf(scene)", "bad argument #1 to 'getLifeOf'"},
        {"machine.addLifeOf(scene, 1)", "bad argument #1 to 'addLifeOf'"},
        {"machine.setSafeTimeOf(hero, 0/0)", "bad argument #2 to 'setSafeTimeOf'"},
        {"machine.setArmor(scene, 1)", "bad argument #1 to 'setArmor'"},
        {"machine.setArmor(1, 'x')", "bad argument #2 to 'setArmor'"},
    };
    // Defines the globals f and st that the refused calls use.
    arena.ok("f = commands.createFraction(1, 1)\nst = " + status(1, 1, 1, 1, 1, 0));
    for (const auto& r : refused) {
        // run returns the error text. Each row needs only its message to appear somewhere in it.
        // 2^31 - 0.5 rounds to 2^31, which is beyond the int range, so it is refused.
        const std::string e = arena.run(r.call);
        EXPECT_NE(e.find(r.message), std::string::npos) << r.call << ": " << e;
    }
}

}  // namespace
