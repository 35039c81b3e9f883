// AI controllers: the nearest-character search, the standing, wandering
// and enemy controllers, "random", and an enemy that plays through the same
// interface as a player.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lua/ai/ai.hpp"
#include "lua/host/arena.hpp"
#include "lua/host/field.hpp"
#include "sfmt/random.hpp"

namespace {

using luahost::Dummy;
using luahost::Field;
using luahost::buttonsOf;

Vector3d aimOf(const Input& in) { return in.getAxis(Input::AXES_ACTION); }

#define EXPECT_VEC(v, ex, ey, ez)          \
    do {                                   \
        const Vector3d v_ = (v);           \
        EXPECT_NEAR(v_.x, (ex), 1e-9) << #v; \
        EXPECT_NEAR(v_.y, (ey), 1e-9) << #v; \
        EXPECT_NEAR(v_.z, (ez), 1e-9) << #v; \
    } while (0)

// ---- the search -------------------------------------------------------------

TEST(NearestSearch, ReachLifeStatusTerrainScreenAndTies) {
    Field f;
    auto search = [&](const Vector3d& from, bool rays, bool camera) {
        return libai::getNearestAnimator(f.scene->enemies(), from, rays, camera);
    };
    // Exactly 100 away is out of reach; just inside it is found.
    auto far = f.enemy(100, 0);
    EXPECT_EQ(search(Vector3d(), false, false), nullptr);
    auto inside = f.enemy(0, -99.9, 30);
    EXPECT_EQ(search(Vector3d(), false, false), inside);

    // The dead and those without a status are passed over.
    auto dead = f.enemy(1, 0, 0, 0);
    auto statusless = f.enemy(0, 1);
    statusless->hasStatus = false;
    auto alive = f.enemy(4, 0);
    EXPECT_EQ(search(Vector3d(), false, false), alive);

    // Behind terrain: found without the ray test, skipped with it.
    auto hidden = f.enemy(0, 3);
    f.wall(-2, 2, 2, 2);
    EXPECT_EQ(search(Vector3d(), false, false), hidden);
    EXPECT_EQ(search(Vector3d(), true, false), alive);

    // Off screen (below the camera): skipped with the camera test only.
    auto below = f.enemy(0, -12);
    auto seen = f.enemy(0, -6);
    EXPECT_EQ(search(Vector3d(0, -10, 0), false, false), below);
    EXPECT_EQ(search(Vector3d(0, -10, 0), true, true), seen);

    // A tie goes to the one earlier in the group.
    Field g;
    auto first = g.enemy(3, 0);
    auto second = g.enemy(-3, 0);
    EXPECT_EQ(libai::getNearestAnimator(g.scene->enemies(), Vector3d(), true, true), first);
    (void)far, (void)dead, (void)second;
}

// ---- standing and wandering -------------------------------------------------

TEST(NoWalkAI, AimsAtItsCharacterAndPressesNothing) {
    Field f;
    auto d = f.enemy(3, 4, 1);
    f.ok("c = ai.createNoWalkAI()");
    d->addChild(f.node("c"), 0.0);
    f.enter();
    const Input& in = f.node("c")->getInput();
    EXPECT_VEC(aimOf(in), 3, 4, 1);
    d->position = Vector3d(-1, 2, 0);
    f.update();
    EXPECT_VEC(aimOf(in), -1, 2, 0);
    EXPECT_EQ(buttonsOf(in), "----");
}

// Counts the updates of `td` until the wandering direction changes.
int updatesUntilTurn(Field& f, const Dummy& d, const Input& in, double td) {
    const Vector3d before = aimOf(in) - d.position;
    for (int n = 1; n <= 1000; ++n) {
        f.update(td);
        const Vector3d now = aimOf(in) - d.position;
        if ((now - before).length() > 1e-9) return n;
    }
    return -1;
}

TEST(TalkableAI, WandersTwoUnitsAwayAndTurnsEverySixtyFrames) {
    Field f;
    auto d = f.enemy(5, 5, 2);
    f.ok("c = ai.createTalkableAI()");
    d->addChild(f.node("c"), 0.0);
    f.enter();
    const Input& in = f.node("c")->getInput();
    const Vector3d offset = aimOf(in) - d->position;
    EXPECT_NEAR(std::hypot(offset.x, offset.y), 2.0, 1e-12);
    EXPECT_EQ(offset.z, 0.0);
    EXPECT_EQ(buttonsOf(in), "----");

    EXPECT_EQ(updatesUntilTurn(f, *d, in, 1.0), 60);
    EXPECT_EQ(updatesUntilTurn(f, *d, in, 0.5), 120);
    // 59.5 frames, then a step of 1: the turn leaves 0.5, so the next one
    // comes half a frame early.
    f.update(0.5, 119);
    EXPECT_EQ(updatesUntilTurn(f, *d, in, 1.0), 1);
    EXPECT_EQ(updatesUntilTurn(f, *d, in, 0.5), 119);
    // It follows its character.
    d->position = Vector3d(-3, 0, 0);
    f.update();
    EXPECT_NEAR((aimOf(in) - d->position).length(), 2.0, 1e-12);
}

// ---- random -----------------------------------------------------------------

TEST(Random, IntegersInRangeNumbersOtherwise) {
    Field f;
    f.ok("ones = {ai.random(1), ai.random(0), ai.random(-3), ai.random(0.4), ai.random(0/0), ai.random(-1/0)}\n"
         "for i, v in ipairs(ones) do assert(v == 1, i) end\n"
         "seen = {}\n"
         "for i = 1, 400 do local r = ai.random('4'); assert(r == math.floor(r) and r >= 1 and r <= 4); "
         "seen[r] = true end\n"
         "assert(seen[1] and seen[2] and seen[3] and seen[4])\n"
         "for i = 1, 50 do local r = ai.random(1e12); assert(r == math.floor(r) and r >= 1 and r <= 2147483647) end\n"
         "fractions = 0\n"
         "for i = 1, 50 do for _, r in ipairs({ai.random(), ai.random(nil), ai.random('x'), ai.random({})}) do "
         "  assert(r >= 0 and r <= 1); if r ~= math.floor(r) then fractions = fractions + 1 end end end\n"
         "assert(fractions > 150)\n"
         "big = 0\n"
         "for i = 1, 50 do if ai.random(1e12) > 1e6 then big = big + 1 end end\n"
         "assert(big > 40)");
    // The same seed gives the same numbers.
    auto draw = [&] {
        Random::seed(7);
        f.ok("a, b, c = ai.random(6), ai.random(1000), ai.random()");
        return std::to_string(f.number("a")) + " " + std::to_string(f.number("b")) + " " + std::to_string(f.number("c"));
    };
    EXPECT_EQ(draw(), draw());
}

// ---- the enemy controller ---------------------------------------------------

// An enemy stand-in "me" (clips stand 0, run 1) driven by an EnemyAI made
// with `args`, and the player "hero" (clip avoid 5). Both stand idle at
// animation 0 until the test says otherwise; the scene has entered.
struct Chase {
    Field f;
    std::shared_ptr<Dummy> me, hero;
    std::shared_ptr<NodeAnimator> ai;

