// Attack results and attack commands: merging the owner's status, hit
// lists, reopening, the growing explosion, the accelerating attack, the hit
// condition, and the arguments they refuse.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "lua/host/arena.hpp"
#include "stand_ins.hpp"

namespace {

using luahost::Arena;
using luahost::Fighter;
using luahost::Host;
using standins::Character;
using standins::enter;
using standins::update;
using Event = Animator::Event;

// A factory whose `create` returns a fresh `NodeAnimator`; the tests only compare these factories
// by pointer, to tell the `normal` pool from the `strong` one.
struct Plain : AnimatorFactory {
    std::shared_ptr<NodeAnimator> create() override { return std::make_shared<NodeAnimator>(); }
};

// Prints the numerator and denominator exactly as stored, without reducing, so a result such as
// 64/128 can be told apart from 1/2.
std::string ratio(const Fraction& f) { return std::to_string(f.n) + "/" + std::to_string(f.d); }

// An attack made in Lua from the record `a` (pause 8, angle 0.5, velocity
// 6, ratio n/d), run for a character `owner` (a status of point 30, ratio
// 3/4 unless changed): a command runs on the owner's child `arm`, a
// launcher on the owner itself, which counts as entered, so the attack node
// it adds enters at once.
struct Rig {
    Host host;
    std::shared_ptr<Character> owner = std::make_shared<Character>();
    std::shared_ptr<NodeAnimator> arm = std::make_shared<NodeAnimator>();
    // Two separate factories, so that a test can see by pointer identity which pool the
    // accelerating attack picked.
    std::shared_ptr<AnimatorFactory> normal = std::make_shared<Plain>(), strong = std::make_shared<Plain>();
    std::shared_ptr<Command> c;
    // True only for the `createStriker` expression, which adds an attack node to the owner instead
    // of acting as the attack itself.
    bool launcher;

