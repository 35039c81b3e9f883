// Motions: a node on a particle curve, the dagger, the turn back, the
// follower and the bit.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "lua/commands2/fixture.hpp"
#include "lua/commands2/state.hpp"
#include "zarv/particle.hpp"

namespace {

using namespace c2test;
using libcommands2::SimpleTransform;

constexpr double ONE_DEGREE = 0.017453292519943295;

// A node below a parent that has a place, a facing and an aim point; the
// node has a place and facing, a clock, a hit list and the motion.
struct Motions : ::testing::Test {
    luahost::Host host;
    std::shared_ptr<SimpleTransform> parentPlace = std::make_shared<SimpleTransform>(0.5);
    std::shared_ptr<luahost::Recorder> parentInput = std::make_shared<luahost::Recorder>();
    MachinePtr parent;
    std::shared_ptr<SimpleTransform> place = std::make_shared<SimpleTransform>(0.5);
    std::shared_ptr<luahost::Recorder> clock = std::make_shared<luahost::Recorder>();
    std::shared_ptr<HitList> hits = std::make_shared<HitList>();
    MachinePtr node;

    void SetUp() override {
        parentPlace->setAngle(Angle(M_PI / 2));  // local axes are world axes
        parentInput->answer(Animator::INPUT);
        clock->answer(Animator::TIMER).answer(Animator::ANIMATION);
        parent = machineOf({parentPlace, parentInput});
        host.scene->players()->addChild(parent, 0.0);
    }
    // Runs the command made by `call` on the node, which enters now.
    std::shared_ptr<Command> start(const std::string& call) {
        host.ok("motion = commands2." + call);
        auto motion = host.command("motion");
        node = machineOf({place, motion, clock, hits});
        parent->addChild(node, 0.0);  // enters with the scene
        if (!host.scene->entered) host.enter();
        return motion;
    }
    void aim(const Vector3d& p) { parentInput->input.axes[Input::AXES_ACTION] = p; }
};

// Answers (10 u, i, 0) and remembers what it was asked; no number at the
// end of the curve when `noNumberAtEnd`.
class Asked : public ParticleVector3d {
public:
    Vector3d get(int i, double t) const override {
        index = i;
        u = t;
        if (noNumberAtEnd && t == 1.0) return Vector3d(NAN, 0, 0);
        return Vector3d(10 * t, i, 0);
    }
    mutable int index = -1;
    mutable double u = -1;
    bool noNumberAtEnd = false;
};

TEST_F(Motions, ACopiedParticlePlaysOnceOverTheAnimationInTheParentsFrame) {
    auto curve = std::make_shared<Asked>();
    host.setShared<ParticleVector3d>("curve", curve);
    parentPlace->position = Vector3d(1, 2, 3);
    clock->lengths = {30.0, 0.0, -2.0};
    start("copyParticleMotion(curve, 2)");
    EXPECT_EQ(curve->index, 2);
    EXPECT_EQ(curve->u, 0.0);
    EXPECT_EQ(text(node->getPosition()), "1 4 3") << "placed on ENTER";
    const struct {
        double time;
        int animation;
        double u;
    } cases[] = {
        {15, 0, 0.5}, {45, 0, 1.0}, {-5, 0, 0.0},  // clamped to 0..1
        {5, 1, 1.0},  {5, 2, 1.0},                 // no length: played through
        {NAN, 0, 1.0},
    };
    for (const auto& c : cases) {
        clock->timer.current.time = c.time;
        clock->timer.current.index = c.animation;
        host.update();
        EXPECT_EQ(curve->u, c.u) << c.time << " of animation " << c.animation;
        EXPECT_EQ(text(node->getPosition()), text(Vector3d(1 + 10 * c.u, 4, 3)));
    }
    // Turned with the parent's facing.
    parentPlace->setAngle(Angle(M_PI));
    clock->timer.current.time = 15;
    clock->timer.current.index = 0;
    host.update();
    EXPECT_EQ(text(node->getPosition()), "-1 7 3");
    // A curve without a number leaves the node where it was.
    curve->noNumberAtEnd = true;
    clock->timer.current.time = 40;
    host.update();
    EXPECT_EQ(text(node->getPosition()), "-1 7 3");
}

TEST_F(Motions, TheDaggerTurnsBackOncePastItsGoalAndForgetsWhomItHit) {
    start("moveOrvamelDagger(1)");  // facing +X from the origin: goal (4, 0, 0)
    std::string xs;
    std::vector<int> resets;
    for (int n = 1; n <= 20; ++n) {
        const int before = hits->resets;
        host.update();
        xs += (n > 1 ? " " : "") + text(node->getPosition()).substr(0, text(node->getPosition()).find(' '));
        if (hits->resets != before) resets.push_back(n);
    }
    EXPECT_EQ(xs, "1 2 3 4 5 6 7 8 7 6 5 4 3 2 1 0 1 2 3 4");
    EXPECT_EQ(resets, (std::vector<int>{9, 17}));

    // Flying backwards: from the goal's other side it never turns.
    place->position = Vector3d();
    place->setAngle(Angle(0.0));
    NodeAnimator::terminate(node);
    host.ok("motion = commands2.moveOrvamelDagger(-1)");
    node = machineOf({place, host.command("motion"), hits});
    parent->addChild(node, 0.0);
    host.update(1.0, 10);
    EXPECT_NEAR(node->getPosition().x, -10, 1e-9);
    EXPECT_NEAR(node->getAngle()(), 0.0, 1e-12);
}

TEST_F(Motions, TheDaggersGoalMovesWithItsParent) {
    start("moveOrvamelDagger(0)");
    parentPlace->position = Vector3d(-10, 0, 0);  // the goal is now at (-6, 0, 0)
    host.update();
    EXPECT_EQ(hits->resets, 1);
    EXPECT_NEAR(node->getAngle()(), M_PI, 1e-9);
}

TEST_F(Motions, TheTurnBackStartsFiveBehindTheStartAndTurnsOneDegreePerFrame) {
    const struct {
        Vector3d at;
        double td;
        std::vector<double> angles;  // after each update
    } cases[] = {
        {{-3, 0, 0}, 1, {0, 0}},  // the start stays in front
        {{4.9, 0, 0}, 1, {0, 0}},
        {{5, 0, 0}, 1, {ONE_DEGREE, 2 * ONE_DEGREE, 3 * ONE_DEGREE}},
        {{5, 1, 0}, 1, {-ONE_DEGREE, -2 * ONE_DEGREE}},  // the shorter way
        {{5, 0, 0}, 0.5, {ONE_DEGREE / 2, ONE_DEGREE}},
        {{5, 0, 0}, 100, {100 * ONE_DEGREE, M_PI}},  // snaps onto the aim
    };
    for (const auto& c : cases) {
        place->position = Vector3d();
        place->setAngle(Angle(0.0));
        if (node) NodeAnimator::terminate(node);
        start("opalinAngle()");
        place->position = c.at;
        for (size_t k = 0; k < c.angles.size(); ++k) {
            host.update(c.td);
            EXPECT_NEAR(node->getAngle()(), c.angles[k], 1e-12) << text(c.at) << " td " << c.td << " #" << k;
        }
    }
    // It turns until the facing is within the cone of cosine 0.8 of the
    // start, and stays so.
    place->position = Vector3d();
    place->setAngle(Angle(0.0));
    NodeAnimator::terminate(node);
    start("opalinAngle()");
    place->position = Vector3d(5, 0, 0);
    host.update(1.0, 200);
    EXPECT_NEAR(node->getAngle()(), 144 * ONE_DEGREE, 1e-9);
    EXPECT_EQ(text(node->getPosition()), "5 0 0") << "it only turns";
}

TEST_F(Motions, TheFollowerStartsAtOneStopsBelowHalfAndBoundsItsAcceleration) {
    const double full = 0.2380952380952381, step = 0.015873015873015876;
    place->setAngle(Angle(M_PI / 2));
    place->position = Vector3d(7, 7, 7);
    start("ulvoMotion()");
    EXPECT_EQ(text(node->getPosition()), "0 0 0") << "put at the parent on ENTER";
    // 0.8 away: it does not start.
    parentPlace->position = Vector3d(0.8, 0, 0);
    host.update(1.0, 5);
    EXPECT_EQ(text(node->getPosition()), "0 0 0");
    EXPECT_NEAR(node->getAngle()(), M_PI / 2, 1e-12);
    // 1.0 away it starts, turning 12 degrees a frame towards the parent.
    parentPlace->position = Vector3d(1.0, 0, 0);
    host.update();
    EXPECT_NEAR(node->getPosition().x, step, 1e-12);
    EXPECT_NEAR(node->getAngle()(), M_PI / 2 - 12 * ONE_DEGREE, 1e-12);
    // Far away the speed grows by a fifteenth per frame up to full speed.
    parentPlace->position = Vector3d(50, 0, 0);
    double speed = step;
    for (int n = 0; n < 20; ++n) {
        const double x = node->getPosition().x;
        host.update();
        const double now = node->getPosition().x - x;
        EXPECT_LE(std::fabs(now - speed), step + 1e-12);
        EXPECT_LE(now, full + 1e-12);
        speed = now;
    }
    EXPECT_NEAR(speed, full, 1e-12);
    EXPECT_NEAR(node->getAngle()(), 0.0, 1e-12);
    // Still following at 0.8 and down to 0.5 (full speed kept), braking
    // below.
    for (double gap : {0.8, 0.55}) {
        parentPlace->position = node->getPosition() + Vector3d(gap, 0, 0);
        const double x = node->getPosition().x;
        host.update();
        EXPECT_NEAR(node->getPosition().x - x, full, 1e-12) << gap;
    }
    parentPlace->position = node->getPosition() + Vector3d(0.4, 0, 0);
    double x = node->getPosition().x;
    host.update();
    EXPECT_NEAR(node->getPosition().x - x, full - step, 1e-12);
    // Braking it does not turn, and it comes to rest after fifteen frames;
    // the parent stays within 1.0 meanwhile.
    parentPlace->position = node->getPosition() + Vector3d(0.9, 0.3, 0);
    host.update(1.0, 14);
    EXPECT_NEAR(node->getAngle()(), 0.0, 1e-12);
    x = node->getPosition().x;
    host.update(1.0, 3);
    EXPECT_NEAR(node->getPosition().x, x, 1e-12);
}

struct Bits : Motions {
    std::shared_ptr<luahost::Recorder> reached = std::make_shared<luahost::Recorder>();

