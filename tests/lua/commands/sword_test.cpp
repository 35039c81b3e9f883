// Sword, blade and Kesh trajectories on a one-bone armature whose blade
// swings about the character: launching, contact tests and sweeps along the
// samples, the end of a swing, the critical sweet spot, and the charged
// strength.
#include <gtest/gtest.h>

#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/armature_writer.hpp"
#include "support/qdm_writer.hpp"
#include "support/tempdir.hpp"
#include "vx/core/resource.hpp"
#include "lua/commands/sword.hpp"
#include "lua/commands/timer_command.hpp"
#include "lua/host/arena.hpp"
#include "vx/file/path.hpp"
#include "vx/anim/armature.hpp"

namespace {

using libcommands::SwordTrajectoryAnimator;
using libcommands::SwordTrajectoryLauncher;
using luahost::Arena;
using luahost::Fighter;
using Event = Animator::Event;

// A blade carried by one bone that turns about Z by 0.1 rad per frame over
// 31 frames (animation 0); animation 1 stands still.
VxArmature swingingBlade() {
    const std::string bytes = testsupport::writeTurningBone();
    return std::make_shared<VxArmatureInstance>(
        std::make_shared<VxFileData>(static_cast<const void*>(bytes.data()), bytes.size()));
}

// The armature and transform of a character (its skinned mesh and
// rotation in the game).
class Skeleton : public Command {
public:
    const Command* find(Type type) const override { return type == ARMATURE || type == TRANSFORM ? this : nullptr; }
    const VxArmature& getArmature() const override { return armature; }
    std::shared_ptr<MeshTransform> getTransform() const override { return transform; }

    VxArmature armature = swingingBlade();
    std::shared_ptr<MeshTransform> transform = std::make_shared<NoRotationTransform>(nullptr);
};

// A charge timer whose time the test sets.
class Charge : public libcommands::TimerCommand {
public:
    void set(double t) { time = t; }
};

std::string status(int attackPoint, int resistPoint, int life = 1000) {
    return "machine.createCharacterStatus(" + std::to_string(attackPoint) + ", 0, commands.createFraction(1, 1), " +
           std::to_string(life) + ", " + std::to_string(life) + ", " + std::to_string(resistPoint) +
           ", commands.createFraction(1, 1), {})";
}

// The blade: edges 0.5 and 2.5 ahead of the bone (length 2), 16 samples
// over the 30 frames (one every 2 frames, 0.2 rad apart), so that sample j
// points at 0.2 j rad in the world while the hero faces angle 0; an attack
// of the owner's point with pause 0 and velocity 0.
const char* const kBlade =
    "loc = commands.createSwordTrajectoryLocation(0, commands.createVector(0, 0.5, 0), commands.createVector(0, 2.5, 0))\n"
    "period = commands.createSwordTrajectoryPeriod(16, 30)\n"
    "a = commands.createAttackResult(hitEffect, 0, 0, 0, commands.createFraction(1, 1))\n";

// A hero (player, attack point 20) at the origin holding the skeleton;
// receivers are enemies with thin bodies 1.5 away, each with a resist
// point of its own, so the hero's replies tell them apart (damage 20 − r).
struct Plain : AnimatorFactory {
    std::shared_ptr<NodeAnimator> create() override { return std::make_shared<NodeAnimator>(); }
};

struct Swing {
    Arena arena;
    std::shared_ptr<Skeleton> skeleton = std::make_shared<Skeleton>();
    std::shared_ptr<Charge> charge = std::make_shared<Charge>();
    std::shared_ptr<AnimatorFactory> strong = std::make_shared<Plain>();
    Fighter hero;
    std::shared_ptr<Command> launcher;