    // Builds the record `a` from the script ratio n/d (2/3 by default) and then evaluates `make`
    // into the global `c`, both in one chunk.
    Rig(const std::string& make, int n = 2, int d = 3) : launcher(make.find("Striker") != std::string::npos) {
        owner->status.attack.point = 30;
        owner->status.attack.ratio = Fraction(3, 4);
        // `arm` hangs under the owner, so a command run on `arm` finds the owner's status one
        // level up.
        owner->addChild(arm, 0.0);
        owner->entered = true;
        host.set("normal", normal);
        host.set("strong", strong);
        host.ok("a = commands.createAttackResult(normal, 8, 0.5, 6, commands.createFraction(" + std::to_string(n) +
                ", " + std::to_string(d) + "))\nc = " + make);
        c = host.command("c");
    }
    // The attack node the launcher added, or the command itself.
    Animator& attacker() { return launcher ? *owner->children.back() : static_cast<Animator&>(*c); }
    // Attack commands get their ENTER on `arm` and the launcher gets it on the owner; `td` is the
    // ENTER's time, which the accelerating attack turns into its strength.
    void start(double td = 0.0) { c->executeCommand(launcher ? *owner : *arm, enter(td)); }
    // The launcher's node leaves, so that the next start adds it again.
    void stop() {
        // For a plain command this does nothing, so the next `start` enters the same command
        // again.
        if (launcher) NodeAnimator::terminate(owner->children.back());
    }
    // Read only after a `start`, when the attacker has been entered.
    const AttackResult& result() { return *attacker().getAttackResult(); }
};

// All four take the same record `a`; the third swaps to `strong` once its strength reaches the
// threshold of 1e9, and the fourth is the launcher that `Rig` detects by name.
const char* const kAttackers[] = {
    "commands.setAttackParameter(a)",
    "commands.setSelfAttackParameter(a)",
    "commands.accelerateAttack(a, 1 / 128, 1e9, strong)",  // strength 1 at ENTER time 128
    "commands.createStriker(a, 5, commands.createVector(0, 0, 0), 1)",
};

// The merged ratio is the script's ratio times the owner's, reduced, with the owner's point; for
// example 2/3 times 3/4 gives 6/12, which is 1/2. The last two rows put 65536 times 65536 into a
// numerator or a denominator, and the merge refuses that by throwing.
TEST(Attacks, OwnersStatusIsMergedOnEveryEnter) {
    const struct {
        int statusPoint, sn, sd;  // the owner's attack
        int n, d;                 // the script's ratio
        const char* merged;       // point and ratio; null: beyond 32 bits
        const char* scaled;       // the same at strength 1 (x = 128)
    } rows[] = {
        {30, 3, 4, 2, 3, "30 1/2", "30 64/128"},
        {30, 1, 1, 1, -2, "30 -1/2", "30 -63/128"},
        {7, 0, 1, 1, 0, "7 0/0", "7 0/128"},  // no valid reduction: deals 0
        {30, 65536, 1, 65536, 1, nullptr, nullptr},
        {30, 1, 65536, 1, 65536, nullptr, nullptr},
    };
    for (const char* make : kAttackers) {
        // Only the accelerating attack reports its ratio in 128ths, so it is checked against the
        // scaled column.
        const bool accelerates = std::string(make).find("accelerate") != std::string::npos;
        for (const auto& r : rows) {
            SCOPED_TRACE(std::string(make) + " " + std::to_string(r.n) + "/" + std::to_string(r.d));
            Rig rig(make, r.n, r.d);
            // Overrides the 30 and 3/4 that `Rig` set, before the first ENTER merges them.
            rig.owner->status.attack.point = r.statusPoint;
            rig.owner->status.attack.ratio = Fraction(r.sn, r.sd);
            if (!r.merged) {
                // A refused merge throws out of ENTER itself, so the row has nothing further to
                // check.
                EXPECT_THROW(rig.start(128.0), std::out_of_range);
                continue;
            }
            rig.start(128.0);
            const AttackResult& got = rig.result();
            EXPECT_EQ(std::to_string(got.damage.point) + " " + ratio(got.damage.ratio),
                      accelerates ? r.scaled : r.merged);
            EXPECT_EQ(got.damage.type, Damage::STANDARD);
            EXPECT_EQ(got.angle, 0.5);
            EXPECT_EQ(got.pause, 8.0);
            // Merged again from the script's ratio, not from the last merge.
            rig.stop();
            rig.start(128.0);
            EXPECT_EQ(std::to_string(rig.result().damage.point) + " " + ratio(rig.result().damage.ratio),
                      accelerates ? r.scaled : r.merged);
        }
    }
}

TEST(Attacks, OwnerWithoutStatusKeepsTheRecordAsBuiltAndSaysSo) {
    for (const char* make : kAttackers) {
        SCOPED_TRACE(make);
        Rig rig(make);
        rig.start(128.0);
        ASSERT_EQ(rig.result().damage.point, 30);
        // Entered again for an owner without status: not the last merge.
        rig.owner->hasStatus = false;
        rig.owner->name = "body";
        rig.stop();
        // Only the second ENTER is captured, so the expected text holds just the line about the
        // missing status: `arm` has no name of its own and no grandparent, so it prints as "(none)
        // body (none)".
        testing::internal::CaptureStderr();
        rig.start(128.0);
        const std::string said = testing::internal::GetCapturedStderr();
        const bool accelerates = std::string(make).find("accelerate") != std::string::npos;
        EXPECT_EQ(std::to_string(rig.result().damage.point) + " " + ratio(rig.result().damage.ratio),
                  accelerates ? "0 86/128" : "0 2/3");
        EXPECT_EQ(said, rig.launcher ? "" : "(none) body (none)\n") << "attack commands say so";
    }
}

// Each row enters the same command on a different level of a scene, hero, arm chain, so the
// printed line shifts by one name per level and pads the missing levels with "(none)".
TEST(Attacks, ErrorLineNamesNodeParentAndGrandparent) {
    Host host;
    host.set("normal", std::shared_ptr<AnimatorFactory>(std::make_shared<Plain>()));
    host.ok("c = commands.setAttackParameter(commands.createAttackResult(normal, 0, 0, 1, "
            "commands.createFraction(1, 1)))");
    auto c = host.command("c");
    auto top = std::make_shared<Character>();
    top->hasStatus = false;
    top->name = "scene";
    auto owner = std::make_shared<Character>();
    owner->hasStatus = false;
    owner->name = "hero";
    auto arm = std::make_shared<Character>();
    arm->name = "arm";
    top->addChild(owner, 0.0);
    owner->addChild(arm, 0.0);
    const struct {
        NodeAnimator* node;
        const char* line;
    } rows[] = {
        {arm.get(), "arm hero scene\n"},
        {owner.get(), "hero scene (none)\n"},  // its owner has no status either
        {top.get(), "scene (none) (none)\n"},  // no owner at all
    };
    // The command is never left between rows, so each ENTER prints its own line.
    for (const auto& r : rows) {
        testing::internal::CaptureStderr();
        c->executeCommand(*r.node, enter());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), r.line);
    }
}