    Chase(const std::string& args, const Vector3d& at, const Vector3d& heroAt) {
        hero = f.player(heroAt.x, heroAt.y, heroAt.z);
        hero->clips = {{"avoid", 5}};
        me = f.enemy(at.x, at.y, at.z);
        me->clips = {{"stand", 0}, {"run", 1}};
        f.ok("c = ai.createEnemyAI(" + args + ")");
        ai = f.node("c");
        me->addChild(ai, 0.0);
        f.enter();
    }
    const Input& in() const { return ai->getInput(); }
    std::string step() {
        f.update();
        return buttonsOf(in());
    }
};

TEST(EnemyAI, AttacksWithinShortRangeInclusiveHeightIgnored) {
    const struct {
        Vector3d hero;
        bool out;
        const char* buttons;
    } cases[] = {
        {Vector3d(3, 0, 0), false, "A---"},
        {Vector3d(0, -3, 7), false, "A---"},
        {Vector3d(3.001, 0, 0), false, "----"},
        // Off screen it does not attack, unless it may.
        {Vector3d(61, 0, 0), false, "----"},
        {Vector3d(61, 0, 0), true, "A---"},
    };
    for (const auto& c : cases) {
        const Vector3d at = c.hero.x > 50 ? Vector3d(60, 0, 0) : Vector3d();
        Chase chase(std::string("3, 0, ") + (c.out ? "true" : "false"), at, c.hero);
        EXPECT_EQ(chase.step(), c.buttons) << c.hero.x << " " << c.hero.y << " " << c.hero.z;
        // Without a button it goes for the target, on screen or not.
        if (std::string(c.buttons) == "----") EXPECT_VEC(aimOf(chase.in()), c.hero.x, c.hero.y, c.hero.z);
    }
}

// Its maker never refuses: numeric strings count, anything else is 0, the
// flag follows Lua truth.
TEST(EnemyAI, MakerReadsWhatItIsGiven) {
    const struct {
        const char* args;
        double at, heroX;
        const char* buttons;
    } cases[] = {
        {"'3', {}, 'yes'", 60, 63, "A---"},  // short range 3, attacks from off screen
        {"'3', {}, false", 60, 63, "----"},
        {"'x', nil, nil", 0, 0, "A---"},  // short range 0: only on the same spot
        {"'x', nil, nil", 0, 0.01, "----"},
        {"", 0, 0, "A---"},
    };
    for (const auto& c : cases) {
        Chase chase(c.args, Vector3d(c.at, 0, 0), Vector3d(c.heroX, 0, 0));
        EXPECT_EQ(chase.step(), c.buttons) << c.args << " " << c.heroX;
    }
}

TEST(EnemyAI, LongRangeMovesAreDecidedOncePerFifteenToFortyFiveFreeFrames) {
    Chase chase("1, 20, false", Vector3d(), Vector3d(10, 0, 0));
    // The first free update decides at once, with the first random number.
    Random::seed(99);
    const double first = Random::instance().get() * 30.0 + 15.0;
    const double second = Random::instance().get() * 30.0 + 15.0;
    Random::seed(99);
    EXPECT_EQ(chase.step(), "-S--");
    // Busy with the move: the button stays held and no time passes.
    chase.me->setClip(7);
    for (int i = 0; i < 50; ++i) ASSERT_EQ(chase.step(), "-S--") << i;
    chase.me->setClip(1);
    int n = 1;
    while (chase.step() == "----") ++n;
    EXPECT_EQ(n, int(std::ceil(first)));
    n = 1;
    while (chase.step() == "----") ++n;
    EXPECT_EQ(n, int(std::ceil(second)));
    EXPECT_GE(n, 15);
    EXPECT_LE(n, 45);
}

TEST(EnemyAI, TerrainOnTheWayCancelsTheLongRangeMove) {
    Chase chase("1, 20, false", Vector3d(), Vector3d(10, 0, 0));
    chase.f.wall(5, -5, 5, 5);
    for (int i = 0; i < 120; ++i) ASSERT_EQ(chase.step(), "----") << i;
    // Cleared again, the next decision goes through.
    chase.f.walls.back()->leave();
    int n = 0;
    while (chase.step() == "----" && n < 60) ++n;
    EXPECT_LT(n, 45);
}

TEST(EnemyAI, SideStepsAfterThirtySlowFramesAlternatingSides) {
    Chase chase("1, 0, false", Vector3d(), Vector3d(10, 0, 0));
    auto aimAt = [&](int updates) {
        for (int i = 0; i < updates; ++i) chase.step();
        return aimOf(chase.in());
    };
    EXPECT_VEC(aimAt(29), 10, 0, 0);  // straight at the target
    EXPECT_VEC(aimAt(1), 2, -2, 0);   // +1: ahead and to the right
    EXPECT_VEC(aimAt(29), 2, -2, 0);
    EXPECT_VEC(aimAt(1), 2, 2, 0);  // -1
    EXPECT_VEC(aimAt(30), 2, -2, 0);  // +1 again
    // While it is fast the count grows; slowed down, it turns at once.
    chase.me->velocity = Vector3d(0, 2.1, 0);
    EXPECT_VEC(aimAt(45), 2, -2, 0);
    chase.me->velocity = Vector3d(0, 2, 0);
    EXPECT_VEC(aimAt(1), 2, 2, 0);
}

// The side step's unit vector toward the target has all three components:
// a target above the enemy lifts the point it aims at, and one straight
// above leaves no side at all. On the enemy's own spot the direction is +X.
// A busy enemy decides no attack, so even a target within reach is walked
// around.
TEST(EnemyAI, TheSideStepFollowsTheTargetInThreeDimensions) {
    const struct {
        Vector3d offset;  // of the target from the enemy
        bool busy;
        Vector3d right, left;  // aims of the side steps +1 and -1, from the enemy
    } cases[] = {
        {Vector3d(3, 0, 4), false, Vector3d(1.2, -1.2, 1.6), Vector3d(1.2, 1.2, 1.6)},
        {Vector3d(0, -6, 8), false, Vector3d(-1.2, -1.2, 1.6), Vector3d(1.2, -1.2, 1.6)},
        {Vector3d(0, 0, 5), true, Vector3d(0, 0, 2), Vector3d(0, 0, 2)},
        {Vector3d(0, 0, 0), true, Vector3d(2, -2, 0), Vector3d(2, 2, 0)},
    };
    const Vector3d e(1, 1, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset.x) + " " + std::to_string(c.offset.y) + " " + std::to_string(c.offset.z));
        Chase chase("1, 0, false", e, e + c.offset);
        if (c.busy) chase.me->setClip(7);
        for (int i = 0; i < 30; ++i) ASSERT_EQ(chase.step(), "----");
        const Vector3d right = aimOf(chase.in()) - e;
        for (int i = 0; i < 30; ++i) chase.step();
        const Vector3d left = aimOf(chase.in()) - e;
        EXPECT_VEC(right, c.right.x, c.right.y, c.right.z);
        EXPECT_VEC(left, c.left.x, c.left.y, c.left.z);
    }
}

