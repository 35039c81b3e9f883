// The followers, driven event by event below a character that stands away
// from the origin and is turned, so that a point of its frame is never the
// same point of the world: places, headings and clocks over updates.
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lua/commands/moves_fixture.hpp"
#include "vx/anim/armature.hpp"
#include "vx/file/path.hpp"
#include "support/armature_writer.hpp"
#include "zarv/particle.hpp"

namespace {

using namespace movestest;
using Event = Animator::Event;

constexpr double PI = 3.141592653589793;

// The character at (1, 2, 0) facing +X: its local point (x, y, z) is the
// world's (1 + y, 2 - x, z).
void standTurned(Owner& o) {
    o.self.position() = Vector3d(1, 2, 0);
    o.self.face(0.0);
}

TEST(Followers, SyncPositionPlacesTheNodeAtTheOffsetInTheParentsFrame) {
    Owner o;
    o.self.position() = Vector3d(1, 2, 0);
    auto sync = o.make("syncPositionToParent(commands.createVector(1, 2, 0.5))");
    auto e = o.child(sync, Vector3d(9, 9, 9));
    e->face(1.0);
    struct Step {
        Event::Type event;
        double heading;
        std::string at;
        double angle;
    };
    const Step steps[] = {
        {Event::ENTER, 0.0, "3 1 0.5", 0.0},
        {Event::UPDATE, PI / 2, "2 4 0.5", PI / 2},
        {Event::UPDATE, PI, "-1 3 0.5", PI},
        {Event::RENDER, -PI / 2, "-1 3 0.5", PI},  // only ENTER and UPDATE place it
        {Event::UPDATE, -PI / 2, "0 0 0.5", -PI / 2},
    };
    for (const Step& s : steps) {
        o.self.face(s.heading);
        EXPECT_EQ(fire(*sync, *e->node, s.event, 1.0), Animator::CONTINUE);
        EXPECT_EQ(text(e->position()), s.at) << s.heading;
        EXPECT_NEAR(Angle(e->facing->angle() - s.angle)(), 0.0, 1e-12) << s.heading;
    }
}

TEST(Followers, ThePlayersPositionGoesToTheCursorAtEveryUpdate) {
    Owner o;
    auto cursor = std::make_shared<Probe>("cursor", o.s.log);
    cursor->position = Vector3d(9, 9, 9);
    o.s.host.set("cursor", std::shared_ptr<NodeAnimator>(cursor));
    auto send = o.make("sendPlayerPositionToCursor(cursor)");
    o.self.position() = Vector3d(3, 4, 5);
    fire(*send, o.node());
    EXPECT_EQ(text(cursor->position), "9 9 9") << "not on ENTER";
    fire(*send, o.node(), Event::UPDATE, 1.0);
    EXPECT_EQ(text(cursor->position), "3 4 5");
    EXPECT_EQ(text(o.self.position()), "3 4 5") << "the player is not moved";
    // The command keeps the cursor when nobody else does.
    const std::weak_ptr<Probe> kept = cursor;
    cursor.reset();
    o.s.host.ok("cursor = nil\ncollectgarbage()");
    o.self.position() = Vector3d(-1, 0, 2);
    fire(*send, o.node(), Event::UPDATE, 1.0);
    ASSERT_FALSE(kept.expired());
    EXPECT_EQ(text(kept.lock()->position), "-1 0 2");
}

// Answers `value` and writes down what it was asked.
struct AskedCurve : ParticleVector3d {
    explicit AskedCurve(const Vector3d& v) : value(v) {}
    Vector3d get(int i, double t) const override {
        asked.emplace_back(i, t);
        return value;
    }
    Vector3d value;
    mutable std::vector<std::pair<int, double>> asked;
};

TEST(Followers, ChangePositionStepsByTheCurveInTheNodesOwnFrame) {
    Owner o;
    auto curve = std::make_shared<AskedCurve>(Vector3d(0, 1, 0));
    o.s.host.setShared<ParticleVector3d>("curve", curve);
    auto change = o.make("changePosition(curve)");
    auto e = o.child(change, Vector3d(1, 1, 0));
    e->face(0.0);  // forward is +X
    e->state->lengths = {30, 60};
    e->clock().current.index = 1;
    e->clock().current.time = 15;  // a quarter of animation 1
    fire(*change, *e->node);
    EXPECT_EQ(text(e->position()), "2 1 0");
    fire(*change, *e->node, Event::UPDATE, 1.0);
    EXPECT_EQ(text(e->position()), "3 1 0");
    fire(*change, *e->node, Event::RENDER);
    EXPECT_EQ(text(e->position()), "3 1 0");
    e->face(PI / 2);
    fire(*change, *e->node, Event::UPDATE, 1.0);
    EXPECT_EQ(text(e->position()), "3 2 0");
    ASSERT_EQ(curve->asked.size(), 3u);
    for (const auto& a : curve->asked) {
        EXPECT_EQ(a.first, 0);
        EXPECT_EQ(a.second, 0.25);
    }
}

TEST(Followers, ADynamicOffsetIsScriptedOverTheNodesTimeInTheParentsFrame) {
    Owner o;
    standTurned(o);
    o.s.host.ok("function offset(t) seen = t return 0, t, 1 end");
    auto keep = o.make("keepDynamicOffset(offset)");
    auto e = o.child(keep, Vector3d(1, 5, 0));
    e->face(0.5);
    fire(*keep, *e->node);
    struct Step {
        double heading, time;
        std::string at;
    };
    const Step steps[] = {{0.0, 3, "4 2 1"}, {PI / 2, 2, "1 4 1"}, {PI, 1, "0 2 1"}};
    for (const Step& s : steps) {
        o.self.face(s.heading);
        e->clock().current.time = s.time;
        EXPECT_EQ(fire(*keep, *e->node, Event::UPDATE, 1.0), Animator::CONTINUE) << s.heading;
        EXPECT_EQ(o.s.host.number("seen"), s.time);
        EXPECT_EQ(text(e->position()), s.at) << s.heading;
        EXPECT_NEAR(Angle(e->facing->angle() - (0.5 + s.heading))(), 0.0, 1e-12) << "turned with the parent";
    }
    // Ends with the parent's animation as the plain keeper does.
    o.self.clock().current.index = 1;
    EXPECT_EQ(fire(*keep, *e->node, Event::UPDATE, 1.0), Animator::DONE);

    // A function that fails or answers no three numbers stops the update.
    const std::pair<const char*, const char*> bad[] = {
        {"function() error('no offset') end", "no offset"},
        {"function(t) return 1, 'x', 3 end", "keepDynamicOffset"},
        {"function(t) return 1, 2 end", "keepDynamicOffset"},
    };
    for (const auto& b : bad) {
        auto c = o.make(std::string("keepDynamicOffset(") + b.first + ")");
        auto n = o.child(c);
        fire(*c, *n->node);
        EXPECT_NE(luahost::thrownBy([&] { fire(*c, *n->node, Event::UPDATE, 1.0); }).find(b.second),
                  std::string::npos)
            << b.first;
    }
}

TEST(Followers, LookatTurnsTheNodeTowardAPointOfTheParentsFrame) {
    struct Case {
        double heading;
        Vector3d node;
        double angle;
    };
    // The point (0, 3, 0) of the parent's frame: (4, 2, 0) when it faces
    // +X, (1, 5, 0) facing +Y, (-2, 2, 0) facing -X.
    const Case cases[] = {
        {0.0, Vector3d(4, -1, 0), PI / 2},
        {PI / 2, Vector3d(4, -1, 0), std::atan2(6, -3)},
        {PI, Vector3d(4, -1, 0), std::atan2(3, -6)},
        {0.0, Vector3d(4, 2, 0), 0.0},  // on the point itself: no threshold
    };
    for (const Case& c : cases) {
        Owner o;
        standTurned(o);
        o.self.face(c.heading);
        auto look = o.make("lookatInParentSpace(0, 3, 0)");
        auto e = o.child(look, c.node);
        e->face(1.0);
        fire(*look, *e->node);
        EXPECT_EQ(e->facing->angle(), 1.0) << "ENTER does not turn it";
        fire(*look, *e->node, Event::UPDATE, 1.0);
        EXPECT_NEAR(e->facing->angle(), c.angle, 1e-12) << c.heading << " " << text(c.node);
        EXPECT_EQ(text(e->position()), text(c.node)) << "turned, not moved";
    }
}

// From (1, 1, 0) toward (0, 4, 0) of the node's own frame (it faces +X:
// the goal (5, 1, 0)) or of the parent's (at (10, 0, 0) facing -X: the
// goal (6, 0, 0)), over an animation of 60 frames.
TEST(Followers, AConstantTimeMotionEasesInAndOutOverOnePlay) {
    const bool inParentSpace[] = {false, true};
    for (bool parentSpace : inParentSpace) {
        Owner o;
        o.self.position() = Vector3d(10, 0, 0);
        o.self.face(PI);
        auto move = o.make(std::string("moveAtConstantTime(0, 4, 0, ") + (parentSpace ? "true" : "false") + ")");
        auto e = o.child(move, Vector3d(1, 1, 0));
        e->face(0.0);
        e->state->lengths = {60};
        fire(*move, *e->node);
        const Vector3d start(1, 1, 0), goal = parentSpace ? Vector3d(6, 0, 0) : Vector3d(5, 1, 0);
        // k = (1 - cos(pi t / 60)) / 2 of the way: slow out of the start,
        // half way at half time, slow into the goal.
        const std::pair<double, double> eased[] = {
            {0, 0}, {10, 0.0669872981077807}, {30, 0.5}, {50, 0.9330127018922193}, {60, 1}};
        for (const auto& [t, k] : eased) {
            e->clock().current.time = t;
            fire(*move, *e->node, Event::UPDATE, 1.0);
            const Vector3d want = start * (1 - k) + goal * k;
            EXPECT_NEAR((e->position() - want).length(), 0.0, 1e-12) << parentSpace << " at " << t;
        }
    }
}

TEST(Followers, AConstantTimeMotionStopsShortOfTerrainOrStaysWhenTheGoalIsTooNear) {
    struct Case {
        double wall;
        const char* goal;  // in the node's own frame; it faces +X
        std::string end;
    };
    const Case cases[] = {
        {3.0, "0, 4, 0", "2.9 1 0"},
        {1.02, "0, 0.05, 0", "1 1 0"},
        {1.05, "0, 4, 0", "1 1 0"},  // a far goal behind terrain within 0.1: the start, not behind it
        {50.0, "0, 4, 0", "5 1 0"},
    };
    for (const Case& c : cases) {
        Owner o;
        auto wall = o.s.wallAtX(c.wall);
        auto move = o.make(std::string("moveAtConstantTime(") + c.goal + ", false)");
        auto e = o.child(move, Vector3d(1, 1, 0));
        e->face(0.0);
        fire(*move, *e->node);
        e->clock().current.time = 30;
        fire(*move, *e->node, Event::UPDATE, 1.0);
        EXPECT_EQ(text(e->position()), c.end) << c.wall;
    }
}

// One bone that turns about Z by 0.1 rad per frame in animation 0 and
// stands still in animation 1.
VxArmature turningBone() {
    const std::string bytes = testsupport::writeTurningBone();
    return std::make_shared<VxArmatureInstance>(
        std::make_shared<VxFileData>(static_cast<const void*>(bytes.data()), bytes.size()));
}

// The armature role of a character (its skinned mesh in the game).
class Skeleton : public Command {
public:
    const Command* find(Type type) const override { return type == ARMATURE ? this : nullptr; }
    const VxArmature& getArmature() const override { return armature; }
    VxArmature armature = turningBone();
};

// The point (0, 1, 0.5) of the bone, posed by the parent's clock.
TEST(Followers, ALinkedNodeSticksToTheBoneAsTheParentsClockPosesIt) {
    Owner o;
    standTurned(o);
    auto list = std::make_shared<libcommands::CommandList>();
    list->add(o.self.state);
    list->add(o.self.facing);
    list->add(std::make_shared<Skeleton>());
    o.self.node->setCommand(list);
    auto link = o.make("linkPositionToBone(0, 0, 1, 0.5)");
    auto e = o.child(link, Vector3d(9, 9, 9));
    struct Step {
        Event::Type event;
        int index;
        double time, heading;
        Vector3d at;
    };
    const Step steps[] = {
        {Event::ENTER, 0, 0, 0.0, Vector3d(2, 2, 0.5)},
        {Event::UPDATE, 0, 5, 0.0, Vector3d(1 + std::cos(0.5), 2 + std::sin(0.5), 0.5)},
        {Event::UPDATE, 0, 10, 0.0, Vector3d(1 + std::cos(1.0), 2 + std::sin(1.0), 0.5)},
        {Event::UPDATE, 0, 5, PI / 2, Vector3d(1 - std::sin(0.5), 2 + std::cos(0.5), 0.5)},
        {Event::UPDATE, 1, 10, 0.0, Vector3d(2, 2, 0.5)},
        {Event::ENTER, 0, 10, PI, Vector3d(1 - std::cos(1.0), 2 - std::sin(1.0), 0.5)},
    };
    for (const Step& s : steps) {
        o.self.clock().current.index = s.index;
        o.self.clock().current.time = s.time;
        o.self.face(s.heading);
        EXPECT_EQ(fire(*link, *e->node, s.event, 1.0), Animator::CONTINUE);
        EXPECT_NEAR((e->position() - s.at).length(), 0.0, 1e-6)
            << s.index << " " << s.time << " " << s.heading << ": " << text(e->position());
    }
    // A bone the armature does not have.
    auto far = o.make("linkPositionToBone(1, 0, 0, 0)");
    auto f = o.child(far);
    EXPECT_NE(luahost::thrownBy([&] { fire(*far, *f->node); }).find("linkPositionToBone"), std::string::npos);
}

TEST(Followers, KeepOffsetTurnsWithTheParentAndEndsWithItsAnimation) {
    Owner o;
    o.self.face(0.0);  // forward is +X
    auto keep = o.make("keepOffset()");
    auto e = o.child(keep, Vector3d(2, 0, 0));
    e->face(0.3);
    fire(*keep, *e->node);
    o.self.face(M_PI / 2);
    EXPECT_EQ(fire(*keep, *e->node, Event::UPDATE, 1.0), Animator::CONTINUE);
    EXPECT_EQ(text(e->position()), "0 2 0");
    EXPECT_NEAR(e->facing->angle(), 0.3 + M_PI / 2, 1e-12);
    // It runs its clock with the parent's time.
    o.self.clock().current.time = 4;
    fire(*keep, *e->node, Event::UPDATE, 1.0);
    EXPECT_EQ(e->clock().next.time, 4);
    // The parent about to change, or changed: done.
    o.self.clock().next.event = Timer::CHANGE;
    EXPECT_EQ(fire(*keep, *e->node, Event::UPDATE, 1.0), Animator::DONE);
    o.self.clock().next.event = Timer::NONE;
    o.self.clock().current.index = 1;
    EXPECT_EQ(fire(*keep, *e->node, Event::UPDATE, 1.0), Animator::DONE);
}

TEST(Followers, AMoveInTheParentsFrameStopsShortOfTerrain) {
    struct Case {
        double wall;
        std::string at;
    };
    const Case cases[] = {{5.0, "4.9 0 0"}, {0.08, "0.04 0 0"}, {50.0, "10 0 0"}};
    for (const Case& c : cases) {
        Owner o;
        o.self.face(0.0);
        auto wall = o.s.wallAtX(c.wall);
        auto move = o.make("moveInParentSpace(0, 10, 0, 0)");
        auto e = o.child(move);
        fire(*move, *e->node);
        EXPECT_EQ(text(e->position()), c.at) << c.wall;
        fire(*move, *e->node, Event::UPDATE, 1.0);
        EXPECT_EQ(text(e->position()), c.at) << "time 0 never moves on update";
    }
}

TEST(Followers, TheRecorderAnswersThePreviousPositionForALauncher) {
    Owner o;
    o.s.host.ok("rec = commands.recordPreviousPosition()");
    auto rec = o.s.host.command("rec");
    EXPECT_EQ(text(rec->getPreviousPosition()), "0 0 0");
    o.s.host.ok("list = commands.createCommandList()\n"
                "commands.addToCommandList(list, rec)");
    auto list = o.s.host.command("list");
    EXPECT_EQ(list->find(Animator::PREVIOUS_POSITION), rec.get());
    EXPECT_EQ(list->find(Animator::POSITION), nullptr);
    o.self.position() = Vector3d(1, 2, 3);
    fire(*rec, o.node(), Event::UPDATE, 1.0);
    EXPECT_EQ(text(rec->getPreviousPosition()), "1 2 3");
}

}  // namespace