// Traced from the first row: the owner answers T, a receiver answers F the first time it is asked
// and T afterwards, and asking with no receiver answers T and makes the next receiver answer F
// again.
TEST(Attacks, HitListsPerClass) {
    // o: the owner, r: a receiver, n: no receiver; T: do not hit, F: hit.
    const struct {
        const char* make;
        const char* asks;
        const char* answers;
    } rows[] = {
        {kAttackers[0], "orrnror", "TFTTFTT"},
        {kAttackers[1], "oornoor", "FTFTFTF"},  // hits its own owner; no receiver empties the list
        {kAttackers[2], "orrnror", "TFTTFTT"},
        {kAttackers[3], "orrnnr", "TFTFTT"},  // no receiver is recorded like a receiver
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.make);
        Rig rig(row.make);
        rig.start();
        NodeAnimator receiver;
        std::string got;
        // Each character asks once, in order, so an answer depends on every ask before it.
        for (const char* a = row.asks; *a; ++a) {
            // 'n' passes a null pointer, which is how a hit without a receiver is asked about.
            const Animator* who = *a == 'o' ? rig.owner.get() : *a == 'r' ? &receiver : nullptr;
            got += rig.attacker().hasAttacked(who) ? 'T' : 'F';
        }
        EXPECT_EQ(got, row.answers);
    }
    // Before any ENTER the list is empty and stays so when reopened.
    Rig rig(kAttackers[0]);
    NodeAnimator receiver;
    EXPECT_TRUE(rig.c->hasAttacked(nullptr));
    EXPECT_FALSE(rig.c->hasAttacked(&receiver));
}

// The strength k grows by 0.05 per unit of update time since ENTER. Pause and velocity scale by k,
// the ratio becomes trunc(k times 128) over 128, and the pool switches to `strong` once k reaches
// 0.5.
TEST(Attacks, AcceleratingAttackScalesWithTheFramesSinceEnter) {
    Rig rig("commands.accelerateAttack(a, 0.05, 0.5, strong)", 1, 1);
    rig.owner->status.attack.ratio = Fraction(1, 1);
    rig.start();
    const AttackResult& at0 = rig.result();
    // At k = 0 the pause of 8 scales to 0.
    EXPECT_EQ(at0.pause, 0.0);
    EXPECT_EQ(ratio(at0.damage.ratio), "0/128");
    EXPECT_EQ(at0.pool, rig.normal);
    // Nine updates of 1 give k = 0.45, so the pool must still be `normal`.
    for (int i = 0; i < 9; ++i) rig.c->executeCommand(*rig.arm, update(1.0));
    EXPECT_EQ(rig.result().pool, rig.normal) << "k = 0.45, below the threshold";
    // The tenth update gives k = 0.5: the pause becomes 8 times 0.5, which is 4, the velocity 6
    // times 0.5, which is 3, and the ratio 64/128.
    rig.c->executeCommand(*rig.arm, update(1.0));
    const AttackResult& half = rig.result();
    EXPECT_DOUBLE_EQ(half.pause, 4.0);
    EXPECT_DOUBLE_EQ(half.velocity, 3.0);
    EXPECT_EQ(half.angle, 0.5);
    EXPECT_EQ(half.damage.point, 30);
    EXPECT_EQ(ratio(half.damage.ratio), "64/128") << "not reduced";
    EXPECT_EQ(half.pool, rig.strong) << "k reached the threshold";
    // ENTER restarts the time from its own time value.
    rig.c->executeCommand(*rig.arm, enter(2.0));
    EXPECT_EQ(ratio(rig.result().damage.ratio), "12/128");  // x = trunc(0.1 * 128)

    // A strength beyond 32 bits clamps; a ratio with denominator 0 gives 0.
    Rig huge("commands.accelerateAttack(a, 1e300, 0, strong)", 1, 1);
    huge.owner->status.attack.ratio = Fraction(3, 1);
    huge.start(1.0);
    EXPECT_EQ(ratio(huge.result().damage.ratio), "2147483647/128");
    // A script ratio of 1/0 gives a zero numerator at any strength.
    Rig none("commands.accelerateAttack(a, 1, 0, strong)", 1, 0);
    none.start(1.0);
    EXPECT_EQ(ratio(none.result().damage.ratio), "0/128");
}