TEST(EnemyAI, ChoosesTheNearestLivingPlayerAndStandsWithoutOne) {
    Chase chase("1, 0, false", Vector3d(), Vector3d(10, 0, 0));
    chase.step();
    EXPECT_VEC(aimOf(chase.in()), 10, 0, 0);
    auto near = chase.f.player(0, 6, 0, 2);
    auto dead = chase.f.player(0, 1, 0, 3, 0);
    chase.step();
    EXPECT_VEC(aimOf(chase.in()), 10, 0, 0);  // the choice stays
    // Back to standing: it chooses again.
    chase.me->setClip(0, 0.0, Timer::CHANGE);
    chase.step();
    EXPECT_VEC(aimOf(chase.in()), 0, 6, 0);
    chase.me->setClip(0);
    // The target leaves the tree: the other one.
    NodeAnimator::terminate(near);
    chase.step();
    EXPECT_VEC(aimOf(chase.in()), 10, 0, 0);
    // Nobody left in reach: it stands where it is, buttons up.
    chase.hero->position = Vector3d(100, 0, 0);
    NodeAnimator::terminate(chase.hero);
    chase.me->position = Vector3d(1, 1, 0);
    EXPECT_EQ(chase.step(), "----");
    EXPECT_VEC(aimOf(chase.in()), 1, 1, 0);
    (void)dead;
}