    // `make` makes the launcher `c` from the globals of kBlade and the
    // globals `charge` (a charge timer) and `strong` (a factory).
    explicit Swing(const std::string& make, double heroAngle = 0.0) {
        arena.set("skeleton", std::shared_ptr<Command>(skeleton));
        arena.set("charge", std::shared_ptr<Command>(charge));
        arena.set("strong", strong);
        hero = arena.fighter("createPlayerMachine", "player", "hero", 1, 0, 0, status(20, 0), "{}", "{skeleton}");
        hero.facing->angle = Angle(heroAngle);
        arena.ok(std::string(kBlade) + "c = " + make);
        launcher = arena.command("c");
    }
    // An enemy 1.5 from the hero in the direction `angle`.
    Fighter receiver(const std::string& name, double angle, int resist, double width = 0.1) {
        return arena.fighter("createNamedCollisionMachine", "enemy", name, 2, 1.5 * std::cos(angle),
                             1.5 * std::sin(angle), status(1, resist), "{}", "{}", width);
    }
    void start() { arena.enter(); }
    // The launcher's ENTER, as a dispatcher gives it when the attack starts.
    void launch(double td = 0.0) {
        Event e(Event::ENTER);
        e.update.td = td;
        launcher->executeCommand(*hero.node, e);
    }
    // One update with the hero's clock at (index, time).
    void at(double time, int index = 0) {
        Arena::setClock(*hero.node, index, time);
        arena.update();
    }
    SwordTrajectoryLauncher& sword() { return dynamic_cast<SwordTrajectoryLauncher&>(*launcher); }
    SwordTrajectoryAnimator& trajectory() { return *sword().trajectory; }
    bool swinging() { return trajectory().parent != nullptr; }
};

const char* const kPlain = "commands.createSwordTrajectory(0xFF000080, 1, loc, period, "
                           "commands.createSwordTrajectoryCollision(0.2, 0), a)";
const char* const kSweeping = "commands.createSwordTrajectory(0xFF000080, 1, loc, period, "
                              "commands.createSwordTrajectoryCollision(0.2, 3), a)";

TEST(Sword, ContactTestsEachNewSampleOnceNewestFirst) {
    Swing s(kPlain);
    s.receiver("r0", 0.0, 0);  // only sample 0, which is never tested
    s.receiver("r1", 0.2, 1);
    s.receiver("r4", 0.8, 4);
    Fighter wide = s.receiver("wide", 1.4, 7, 0.6);  // touched by samples 6, 7 and 8
    s.start();
    s.launch();
    EXPECT_EQ(s.trajectory().parent, s.hero.node.get());
    s.at(8.0);  // samples 4, 3, 2, 1
    EXPECT_EQ(s.hero.hits->take(), "ATTACK 16 0; ATTACK 19 0");
    EXPECT_EQ(s.trajectory().testedIndex, 4);
    s.at(20.0);
    s.at(30.0);
    EXPECT_EQ(s.hero.hits->take(), "ATTACK 13 0") << "a receiver touched by many samples is hit once";
    EXPECT_EQ(wide.hits->take(), "RECEIVE 13 0");
}

TEST(Sword, SweepsEveryKSamplesDownToTheTestedIndex) {
    Swing s(kSweeping);
    Fighter r0 = s.receiver("r0", 0.0, 0);
    Fighter r1 = s.receiver("r1", 0.3, 1);  // between samples 1 and 2: only the sweep from 1 passes
    Fighter between = s.receiver("between", 0.5, 2);
    Fighter r11 = s.receiver("r11", 2.3, 11);
    s.start();
    s.launch();
    s.at(20.0);  // last 10: sweeps 7 to 10, 4 to 7, 1 to 4
    EXPECT_EQ(r0.hits->take(), "");
    EXPECT_EQ(r1.hits->take(), "RECEIVE 19 0");
    EXPECT_EQ(between.hits->take(), "RECEIVE 18 0");
    EXPECT_EQ(r11.hits->take(), "");
    s.at(22.0);  // last 11: 8 lies below the tested 10, nothing is swept
    EXPECT_EQ(s.trajectory().testedIndex, 11);
    EXPECT_EQ(r11.hits->take(), "");
    s.at(28.0);  // last 14: 11 to 14 (a shape the sweep starts in is not reported)
    EXPECT_EQ(r11.hits->take(), "RECEIVE 9 0");

    Swing early(kSweeping);
    Fighter near = early.receiver("near", 0.2, 1);
    early.start();
    early.launch();
    early.at(4.0);  // last 2: 2 - 3 is below 0
    EXPECT_EQ(early.trajectory().testedIndex, 2);
    EXPECT_EQ(near.hits->take(), "");
}

TEST(Sword, SwingEndsAndTheSameNodeStartsAgain) {
    Swing s(kPlain);
    Fighter r1 = s.receiver("r1", 0.2, 1);
    s.start();
    s.launch();
    const SwordTrajectoryAnimator* first = &s.trajectory();
    s.at(2.0);
    EXPECT_EQ(r1.hits->take(), "RECEIVE 19 0");
    s.launch();  // still swinging: nothing is added
    EXPECT_EQ(s.hero.node->countChildren(), 1u);
    s.at(4.0, 1);  // another animation
    EXPECT_FALSE(s.swinging());

    Arena::setClock(*s.hero.node, 0, 0.0);
    s.launch();
    EXPECT_EQ(&s.trajectory(), first) << "one node, re-added";
    EXPECT_TRUE(s.swinging());
    EXPECT_EQ(s.trajectory().testedIndex, 0);
    s.at(2.0);
    EXPECT_EQ(r1.hits->take(), "RECEIVE 19 0") << "a new hit list";
    s.at(31.0);
    EXPECT_TRUE(s.swinging());
    s.at(38.0);  // only the last sample is left
    EXPECT_FALSE(s.swinging());
}

TEST(Sword, TrajectoryBesideItsCharacterEndsWhenTheCharacterLeaves) {
    Swing s(kPlain);
    s.arena.ok("commands.toChildSwordTrajectory(c)");
    s.start();
    s.launch();
    EXPECT_EQ(s.trajectory().parent, s.hero.node->parent) << "added to the players group";
    EXPECT_EQ(s.trajectory().getPosition().x, 0.0) << "where the group stands";
    s.at(2.0);
    EXPECT_TRUE(s.swinging());
    NodeAnimator::terminate(s.hero.node);
    s.arena.update();
    EXPECT_FALSE(s.swinging());

    // A character that no longer exists ends it too.
    Swing gone(kPlain);
    gone.arena.ok("commands.toChildSwordTrajectory(c)");
    gone.start();
    gone.launch();
    const std::shared_ptr<SwordTrajectoryAnimator> kept = gone.sword().trajectory;
    NodeAnimator::terminate(gone.hero.node);
    gone.hero = Fighter();
    gone.arena.ok("hero = nil\ncollectgarbage()");
    EXPECT_TRUE(kept->meshOwner.expired());
    gone.arena.update();
    EXPECT_EQ(kept->parent, nullptr);

    EXPECT_NE(s.arena.run("commands.toChildSwordTrajectory(commands.noneCommand())").find(
                  "bad argument #1 to 'toChildSwordTrajectory'"),
              std::string::npos);
}

TEST(Sword, FirstLaunchTakesTheAnimationStartAndBodyOfItsNode) {
    Swing s(kPlain);
    s.start();
    Arena::setClock(*s.hero.node, 1, 1.0);
    s.launch(2.0);  // begin 1 - 2 is below 0
    const SwordTrajectoryMesh::Source& m = s.sword().source.mesh;
    EXPECT_EQ(m.period.animation, 1);
    EXPECT_EQ(m.period.time.begin, 0.0);
    EXPECT_EQ(m.period.time.length, 30.0);
    EXPECT_EQ(m.location.armature, s.skeleton->armature);
    EXPECT_EQ(m.transform, s.skeleton->transform);
    EXPECT_EQ(s.trajectory().animation, 1);

    Swing later(kPlain);
    later.start();
    Arena::setClock(*later.hero.node, 0, 5.0);
    later.launch(2.0);
    EXPECT_EQ(later.sword().source.mesh.period.time.begin, 3.0);

    // A launching node without a parent cannot be followed.
    Swing loose(kPlain);
    NodeAnimator::terminate(loose.hero.node);
    try {
        loose.launch();
        ADD_FAILURE() << "launched";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "the node has no parent");
    }
}

