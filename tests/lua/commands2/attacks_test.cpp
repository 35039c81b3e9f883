// Attack volumes in a real Bullet world under an action scene: what each
// one hits, from where, and with which group and mask.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lua/commands2/attacks.hpp"
#include "lua/commands2/fixture.hpp"

namespace {

using namespace c2test;

// The node's position and size; counts the writes of others.
class Place : public luahost::Recorder {
public:
    Place() { answer(POSITION); }
    void setPosition(const Vector3d& p) override {
        ++writes;
        position = p;
    }
    int writes = 0;
};

struct Attacks : ::testing::Test {
    Scene s;
    std::shared_ptr<HitList> hits = std::make_shared<HitList>();

    // A node running the commands with a hit list, below the parent.
    MachinePtr attacker(std::initializer_list<std::shared_ptr<Command>> commands) {
        auto list = std::make_shared<libcommands::CommandList>();
        for (const auto& c : commands) list->add(c);
        list->add(hits);
        auto m = std::make_shared<libmachine::Machine>();
        m->setCommand(list);
        s.parent->addChild(m, 0.0);
        return m;
    }
    std::shared_ptr<Command> make(const std::string& call) {
        s.host.ok("made = commands2." + call);
        return s.host.command("made");
    }
};

TEST_F(Attacks, TheSphereTakesHalfTheLargerSideAndSweepsOnlyLongerMoves) {
    // The target lies beside the middle of the move, out of reach of both
    // ends: only a sweep finds it.
    for (double move : {2.0, 2.5}) {
        Scene scene;
        auto place = std::make_shared<Place>();
        place->width = 2.0;
        place->height = 4.0;  // radius 2
        auto node = machineOf({place, make("sphereAttack()"), hits});
        scene.parent->addChild(node, 0.0);
        auto t = scene.target("T", Vector3d(move / 2, 2.05, 0), 0.1);
        scene.host.enter();
        place->position = Vector3d(move, 0, 0);
        scene.host.update();
        EXPECT_EQ(take(scene.log), move > 2.0 ? "T@0 0 0" : "") << move;
    }
}

TEST_F(Attacks, TheFirstFastMoveAlsoTestsWhereItStartedAndHitsAreReportedFromThere) {
    auto place = std::make_shared<Place>();
    place->width = 4.0;  // radius 2
    auto node = attacker({place, make("sphereAttack()")});
    auto behind = s.target("behind", Vector3d(-2.05, 0, 0), 0.1);  // touches the start only
    auto beside = s.target("beside", Vector3d(5, 2.05, 0), 0.1);   // touches the path only
    s.host.enter();
    place->position = Vector3d(10, 0, 0);
    s.host.update();
    // Two reports, each with the node back at its start.
    EXPECT_EQ(take(s.log), "behind@0 0 0; beside@0 0 0");
    EXPECT_EQ(place->writes, 4);
    EXPECT_EQ(text(node->getPosition()), "10 0 0");

    // The next fast move only sweeps: a target at its start but behind it
    // is not tested for on its own.
    auto behind2 = s.target("behind2", Vector3d(7.95, 0, 0), 0.1);
    auto beside2 = s.target("beside2", Vector3d(15, 2.05, 0), 0.1);
    place->writes = 0;
    place->position = Vector3d(20, 0, 0);
    s.host.update();
    EXPECT_NE(take(s.log).find("beside2@10 0 0"), std::string::npos);
    EXPECT_EQ(place->writes, 2) << "one report";

    // After a new ENTER the first fast move tests its start again.
    auto behind3 = s.target("behind3", Vector3d(17.95, 0, 0), 0.1);
    auto beside3 = s.target("beside3", Vector3d(25, 2.05, 0), 0.1);
    NodeAnimator::terminate(node);
    s.parent->addChild(node, 0.0);
    place->writes = 0;
    place->position = Vector3d(30, 0, 0);
    s.host.update();
    EXPECT_EQ(take(s.log).substr(0, 33), "behind3@20 0 0; beside3@20 0 0");
    EXPECT_EQ(place->writes, 4);
}

TEST_F(Attacks, WithoutHitsOrWithoutAFinitePositionTheNodeIsNotTouched) {
    auto place = std::make_shared<Place>();
    auto node = attacker({place, make("sphereAttack()")});  // radius 0.5
    s.host.enter();
    for (double x : {0.3, 5.0, 5.2, 20.0}) {
        place->position = Vector3d(x, 0, 0);
        s.host.update();
    }
    EXPECT_EQ(place->writes, 0);

    // No query while the position is no number; the move after it starts
    // from the last finite place.
    auto t = s.target("T", Vector3d(22, 0, 0), 0.1);
    place->position = Vector3d(NAN, 0, 0);
    s.host.update();
    EXPECT_EQ(take(s.log), "");
    place->position = Vector3d(24, 0, 0);
    s.host.update();
    EXPECT_EQ(take(s.log), "T@20 0 0");
}

TEST_F(Attacks, OnlyTheSphereReportsTheOwnerOfTerrain) {
    auto wall = s.wallAtX(1.0);
    auto far = s.target("far", Vector3d(3, 0, 0), 0.2);
    auto place = std::make_shared<Place>();
    place->width = 4.0;  // radius 2
    auto sphere = machineOf({place, make("sphereAttack()"), hits});
    auto capsule = machineOf({make("capsuleAttack(1, 8, 2, 0)"), hits});
    auto explosion = machineOf({std::make_shared<Place>(), make("explosionAttack(3, 30, 10)"), hits});
    s.host.enter();
    // The parent's mask takes in terrain.
    for (const auto& node : {sphere, capsule, explosion}) {
        hits->hit.clear();
        s.parent->addChild(node, 0.0);
        s.host.update(1.0, 29);
        const std::string seen = take(s.log);
        EXPECT_EQ(seen.find("wall@") != std::string::npos, node == sphere) << seen;
        if (node != sphere) {
            EXPECT_NE(seen.find("far@"), std::string::npos) << "the attack works";
        }
        NodeAnimator::terminate(node);
    }
}

TEST_F(Attacks, TheCapsuleTypeChoosesWhichWallsClipIt) {
    auto ahead = s.wallAtX(5.0, "ahead");
    auto between = s.wallAtX(-5.0, "between");  // between the capsule and its parent
    s.parentState->position = Vector3d(-10, 0, 0);
    auto nearTarget = s.target("near", Vector3d(3, 0, 0), 0.2);
    auto farTarget = s.target("far", Vector3d(7, 0, 0), 0.2);
    const struct {
        int type;
        double tail;
        const char* hit;
    } cases[] = {
        {2, 8.0, "near; far"},  // never clipped
        {3, 8.0, "near; far"},
        {1, 5.0, "near"},  // the wall ahead, not the one behind
        {0, 0.0, ""},      // the wall to the parent: shrunk to its start
        {4, 0.0, ""},      // higher bits ignored
    };
    for (const auto& c : cases) {
        auto capsule = std::dynamic_pointer_cast<libcommands2::CapsuleAttack>(
            make("capsuleAttack(1, 8, " + std::to_string(c.type) + ", 0)"));
        auto node = attacker({capsule});
        hits->log.clear();
        hits->hit.clear();
        s.host.enter();
        s.host.update();
        EXPECT_NEAR(capsule->getTail().x, c.tail, 1e-6) << c.type;
        EXPECT_NEAR(capsule->getTail().y, 0.0, 1e-12) << c.type;
        EXPECT_EQ(take(hits->log), c.hit) << c.type;
        NodeAnimator::terminate(node);
    }
}

TEST_F(Attacks, ACapsuleWithoutWidthIsASegmentAndStillWorksAfterShrinkingToItsStart) {
    s.parentState->position = Vector3d(-10, 0, 0);
    auto on = s.target("on", Vector3d(3, 0, 0), 0.2);
    auto beside = s.target("beside", Vector3d(5, 0.3, 0), 0.2);  // within reach of a capsule 1 wide
    auto node = attacker({make("capsuleAttack(0, 8, 0, 0)")});
    s.host.enter();
    s.host.update();
    EXPECT_EQ(take(hits->log), "on");
    {
        auto between = s.wallAtX(-5.0, "between");
        hits->hit.clear();
        s.host.update();
        EXPECT_EQ(take(hits->log), "") << "shrunk to its start";
    }
    hits->hit.clear();
    s.host.update();
    EXPECT_EQ(take(hits->log), "on") << "grown again";
}

TEST_F(Attacks, AGrowingCapsuleRunsFromHalfToFullLengthOnTheNodesClock) {
    auto capsule = std::dynamic_pointer_cast<libcommands2::CapsuleAttack>(make("capsuleAttack(1, 8, 2, 10)"));
    auto clock = std::make_shared<luahost::Recorder>();
    clock->answer(Animator::TIMER);
    auto node = attacker({capsule, clock});
    auto t = s.target("T", Vector3d(2, 0, 0), 0.2);
    s.host.enter();
    EXPECT_DOUBLE_EQ(capsule->getTail().x, 4.0);
    EXPECT_EQ(take(s.log), "") << "no contact test on ENTER";
    const struct {
        double time, length;
    } cases[] = {{0, 4}, {5, 6}, {9, 7.6}, {10, 8}, {25, 8}};
    for (const auto& c : cases) {
        clock->timer.current.time = c.time;
        s.host.update();
        EXPECT_DOUBLE_EQ(capsule->getTail().x, c.length) << c.time;
        EXPECT_DOUBLE_EQ(node->getHeight(), c.length) << c.time;
        EXPECT_EQ(node->getWidth(), 1.0);
    }
    // ENTER starts at half length again.
    NodeAnimator::terminate(node);
    s.parent->addChild(node, 0.0);
    EXPECT_DOUBLE_EQ(capsule->getTail().x, 4.0);
}

TEST_F(Attacks, TheCapsuleFollowsItsFacingAndAskNothingWithoutANumber) {
    auto capsule = std::dynamic_pointer_cast<libcommands2::CapsuleAttack>(make("capsuleAttack(1, 8, 2, 0)"));
    auto node = attacker({capsule});
    auto side = s.target("side", Vector3d(0, 6, 0), 0.2);
    node->setPosition(Vector3d(0, 0, 0));
    node->setAngle(Angle(M_PI / 2));
    s.host.enter();
    s.host.update();
    EXPECT_NEAR(capsule->getTail().y, 8.0, 1e-12);
    EXPECT_EQ(take(hits->log), "side");

    // A position that is no number: no query, the tail stays.
    node->setPosition(Vector3d(NAN, 0, 0));
    s.host.update();
    EXPECT_NEAR(capsule->getTail().y, 8.0, 1e-12);
    node->setPosition(Vector3d(0, 0, INFINITY));
    s.host.update();
    EXPECT_NEAR(capsule->getTail().y, 8.0, 1e-12);
}

TEST_F(Attacks, TheExplosionGrowsOverItsLifeAndMayHitAgainAfterEachInterval) {
    auto place = std::make_shared<Place>();
    auto node = attacker({place, make("explosionAttack(3, 30, 10)")});
    // Reached at radius 0.1, 0.2 and 2.9 in turn.
    auto first = s.target("first", Vector3d(0.14, 0, 0), 0.05);
    auto second = s.target("second", Vector3d(0.16, 0, 0), 0.05);
    auto last = s.target("last", Vector3d(2.95, 0, 0), 0.1);
    s.host.enter();
    std::map<std::string, std::string> hitAt;
    std::string resets;
    for (int n = 1; n <= 40; ++n) {
        s.host.update();
        for (const std::string& e : hits->log) {
            std::string& at = e == "reset" ? resets : hitAt[e];
            at += (at.empty() ? "" : " ") + std::to_string(n);
        }
        hits->log.clear();
    }
    EXPECT_EQ(hitAt["first"], "1 10 20");
    EXPECT_EQ(hitAt["second"], "2 10 20");
    EXPECT_EQ(hitAt["last"], "29") << "the 30th update tests nothing";
    EXPECT_EQ(resets, "10 20 30");
    EXPECT_NE(node->parent, nullptr) << "the explosion never ends its node";

    // ENTER restarts it.
    NodeAnimator::terminate(node);
    s.parent->addChild(node, 0.0);
    hits->hit.clear();
    s.host.update();
    EXPECT_EQ(take(hits->log), "first");
}

TEST_F(Attacks, AnAttackOutsideAnActionSceneHasNoWorld) {
    // The capsule asks on ENTER already, the others on their first UPDATE.
    for (const char* call : {"sphereAttack()", "capsuleAttack(1, 8, 0, 0)", "explosionAttack(3, 30, 10)"}) {
        auto root = std::make_shared<NodeAnimator>();
        root->addChild(machineOf({std::make_shared<Place>(), make(call)}), 0.0);
        try {
            root->executeEnterR(Event(Event::ENTER));
            root->executeR(updateEvent(1.0));
            ADD_FAILURE() << call;
        } catch (const std::logic_error& e) {
            const std::string function = std::string(call).substr(0, std::string(call).find('('));
            EXPECT_EQ(e.what(), function + ": the node is in no action scene");
        }
    }
}

}  // namespace