TEST(EnemyAI, KeepsAimingWhereADodgingTargetWas) {
    Chase chase("3, 0, false", Vector3d(), Vector3d(2, 0, 0));
    // Free to aim only after a change to standing or running, or a loop.
    EXPECT_EQ(chase.step(), "A---");
    EXPECT_VEC(aimOf(chase.in()), 0, 0, 0);
    chase.me->setClip(0, 0.0, Timer::CHANGE);
    chase.step();
    EXPECT_VEC(aimOf(chase.in()), 2, 0, 0);
    chase.me->setClip(0);
    // The target starts to avoid: the aim stays behind.
    chase.hero->setClip(5, 0.0, Timer::CHANGE);
    chase.step();
    chase.hero->position = Vector3d(0, 2, 0);
    chase.hero->setClip(5);
    EXPECT_EQ(chase.step(), "A---");
    EXPECT_VEC(aimOf(chase.in()), 2, 0, 0);
    // A loop of its own clip takes it up again.
    chase.me->setClip(0, 0.0, Timer::LOOP);
    chase.step();
    EXPECT_VEC(aimOf(chase.in()), 0, 2, 0);
}

// ---- the same interface as a player -------------------------------------------

// A controller node whose state the test writes.
class Pad : public NodeAnimator {
public:
    const Input& getInput() const override { return input; }
    InputBase input;
};