TEST(Sword, BladeShapeAndAppearance) {
    const struct {
        double width;
        bool capsule;
    } shapes[] = {{0.5, true}, {3.0, false}, {0.0, false}, {2.0, false}};
    for (const auto& c : shapes) {
        Swing s("commands.createSwordTrajectory(0xFF000080, 1, loc, period, commands.createSwordTrajectoryCollision(" +
                std::to_string(c.width) + ", 0), a)");
        s.start();
        s.launch();
        const VxShapePtr& shape = s.trajectory().shape;
        if (c.capsule) {
            EXPECT_NE(dynamic_cast<VxCapsule*>(shape.get()), nullptr) << c.width;
        } else {
            ASSERT_NE(dynamic_cast<VxSphere*>(shape.get()), nullptr) << c.width;
            EXPECT_FLOAT_EQ(static_cast<btSphereShape*>(shape->ptr())->getRadius(), 1.0f) << "half the blade";
        }
    }

    const struct {
        const char* appearance;
        unsigned attribute;
        VxColor color;
    } looks[] = {
        {"0xFF000080", VxMaterial::USE_COLOR, VxColor(255, 0, 0, 128)},
        {"''", VxMaterial::USE_COLOR, VxColor(255, 255, 255, 255)},
        {"true", VxMaterial::USE_COLOR, VxColor(255, 255, 255, 255)},
    };
    for (const auto& l : looks) {
        Swing s(std::string("commands.createSwordTrajectory(") + l.appearance +
                ", 3, loc, period, commands.createSwordTrajectoryCollision(1, 0), a)");
        const SwordTrajectoryMesh::Source& m = s.sword().source.mesh;
        EXPECT_EQ(m.material.attribute, l.attribute) << l.appearance;
        EXPECT_EQ(m.material.blendMode, VxMaterial::SCREEN);
        EXPECT_EQ(m.color.r, l.color.r);
        EXPECT_EQ(m.color.g, l.color.g);
        EXPECT_EQ(m.color.a, l.color.a) << l.appearance;
    }
}