// At clock 35 the marks 10, 20 and 30 have all passed, but each update reopens the list only once,
// so three updates answer F. The fourth finds nothing left and answers T, and clock 40 reopens
// again.
TEST(Attacks, ReopeningAtMostOncePerUpdate) {
    // A node whose attack command is reopened by an explosion that tests
    // at every time.
    Host host;
    host.set("normal", std::shared_ptr<AnimatorFactory>(std::make_shared<Plain>()));
    host.ok("m = machine.createCollisionMachine()\n"
            "local list = commands.createCommandList()\n"
            "commands.addToCommandList(list, commands.setAttackParameter(commands.createAttackResult(normal, 0, 0, 1, "
            "commands.createFraction(1, 1))))\n"
            "commands.addToCommandList(list, commands.createTimer(0))\n"
            "commands.addToCommandList(list, commands.explosionAttackTimer(1, -1000, 1000, 10))\n"
            "machine.setCommandToMachine(m, list)\n"
            "commands.addChild(scene, m)\n");
    auto m = host.node("m");
    host.enter();
    NodeAnimator receiver;
    auto at = [&](double t) {
        // Sets the node's clock to `t`, which the explosion reads before the update runs.
        Arena::setClock(*m, 0, t);
        host.update();
        // Each ask also records the receiver, so an F means the list was reopened since the
        // previous ask.
        return m->hasAttacked(&receiver) ? "T" : "F";  // F: the list was reopened
    };
    // The first ask only records the receiver; with no reopening the next ask would answer T.
    EXPECT_FALSE(m->hasAttacked(&receiver));
    std::string got;
    for (double t : {5.0, 35.0, 35.0, 35.0, 35.0, 40.0}) got += at(t);
    EXPECT_EQ(got, "TFFFTF") << "10 at 35, then 20, then 30; 40 at 40";
}