struct Frame {
    Vector3d position;
    int animation;
    Vector3d aim;
    bool buttons[5];
};

// An enemy with a body, a clock, a run towards the aim and an attack on
// button 0, in an arena with a standing player 6 units away; driven by an
// EnemyAI, or by a plain controller replaying `replay` (the controller's
// state after ENTER and after each update).
std::vector<Frame> chase(const std::vector<Frame>* replay) {
    Random::seed(5);
    luahost::Arena arena;
    const std::string status =
        "machine.createCharacterStatus(1, 0, commands.createFraction(1, 1), 50, 50, 0, commands.createFraction(1, 1), {})";
    arena.fighter("createPlayerMachine", "player", "hero", 1, 6, 0, status);
    auto pad = std::make_shared<Pad>();
    if (replay)
        arena.set("ctl", std::shared_ptr<NodeAnimator>(pad));
    else
        arena.ok("ctl = ai.createEnemyAI(1.5, 0, true)");
    arena.fighter("createNamedCollisionMachine", "enemy", "foe", 2, 0, 0, status, "{}",
                  "{commands.createStandardTimerUpdater(), commands.goTowardCursor(5, 2), "
                  "commands.changeAnimationIfButtonPushed(1, 0, 0), commands.connectAnimation(0, 0), "
                  "commands.attachInput(ctl)}");
    std::shared_ptr<NodeAnimator> foe = arena.node("foe");
    std::shared_ptr<NodeAnimator> ctl = arena.node("ctl");
    std::vector<Frame> frames;
    auto record = [&] {
        const Input& in = ctl->getInput();
        Frame fr{foe->getPosition(), foe->getTimer().current.index, in.getAxis(Input::AXES_ACTION), {}};
        for (int b = 0; b < 5; ++b) fr.buttons[b] = in.getButton(Input::Buttons(b));
        frames.push_back(fr);
    };
    auto play = [&](size_t k) {
        if (!replay) return;
        pad->input.axes[Input::AXES_ACTION] = (*replay)[k].aim;
        for (int b = 0; b < 5; ++b) pad->input.buttons[b] = (*replay)[k].buttons[b];
    };
    arena.enter();
    play(0);
    record();
    for (size_t k = 1; k <= 90; ++k) {
        arena.update();
        play(k);
        record();
    }
    return frames;
}

TEST(EnemyAI, DrivesACharacterExactlyAsAPlayerWithTheSameInputWould) {
    const std::vector<Frame> ai = chase(nullptr);
    const std::vector<Frame> again = chase(nullptr);
    const std::vector<Frame> twin = chase(&ai);
    ASSERT_EQ(ai.size(), twin.size());
    bool ran = false, attacked = false;
    for (size_t k = 0; k < ai.size(); ++k) {
        for (const std::vector<Frame>* other : {&again, &twin}) {
            EXPECT_EQ(ai[k].position.x, (*other)[k].position.x) << k;
            EXPECT_EQ(ai[k].position.y, (*other)[k].position.y) << k;
            EXPECT_EQ(ai[k].position.z, (*other)[k].position.z) << k;
            EXPECT_EQ(ai[k].animation, (*other)[k].animation) << k;
        }
        EXPECT_EQ(ai[k].aim.x, again[k].aim.x) << k;
        ran = ran || ai[k].position.x > 1.0;
        attacked = attacked || ai[k].animation == 1;
    }
    // It ran to the player and attacked it.
    EXPECT_TRUE(ran);
    EXPECT_TRUE(attacked);
}

}  // namespace