TEST(Sword, RefusedArguments) {
    Swing s(kPlain);
    s.arena.ok("col = commands.createSwordTrajectoryCollision(1, 0)\n"
               "src = commands.createSwordTrajectorySource(1, 0, loc, period, col, a)");
    const struct {
        const char* call;
        const char* message;
    } rows[] = {
        {"commands.createSwordTrajectoryPeriod(1, 30)", "bad argument #1 to 'createSwordTrajectoryPeriod'"},
        {"commands.createSwordTrajectoryPeriod(65537, 30)", "bad argument #1"},
        {"commands.createSwordTrajectoryPeriod(0/0, 30)", "bad argument #1"},
        {"commands.createSwordTrajectoryPeriod(2, 0/0)", "bad argument #2"},
        {"commands.createSwordTrajectoryCollision(math.huge, 0)", "bad argument #1 to 'createSwordTrajectoryCollision'"},
        {"commands.createSwordTrajectoryLocation(0, 1, loc)", "bad argument #2"},
        {"commands.createSwordTrajectory(1, 4, loc, period, col, a)", "bad argument #2 to 'createSwordTrajectory'"},
        {"commands.createSwordTrajectory(1, 0, period, period, col, a)", "bad argument #3"},
        {"commands.createSwordTrajectory(1, 0, loc, loc, col, a)", "bad argument #4"},
        {"commands.createSwordTrajectory(1, 0, loc, period, period, a)", "bad argument #5"},
        {"commands.createSwordTrajectorySource(1, 0, loc, period, col, col)", "bad argument #6"},
        {"commands.createSwordTrajectory('no/such.png', 0, loc, period, col, a)", "couldn't read"},
        {"commands.createBladeTrajectory(c, 0, 0, 0, 1, a)", "bad argument #1 to 'createBladeTrajectory'"},
        {"commands.createBladeTrajectory(src, 0, 0/0, 0, 1, a)", "bad argument #3"},
        {"commands.createBladeTrajectory(src, 0, 0, 0, math.huge, a)", "bad argument #5"},
        {"commands.createKeshTrajectory(1, 0, loc, period, col, a, 7, 0.5, hitEffect)", "bad argument #7"},
        {"commands.createKeshTrajectory(1, 0, loc, period, col, a, charge, 0/0, hitEffect)", "bad argument #8"},
        {"commands.createKeshTrajectory(1, 0, loc, period, col, a, charge, math.huge, hitEffect)", "bad argument #8"},
    };
    for (const auto& r : rows) {
        const std::string e = s.arena.run(r.call);
        EXPECT_NE(e.find(r.message), std::string::npos) << r.call << ": " << e;
    }
}