// The radius grows linearly over clock times 10 to 20, so at 16 it is 2.4 and at 18 it is 3.2. The
// near enemy, whose surface is 1.6 away, is hit at 15 and not again. The far enemy, at 2.6, is hit
// only at 18, even after the clock was set past the window's end.
TEST(Attacks, ExplosionGrowsInItsWindowAndHitsEnemiesOnce) {
    Arena arena;
    arena.fighter("createPlayerMachine", "player", "hero", 1, 0, 0,
                  "machine.createCharacterStatus(5, 0, commands.createFraction(1, 1), 50, 50, 0, "
                  "commands.createFraction(1, 1), {})");
    const std::string foe = "machine.createCharacterStatus(1, 0, commands.createFraction(1, 1), 50, 50, 0, "
                            "commands.createFraction(1, 1), {})";
    Fighter near = arena.fighter("createNamedCollisionMachine", "enemy", "near", 2, 0, 1.9, foe);  // surface 1.6
    Fighter far = arena.fighter("createNamedCollisionMachine", "enemy", "far", 3, 0, -2.9, foe);   // surface 2.6
    // Answers POSITION queries, which places the blast at (0, 0, 0.9).
    auto place = std::make_shared<luahost::Recorder>();
    place->answer(Animator::POSITION);
    place->position = Vector3d(0, 0, 0.9);
    arena.set("place", std::shared_ptr<Command>(place));
    // Radius 4 over clock times [10, 20): 2 at 15.
    Fighter blast = arena.weapon("blast", "hero",
                                 "(function() local l = commands.createCommandList()\n"
                                 "commands.addToCommandList(l, place)\n"
                                 "commands.addToCommandList(l, commands.createTimer(0))\n"
                                 "commands.addToCommandList(l, commands.setAttackParameter(commands.createAttackResult("
                                 "hitEffect, 0, 0, 0, commands.createFraction(1, 1))))\n"
                                 "commands.addToCommandList(l, commands.explosionAttackTimer(4, 10, 20, 100))\n"
                                 "return l end)()");
    arena.enter();
    auto at = [&](double t) {
        Arena::setClock(*blast.node, 0, t);
        arena.update();
        return near.hits->take() + " | " + far.hits->take();
    };
    // At 9.9 the window has not opened yet, so nothing is hit.
    EXPECT_EQ(at(9.9), " | ");
    EXPECT_EQ(at(15.0), "RECEIVE 5 0 | ");
    EXPECT_EQ(at(16.0), " | ") << "hit once";
    EXPECT_EQ(at(20.0), " | ") << "the window has closed";
    EXPECT_EQ(at(18.0), " | RECEIVE 5 0");
    // The blast hears one ATTACK for each of its two hits.
    EXPECT_EQ(blast.hits->take(), "ATTACK 5 0; ATTACK 5 0");
}

// Both variants hit the hero beside the bomb; only the self attack also counts the bomb's own
// body, which then hears a RECEIVE as well as the ATTACK of each hit.
TEST(Attacks, OnlyASelfAttackHitsItsOwnerThroughItsBody) {
    // An enemy's blast touches the enemy's own body (enemies collide with
    // enemies) and a player beside it.
    for (const bool self : {false, true}) {
        SCOPED_TRACE(self ? "self attack" : "attack");
        Arena arena;
        const std::string status = "machine.createCharacterStatus(5, 0, commands.createFraction(1, 1), 50, 50, 0, "
                                   "commands.createFraction(1, 1), {})";
        Fighter bomb = arena.fighter("createNamedCollisionMachine", "enemy", "bomb", 2, 0, 0, status);
        Fighter hero = arena.fighter("createPlayerMachine", "player", "hero", 1, 0, 1.9, status);
        auto place = std::make_shared<luahost::Recorder>();
        place->answer(Animator::POSITION);
        place->position = Vector3d(0, 0, 0.9);
        arena.set("place", std::shared_ptr<Command>(place));
        Fighter blast = arena.weapon(
            "blast", "bomb",
            std::string("(function() local l = commands.createCommandList()\n"
                        "commands.addToCommandList(l, place)\n"
                        "commands.addToCommandList(l, commands.createTimer(0))\n"
                        "commands.addToCommandList(l, commands.") +
                (self ? "setSelfAttackParameter" : "setAttackParameter") +
                "(commands.createAttackResult(hitEffect, 0, 0, 0, commands.createFraction(1, 1))))\n"
                "commands.addToCommandList(l, commands.explosionAttackTimer(4, 10, 20, 100))\n"
                "return l end)()");
        arena.enter();
        // Clock 15 lies halfway through the window of 10 to 20.
        Arena::setClock(*blast.node, 0, 15.0);  // radius 2
        arena.update();
        EXPECT_EQ(hero.hits->take(), "RECEIVE 5 0");
        // The owner also hears the ATTACK of each hit.
        EXPECT_EQ(bomb.hits->take(), self ? "ATTACK 5 0; ATTACK 5 0; RECEIVE 5 0" : "ATTACK 5 0");
        EXPECT_EQ(blast.hits->take(), self ? "ATTACK 5 0; ATTACK 5 0" : "ATTACK 5 0");
    }
}

