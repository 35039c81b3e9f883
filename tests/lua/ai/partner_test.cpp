// The partner controller: following the player, being put beside it, the
// fight mode, side-steps, weapon reach and the dagger and doll tactics.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lua/host/field.hpp"

namespace {

using luahost::Dummy;
using luahost::Field;
using luahost::buttonsOf;

#define EXPECT_AIM(in, ex, ey, ez)                                      \
    do {                                                                \
        const Vector3d a_ = (in).getAxis(Input::AXES_ACTION);           \
        EXPECT_NEAR(a_.x, (ex), 1e-9);                                  \
        EXPECT_NEAR(a_.y, (ey), 1e-9);                                  \
        EXPECT_NEAR(a_.z, (ez), 1e-9);                                  \
    } while (0)

// Partner clips: stand 0, run 1 (given to the maker), avoid 2, dagger_r 3,
// dagger_r1 4, doll_r 5, doll_r1 6, shotdrumel0 7, shotdrumel1 8.
enum { STAND, RUN, AVOID, DAGGER_R, DAGGER_R1, DOLL_R, DOLL_R1, DRUMEL0, DRUMEL1 };

// The partner "me" at (0, 0, 0.5) driven by a PartnerAI with `weapon`, the
// player (id 1) at `playerAt`, and, when `enemyX` is not 0, an enemy at
// (enemyX, 0) facing away from the partner (knockback clip 9). Entered.
struct Duo {
    Field f;
    std::shared_ptr<Dummy> me, player, foe;
    std::shared_ptr<NodeAnimator> ai;