TEST(Sword, SwingOfACharacterBuiltFromItsScript) {
    // The character as a script builds it: skinned mesh, upright rotation,
    // a clock that runs, and the launcher, which launches on its ENTER.
    testsupport::TempDir dir;
    const std::string armature = dir.put("blade.arm", testsupport::writeTurningBone());
    const std::string model =
        dir.put("blade.qdm", testsupport::writeQdm({testsupport::makeSquare(testsupport::QDM_WEIGHTS, "blade", 1.0f, {0})}));
    Arena arena;
    auto hits = std::make_shared<luahost::HitRecorder>();
    arena.set("hits", std::shared_ptr<Command>(hits));
    arena.ok(std::string(kBlade) + "skin = commands.createSkinMesh('" + armature + "', '" + model + "')\n"
             "hero = machine.createPlayerMachine(" + status(20, 0) + ", 'hero', 1, 5, 6, {})\n"
             "local list = commands.createCommandList()\n"
             "for _, c in ipairs({commands.createCharacterController(0.6, 1.8, hero), commands.createTimer(0),\n"
             "    commands.createStandardTimerUpdater(), skin, commands.addZRotation(skin), hits,\n"
             "    commands.createSwordTrajectory(0xFFFFFFFF, 0, loc, period,\n"
             "        commands.createSwordTrajectoryCollision(0.2, 0), a)}) do\n"
             "  commands.addToCommandList(list, c)\n"
             "end\n"
             "machine.setCommandToMachine(hero, list)\n"
             "action.addPlayer(scene, hero)\n"
             "commands.setPosition(hero, commands.createVector(0, 0, 0.9))\n"
             "commands.setAngle(hero, math.pi / 2)\n");
    // Facing +Y, sample j points at pi/2 + 0.2 j.
    const std::string st = status(1, 4);
    Fighter first = arena.fighter("createNamedCollisionMachine", "enemy", "first", 2, 1.5 * std::cos(M_PI / 2),
                                  1.5 * std::sin(M_PI / 2), st, "{}", "{}", 0.1);
    Fighter fourth = arena.fighter("createNamedCollisionMachine", "enemy", "fourth", 3, 1.5 * std::cos(M_PI / 2 + 0.8),
                                   1.5 * std::sin(M_PI / 2 + 0.8), st, "{}", "{}", 0.1);
    arena.enter();
    const std::shared_ptr<NodeAnimator> hero = arena.node("hero");
    ASSERT_EQ(hero->countChildren(), 1u) << "launched at ENTER";
    for (int i = 0; i < 12; ++i) arena.update();
    EXPECT_EQ(hits->take(), "ATTACK 16 0");
    EXPECT_EQ(fourth.hits->take(), "RECEIVE 16 0");
    EXPECT_EQ(first.hits->take(), "") << "sample 0 is never tested";
    VxCache_clear();
}

// ---- blade ----------------------------------------------------------------

// A blade whose sweet spot lies 2 ahead of the hero, 0.5 wide, dealing
// attack point 50 there (with the hero's ratio) and 20 elsewhere.
struct Blade : Swing {
    Blade()
        : Swing("commands.createBladeTrajectory(commands.createSwordTrajectorySource(1, 0, loc, period, "
                "commands.createSwordTrajectoryCollision(0.2, 0), a), 0, 2, 0, 0.5, "
                "commands.createAttackResult(hitEffect, 3, 0, 0, commands.createFraction(5, 2)))") {}
    // The record the trajectory answers for a hit at `point`.
    AttackResult answer(const Vector3d& point) {
        Event e(Event::RECEIVE);
        e.collision.point = &point;
        AttackResult r;
        Animator::Args args{Animator::Args::ATTACKRESULT_GET, &e};
        EXPECT_EQ(trajectory()(args, &r), &r);
        return r;
    }
    Vector3d spot() {
        const NodeAnimator& h = *hero.node;
        return h.getPosition() + h.toWorldDirection(Vector3d(0, 2, 0));
    }
};