// The explosion joins the list after the list's ENTER, so it never gets one itself; the updates
// must run without a failure.
TEST(Attacks, ExplosionAddedToARunningListWaitsForItsEnter) {
    Host host;
    host.ok("m = machine.createCollisionMachine()\n"
            "list = commands.createCommandList()\n"
            "commands.addToCommandList(list, commands.createTimer(0))\n"
            "machine.setCommandToMachine(m, list)\n"
            "commands.addChild(scene, m)\n");
    host.enter();
    host.ok("commands.addToCommandList(list, commands.explosionAttackTimer(1, 0, 100, 10))");
    host.update(1.0, 3);  // nothing to test with, and no failure
}

// `createAttackHitCondition` returns two values: the command `c` and a condition `cond`, which the
// animation changer polls.
TEST(Attacks, HitConditionIsOneObjectSeenTwice) {
    Host host;
    host.ok("c, cond = commands.createAttackHitCondition()\n"
            "changer = commands.createAnimationChanger(cond, 4, 1.5)");
    auto c = host.command("c");
    auto changer = host.command("changer");
    standins::Walker w;
    // Reports whether the changer asked the walker's timer for a CHANGE, then clears the request,
    // so each check sees only the updates since the last one.
    auto pending = [&] {
        const bool set = w.timer.next.event == Timer::CHANGE;
        w.timer.next = Timer::Item();
        return set;
    };
    c->executeCommand(w, enter());
    // Entered but not yet hit: the changer asks for nothing.
    changer->executeCommand(w, update(1.0));
    EXPECT_FALSE(pending());
    // The ATTACK event sets the condition, and it stays set across the next two updates.
    c->executeCommand(w, Event(Event::ATTACK));
    changer->executeCommand(w, update(1.0));
    changer->executeCommand(w, update(1.0));
    EXPECT_TRUE(pending()) << "true until the next ENTER";
    c->executeCommand(w, enter());
    changer->executeCommand(w, update(1.0));
    EXPECT_FALSE(pending());
    // The command does not answer a find for ATTACKER.
    EXPECT_EQ(c->find(Animator::ATTACKER), nullptr);
}

// 0/0 is NaN and `math.huge` is infinite, so each row feeds a non-finite number or a wrong type
// into one argument; argument 1 of `createAttackResult` refuses a fraction where a factory is
// expected.
TEST(Attacks, RefusedArguments) {
    Host host;
    host.set("normal", std::shared_ptr<AnimatorFactory>(std::make_shared<Plain>()));
    host.ok("f = commands.createFraction(1, 1)\n"
            "a = commands.createAttackResult(normal, 0, 0, 1, f)");
    const struct {
        const char* call;
        const char* message;
    } rows[] = {
        {"commands.createAttackResult(normal, 0/0, 0, 1, f)", "bad argument #2 to 'createAttackResult'"},
        {"commands.createAttackResult(normal, 0, math.huge, 1, f)", "bad argument #3"},
        {"commands.createAttackResult(normal, 0, 0, -math.huge, f)", "bad argument #4"},
        {"commands.createAttackResult(normal, 0, 0, 1, 1)", "bad argument #5"},
        {"commands.createAttackResult(f, 0, 0, 1, f)", "bad argument #1"},
        {"commands.setAttackParameter(normal)", "bad argument #1 to 'setAttackParameter'"},
        {"commands.accelerateAttack(a, 0/0, 1, normal)", "bad argument #2 to 'accelerateAttack'"},
        {"commands.accelerateAttack(a, 1, math.huge, normal)", "bad argument #3"},
        {"commands.explosionAttackTimer(-1, 0, 1, 1)", "bad argument #1 to 'explosionAttackTimer'"},
        {"commands.explosionAttackTimer(0/0, 0, 1, 1)", "bad argument #1"},
        {"commands.explosionAttackTimer(1, 0, 1, math.huge)", "bad argument #4"},
    };
    for (const auto& r : rows) {
        const std::string e = host.run(r.call);
        EXPECT_NE(e.find(r.message), std::string::npos) << r.call << ": " << e;
    }
    // A negative radius is refused, but a radius of exactly 0 is accepted.
    host.ok("assert(commands.explosionAttackTimer(0, 0, 1, 1))");  // radius 0 is allowed
}

}  // namespace