    Duo(int weapon, const Vector3d& playerAt, double enemyX) {
        player = f.player(playerAt.x, playerAt.y, playerAt.z);
        me = f.player(0, 0, 0.5, 2);
        me->clips = {{"avoid", AVOID},   {"dagger_r", DAGGER_R},   {"dagger_r1", DAGGER_R1},
                     {"doll_r", DOLL_R}, {"doll_r1", DOLL_R1},     {"shotdrumel0", DRUMEL0},
                     {"shotdrumel1", DRUMEL1}};
        if (enemyX != 0.0) {
            foe = f.enemy(enemyX, 0, 0);
            foe->angle = Angle(0.0);  // facing +x
            foe->clips = {{"knockback", 9}};
        }
        f.ok("c = ai.createPartnerAI(" + std::to_string(weapon) + ", 0, 1)");
        ai = f.node("c");
        me->addChild(ai, 0.0);
        f.enter();
    }
    const Input& in() const { return ai->getInput(); }
    std::string step(int n = 1) {
        f.update(1.0, n);
        return buttonsOf(in());
    }
    // The enemy turns to face the partner.
    void faceMe() { foe->angle = Angle(3.141592653589793); }
};

TEST(PartnerAI, EnterAimsAtItselfAndWithoutThePlayerItStays) {
    Duo duo(0, Vector3d(10, 0, 0), 0);
    EXPECT_AIM(duo.in(), 0, 0, 0.5);
    duo.player->id = 3;
    duo.me->position = Vector3d(1, 1, 0);
    EXPECT_EQ(duo.step(), "----");
    EXPECT_AIM(duo.in(), 1, 1, 0);
}

TEST(PartnerAI, FollowsThePlayerAndIsPutBesideItAfterStandingFifteenFrames) {
    Duo duo(0, Vector3d(4, 0, 0), 0);
    // 4 units away: it runs to the player; standing there 15 frames, it is
    // put beside it.
    duo.step(14);
    EXPECT_AIM(duo.in(), 4, 0, 0);
    EXPECT_EQ(duo.me->position.x, 0.0);
    duo.step();
    EXPECT_EQ(duo.me->position.x, 4.0);
    // Within 3 units it aims at itself.
    duo.step();
    EXPECT_AIM(duo.in(), 4, 0, 0);
    duo.me->position = Vector3d(1.5, 0, 0);
    duo.step();
    EXPECT_AIM(duo.in(), 1.5, 0, 0);

    // Running, or nearer than 4, the count starts over.
    Duo run(0, Vector3d(4, 0, 0), 0);
    run.step(10);
    run.me->setClip(RUN);
    run.step();
    run.me->setClip(STAND);
    run.step(14);
    EXPECT_EQ(run.me->position.x, 0.0);
    Duo close(0, Vector3d(3.99, 0, 0), 0);
    close.step(40);
    EXPECT_EQ(close.me->position.x, 0.0);
}

TEST(PartnerAI, FightsOnlyNearThePlayerAndLeavesTheFightAtTwentyUnits) {
    // The player 3 units away (inclusive) and an enemy in sight: it fights.
    Duo duo(0, Vector3d(0, 3, 0), 1.5);
    EXPECT_EQ(duo.step(), "A---");
    EXPECT_AIM(duo.in(), 1.5, 0, 0);
    // The player moves off: it keeps fighting up to 20 units.
    duo.player->position = Vector3d(0, 19.99, 0);
    EXPECT_EQ(duo.step(), "A---");
    duo.player->position = Vector3d(0, 20, 0);
    EXPECT_EQ(duo.step(), "----");
    EXPECT_AIM(duo.in(), 0, 20, 0);
    // Back near it, it fights again; with the enemy out of sight it follows.
    duo.player->position = Vector3d(0, 2, 0);
    EXPECT_EQ(duo.step(), "A---");
    duo.f.wall(1, -5, 1, 5);
    EXPECT_EQ(duo.step(), "----");
    EXPECT_AIM(duo.in(), 0, 0, 0.5);

    // Further than 3 units, no fight.
    Duo far(0, Vector3d(0, 3.01, 0), 1.5);
    EXPECT_EQ(far.step(), "----");
    EXPECT_AIM(far.in(), 0, 3.01, 0);
    // An enemy off screen is not fought.
    Duo unseen(0, Vector3d(0, 1, 0), 40);
    EXPECT_EQ(unseen.step(), "----");
}

TEST(PartnerAI, WeaponReach) {
    const struct {
        int weapon;
        double range;
    } cases[] = {{0, 2}, {2, 2}, {6, 2}, {8, 4}, {9, 2}, {12, 2}, {-1, 2}, {3, 20}, {4, 20}};
    for (const auto& c : cases) {
        const double inside = c.range > 10 ? 7.0 : c.range, outside = c.range > 10 ? 0.0 : c.range + 0.01;
        Duo in(c.weapon, Vector3d(0, 1, 0), inside);
        EXPECT_EQ(in.step(), "A---") << c.weapon;
        if (outside == 0.0) continue;
        Duo out(c.weapon, Vector3d(0, 1, 0), outside);
        EXPECT_EQ(out.step(), "----") << c.weapon;
        EXPECT_AIM(out.in(), outside, 0, 0);
    }
}

TEST(PartnerAI, SideStepsAnEnemyFacingItUnlessKnockedBack) {
    Duo duo(0, Vector3d(0, 1, 0), 1.5);
    duo.faceMe();
    // Counter-clockwise first, dodging within 2 units.
    EXPECT_EQ(duo.step(), "--V-");
    EXPECT_AIM(duo.in(), 1, 2, 0.5);
    duo.foe->position = Vector3d(3, 0, 0);
    EXPECT_EQ(duo.step(), "----");
    // Standing 15 frames in the fight changes the side.
    duo.step(13);
    EXPECT_AIM(duo.in(), 1, 2, 0.5);
    duo.step();
    EXPECT_AIM(duo.in(), 1, -2, 0.5);
    // A knocked-back enemy is attacked instead.
    duo.foe->position = Vector3d(1.5, 0, 0);
    duo.foe->setClip(9);
    EXPECT_EQ(duo.step(), "A---");
    EXPECT_AIM(duo.in(), 1.5, 0, 0);
    // Leaving the fight flips the side too.
    duo.foe->setClip(0);
    duo.player->position = Vector3d(0, 30, 0);
    duo.step();
    duo.player->position = Vector3d(0, 1, 0);
    duo.step();
    EXPECT_AIM(duo.in(), 1, 2, 0.5);

    // A long-reach weapon side-steps only while standing, running or
    // avoiding.
    Duo bow(3, Vector3d(0, 1, 0), 5);
    bow.faceMe();
    bow.me->setClip(AVOID, 10.0);
    EXPECT_EQ(bow.step(), "----");
    EXPECT_AIM(bow.in(), 1, 2, 0.5);
    bow.me->setClip(11);
    EXPECT_EQ(bow.step(), "A---");
}

TEST(PartnerAI, ASlowDodgeMakesItChangeSidesWhenItNextStands) {
    for (const double speed : {5.0, 5.01}) {
        Duo duo(0, Vector3d(0, 1, 0), 3);
        duo.faceMe();
        duo.step();
        duo.me->setClip(AVOID, 6.0);
        duo.me->velocity = Vector3d(3, 4, 0) * (speed / 5.0);
        duo.step();
        duo.me->setClip(STAND);
        duo.step();
        // Slow: it changes sides at once; fast: it has to stand 15 frames.
        if (speed <= 5.0)
            EXPECT_AIM(duo.in(), 1, -2, 0.5);
        else
            EXPECT_AIM(duo.in(), 1, 2, 0.5);
    }
}

TEST(PartnerAI, DaggerPlacesFourTurningPointsThenThrows) {
    Duo duo(5, Vector3d(0, 1, 0), 5);
    auto start = [&](int clip) {
        duo.me->setClip(clip, 0.0, Timer::CHANGE);
        const std::string b = duo.step();
        duo.me->setClip(clip);
        return b;
    };
    EXPECT_EQ(duo.step(), "-S--");
    EXPECT_AIM(duo.in(), 3, 0, 0);
    EXPECT_EQ(start(DAGGER_R), "-S--");
    EXPECT_AIM(duo.in(), 7, 0, 0);
    EXPECT_EQ(duo.step(), "-S--");
    EXPECT_AIM(duo.in(), 7, 0, 0);
    EXPECT_EQ(start(DAGGER_R1), "-S--");
    EXPECT_AIM(duo.in(), 5, -2, 0);
    EXPECT_EQ(start(DAGGER_R), "-S--");
    EXPECT_AIM(duo.in(), 5, 2, 0);
    EXPECT_EQ(start(DAGGER_R), "A---");
    EXPECT_AIM(duo.in(), 5, 0, 0);
    // 300 frames without another start count from zero again.
    EXPECT_EQ(duo.step(298), "A---");
    EXPECT_EQ(duo.step(), "-S--");
    EXPECT_AIM(duo.in(), 3, 0, 0);

    // Following the player resets the count.
    Duo again(5, Vector3d(0, 1, 0), 5);
    again.me->setClip(DAGGER_R, 0.0, Timer::LOOP);
    again.step(4);
    again.me->setClip(DAGGER_R);
    EXPECT_EQ(again.step(), "A---");
    again.player->position = Vector3d(0, 25, 0);
    EXPECT_EQ(again.step(), "----");
    again.player->position = Vector3d(0, 1, 0);
    EXPECT_EQ(again.step(), "-S--");
    EXPECT_AIM(again.in(), 3, 0, 0);
}

TEST(PartnerAI, DollLeadsTheDollAroundTheEnemyAndNeverAttacks) {
    Duo duo(7, Vector3d(0, 1, 0), 5);
    EXPECT_EQ(duo.step(), "-S--");  // any other clip
    // The doll flies: it aims where the enemy was when the throw began.
    duo.me->setClip(DOLL_R, 3.0);
    EXPECT_EQ(duo.step(), "-S--");
    EXPECT_AIM(duo.in(), 5, 0, 0);
    duo.me->setClip(DOLL_R, 3.5);
    EXPECT_EQ(duo.step(), "-S--");  // not moved: behind the enemy
    EXPECT_AIM(duo.in(), 1, 0, 0);
    duo.foe->position = Vector3d(5, 2, 0);
    duo.me->setClip(DOLL_R1, 0.0);
    EXPECT_EQ(duo.step(), "-S--");  // moved 2: 4 further along its way
    EXPECT_AIM(duo.in(), 5, 6, 0);
    duo.foe->position = Vector3d(5, 3, 0);
    EXPECT_EQ(duo.step(), "----");  // moved 3: let go
    duo.foe->position = Vector3d(2, 0, 0);
    EXPECT_EQ(duo.step(), "----");  // within 2: let go
    // The Drumel shots: the second one held for 45 frames.
    duo.foe->position = Vector3d(5, 0, 0);
    duo.me->setClip(DRUMEL0);
    EXPECT_EQ(duo.step(), "-S--");
    duo.me->setClip(DRUMEL1);
    EXPECT_EQ(duo.step(45), "-S--");
    EXPECT_EQ(duo.step(), "----");
}

TEST(PartnerAI, ArgumentsAreCheckedIntegers) {
    Field f;
    const struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"ai.createPartnerAI(0/0, 0, 1)", "bad argument #1 to 'createPartnerAI'"},
        {"ai.createPartnerAI('x', 0, 1)", "bad argument #1 to 'createPartnerAI'"},
        {"ai.createPartnerAI(1, nil, 1)", "bad argument #2 to 'createPartnerAI'"},
        {"ai.createPartnerAI(1, 0)", "bad argument #3 to 'createPartnerAI'"},
        {"ai.createPartnerAI(1, 0, 1e20)", "bad argument #3 to 'createPartnerAI'"},
    };
    for (const auto& c : cases) {
        const std::string e = f.run(c.call);
        EXPECT_NE(e.find(c.message), std::string::npos) << c.call << "\n" << e;
    }
    // Numbers are rounded by the integer rule; numeric strings count.
    f.ok("assert(ai.createPartnerAI('5', 0.5, 1.5))");
}

}  // namespace