    std::shared_ptr<Command> bit(const Vector3d& from, const std::string& offset, double velocity) {
        host.set("reached", std::shared_ptr<Command>(reached));
        place->position = from;
        return start("addPelluBitMotion(reached, commands.createVector(" + offset + "), " +
                     std::to_string(velocity) + ")");
    }
    // The updates (from 1) at which the bit had arrived.
    std::string arrivals(int updates) {
        std::string at;
        for (int n = 1; n <= updates; ++n) {
            host.update();
            if (!reached->log.empty()) at += (at.empty() ? "" : " ") + std::to_string(n);
            EXPECT_TRUE(reached->log.empty() || reached->take() == "ENTER 0");
        }
        return at;
    }
};

TEST_F(Bits, TheBitFliesToItsGoalFacingTheAimAndReportsEachUpdateThere) {
    aim(Vector3d(10, 0, 0));
    std::vector<std::string> log;
    Target wall("wall", log);
    wall.wall(host.scene->getWorld(), Vector3d(5, -9, -9), Vector3d(5, 9, -9), Vector3d(5, 9, 9), Vector3d(5, -9, 9));
    bit(Vector3d(), "0, 0, 0", 1);
    EXPECT_EQ(arrivals(3), "");
    EXPECT_EQ(text(node->getPosition()), "3 0 0");
    EXPECT_EQ(node->getAngle()(), 0.0) << "facing the aim point";
    EXPECT_EQ(arrivals(4), "2 3 4") << "the goal stops 0.5 short of the wall";
    EXPECT_EQ(text(node->getPosition()), "4.5 0 0");
}

TEST_F(Bits, TheOffsetTurnsWithTheParentAndTheGoalStaysWhereItWasSet) {
    aim(Vector3d(10, 0, 0));
    parentPlace->setAngle(Angle(M_PI));  // local +X is world +Y
    bit(Vector3d(10, -1, 0), "1, 0, 0", 0.5);
    aim(Vector3d(-50, 0, 0));
    EXPECT_EQ(arrivals(4), "4");
    EXPECT_EQ(text(node->getPosition()), "10 1 0");
    EXPECT_NEAR(node->getAngle()(), -M_PI / 2, 1e-12) << "facing the aim point of ENTER";
}

TEST_F(Bits, ABitAtItsGoalHasArrivedWhateverItsSpeed) {
    const struct {
        Vector3d from;
        double velocity;
        const char* arrivals;
    } cases[] = {
        {{0, 0, 0}, 0.0, ""},           // never arrives
        {{10, 0, 0}, 0.0, "1 2"},       // starts at its goal
        {{10, 0, 0}, -1.0, "1 2"},      // also when it would fly backwards
        {{4.8, 0, 0}, 1.0, "1 2"},      // already within 0.5 of the wall
        {{0, 0, 0}, -1.0, ""},          // flies away backwards
    };
    std::vector<std::string> log;
    Target wall("wall", log);
    wall.wall(host.scene->getWorld(), Vector3d(5, -9, -9), Vector3d(5, 9, -9), Vector3d(5, 9, 9), Vector3d(5, -9, 9));
    aim(Vector3d(10, 0, 0));
    for (const auto& c : cases) {
        if (node) NodeAnimator::terminate(node);
        reached->log.clear();
        bit(c.from, "0, 0, 0", c.velocity);
        EXPECT_EQ(arrivals(2), c.arrivals) << text(c.from) << " at " << c.velocity;
        EXPECT_TRUE(node->getPosition().isFinite());
    }
}

}  // namespace