TEST(Blade, CriticalWithinTheMerginOfTheSweetSpotThatTurnsWithTheCharacter) {
    Blade b;
    b.start();
    b.launch();
    EXPECT_EQ(b.trajectory().getAttackResult(), nullptr) << "answered per hit";
    const Vector3d at = b.spot() + Vector3d(0.5, 0, 0);
    const AttackResult critical = b.answer(at);
    EXPECT_EQ(critical.pause, 3.0);
    EXPECT_EQ(critical.damage.point, 20) << "both records carry the owner's status";
    EXPECT_EQ(critical.damage.ratio.n, 5);
    const AttackResult normal = b.answer(b.spot() + Vector3d(0.5 + 1e-9, 0, 0));
    EXPECT_EQ(normal.pause, 0.0);
    EXPECT_EQ(normal.damage.point, 20);
    EXPECT_EQ(normal.damage.ratio.n, 1);

    b.hero.facing->angle = Angle(M_PI / 2);  // the spot moves to (0, 2)
    EXPECT_EQ(b.answer(at).pause, 0.0);
    EXPECT_EQ(b.answer(b.spot()).pause, 3.0);
    Animator::Args laps{Animator::Args::LAPS_GET, nullptr};
    int n = 0;
    EXPECT_EQ(b.trajectory()(laps, &n), nullptr);

    // A receiver reads it through the machine's attack-result lookup.
    Fighter foe = b.receiver("foe", M_PI / 2, 0);
    const Vector3d point = b.spot();
    Event e(Event::RECEIVE);
    e.collision.point = &point;
    e.collision.attacker = &b.trajectory();
    e.collision.receiver = foe.node.get();
    foe.node->execute(e);
    EXPECT_EQ(foe.hits->take(), "RECEIVE 50 3");
}

// ---- Kesh -----------------------------------------------------------------

// A Kesh trajectory: pause 8, angle 0.25, velocity 6, ratio 1/1; the strong
// effect from strength 0.75 on; the charge (or `timer`) gives the strength.
std::string kesh(const std::string& timer = "charge") {
    return "commands.createKeshTrajectory(1, 0, loc, period, commands.createSwordTrajectoryCollision(0.2, 0), "
           "commands.createAttackResult(hitEffect, 8, 0.25, 6, commands.createFraction(1, 1)), " + timer + ", 0.75, "
           "strong)";
}

std::string scaled(const AttackResult& a) {
    char s[96];
    std::snprintf(s, sizeof s, "pause %g velocity %g angle %g point %d ratio %d/%d", a.pause, a.velocity, a.angle,
                  a.damage.point, a.damage.ratio.n, a.damage.ratio.d);
    return s;
}

TEST(Kesh, StrengthFromTheChargeDoubledInSafeTime) {
    Swing s(kesh());
    s.start();
    s.charge->set(0.5);
    s.launch();
    EXPECT_EQ(scaled(s.trajectory().attack), "pause 4 velocity 3 angle 0.25 point 20 ratio 64/128");
    EXPECT_NE(s.trajectory().attack.pool, s.strong);

    // Entered again mid-swing: rescaled from the first launch's record,
    // not added again.
    s.charge->set(1.0);
    s.launch();
    EXPECT_EQ(s.hero.node->countChildren(), 1u);
    EXPECT_EQ(scaled(s.trajectory().attack), "pause 8 velocity 6 angle 0.25 point 20 ratio 128/128");
    EXPECT_EQ(s.trajectory().attack.pool, s.strong);

    Swing safe(kesh());
    safe.start();
    safe.arena.ok("machine.setSafeTimeOf(hero, 10)");
    safe.charge->set(0.5);
    safe.launch();
    EXPECT_EQ(scaled(safe.trajectory().attack), "pause 8 velocity 6 angle 0.25 point 20 ratio 128/128");

    Swing untimed(kesh("commands.noneCommand()"));
    untimed.start();
    untimed.launch();
    EXPECT_EQ(scaled(untimed.trajectory().attack), "pause 8 velocity 6 angle 0.25 point 20 ratio 128/128")
        << "no timer: strength 1";
}

}  // namespace
