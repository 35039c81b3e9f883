/*
 * Tests commands::onAttackCollisions and commands::getGoalByRayTest against a real physics world.
 * Arena places three Target receivers and one body with no owner inside the attacker's sensor box.
 * Each Eligibility case sets the attacker's hasAttacked mode, per-target safe times, an earlier
 * hit and how often the contact list repeats, then compares the RECEIVE count of each target.
 * Further tests let receivers query the world or remove themselves during delivery. Ray checks
 * that the goal stops c short of terrain, ignores other groups and stays finite for degenerate
 * input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "vx/physics/collisionobject.hpp"
#include "vx/physics/rigidbody.hpp"
#include "vx/physics/shape.hpp"
#include "vx/physics/world.hpp"
#include "zarv/animator.hpp"
#include "zarv/attack.hpp"

using Event = Animator::Event;

namespace {

// Mask with every group bit set, so the wall collides with all groups.
const uint16_t ALL = 0xFFFF;

// A receiver standing in the world as a small static sphere.
struct Target : NodeAnimator {
    int received = 0;
    Vector3d lastPoint;
    NodeAnimator* lastAttacker = nullptr;
    bool hasSafeTime = false;
    double safeTime = 0.0;
    std::function<void(Target&)> onReceive;
    // The body is built with the Target as its owner, which is how a contact's receiver leads back
    // to this node.
    std::unique_ptr<VxRigidBody> body;

    // A null pointer means the target has no safe time. The cases show a safe time of 0 still lets
    // a hit through, while 0.5 blocks it.
    const double* getSafeTimePointer() const override { return hasSafeTime ? &safeTime : nullptr; }

    // Only RECEIVE is counted. The checks expect the attack code to set receiver to this node and
    // leave angle and damage at zero. lastPoint and lastAttacker keep the most recent hit.
    ExecuteResult execute(const Event& e) override {
        if (e.type != Event::RECEIVE) return IGNORED;
        EXPECT_EQ(e.collision.receiver, this);
        EXPECT_EQ(e.collision.angle, 0.0);
        EXPECT_EQ(e.collision.damage, 0);
        ++received;
        lastPoint = *e.collision.point;
        lastAttacker = e.collision.attacker;
        if (onReceive) onReceive(*this);
        return CONTINUE;
    }
};

struct Attacker : NodeAnimator {
    enum Mode { BASE, ONCE, ALWAYS } mode = ONCE;
    std::set<const Animator*> hit;

    // BASE defers to the default, which refuses every receiver. ALWAYS allows every hit, even
    // repeats. ONCE records each receiver in hit and refuses it from the second time on, since
    // set::insert reports false for a duplicate.
    bool hasAttacked(const Animator* r) override {
        if (mode == BASE) return NodeAnimator::hasAttacked(r);
        if (mode == ALWAYS) return false;
        return !hit.insert(r).second;
    }
};

// Three targets at x = 0, 2, 4 and one ownerless body at x = 6, all inside
// the attacker's sensor box.
class Arena : public ::testing::Test {
protected:
    Arena() : world(std::make_shared<VxDynamicsWorld>()), root(std::make_shared<RootNode>()) {
        root->addChild(attacker, 0.0);
        for (int i = 0; i < 3; ++i) {
            auto t = std::make_shared<Target>();
            t->body.reset(new VxRigidBody(std::make_shared<VxSphere>(0.5), 0.0, t.get()));
            t->body->setPosition(Vector3d(2.0 * i, 0, 1));
            // Targets sit in GROUP_ENEMY and collide with GROUP_PLAYER, matching the groups the
            // sensor is tested with in contacts().
            t->body->enter(world, Animator::GROUP_ENEMY, Animator::GROUP_PLAYER);
            root->addChild(t, 0.0);
            // targets keeps raw pointers only; root owns the Target nodes.
            targets.push_back(t.get());
        }
        ownerless.reset(new VxRigidBody(std::make_shared<VxSphere>(0.5), 0.0, nullptr));
        ownerless->setPosition(Vector3d(6, 0, 1));
        ownerless->enter(world, Animator::GROUP_ENEMY, Animator::GROUP_PLAYER);
        sensor.reset(new VxCollisionObject(std::make_shared<VxBox>(Vector3d(10, 2, 2)), attacker.get()));
        sensor->setPosition(Vector3d(3, 0, 1));
    }

    std::vector<VxCollisionResult> contacts() {
        return world->contactTest(sensor->ptr(), Animator::GROUP_PLAYER, Animator::GROUP_ENEMY);
    }

    std::vector<int> counts() const {
        std::vector<int> c;
        for (auto* t : targets) c.push_back(t->received);
        return c;
    }

    VxSharedDynamicsWorld world;
    std::shared_ptr<RootNode> root;
    std::shared_ptr<Attacker> attacker = std::make_shared<Attacker>();
    std::vector<Target*> targets;
    std::unique_ptr<VxRigidBody> ownerless;
    std::unique_ptr<VxCollisionObject> sensor;
};

TEST_F(Arena, TheWorldReportsAllFourBodies) {
    auto hits = contacts();
    // The ownerless body is reported too, with a null receiver. The Eligibility counts expect such
    // a contact to be passed over.
    ASSERT_EQ(hits.size(), 4u);
    int withoutOwner = 0;
    for (auto& h : hits) withoutOwner += h.receiver == nullptr;
    EXPECT_EQ(withoutOwner, 1);
}

struct EligibilityCase {
    const char* name;
    Attacker::Mode mode;
    int safeTimes[3];  // -1: none, else tenths of a frame
    bool premarkFirst;  // the attacker hit target 0 before
    int repeats;        // the contact list given this many times in one call
    std::vector<int> expected;
};

void PrintTo(const EligibilityCase& c, std::ostream* os) { *os << c.name; }

class Eligibility : public Arena, public ::testing::WithParamInterface<EligibilityCase> {};

TEST_P(Eligibility, SendsReceiveToEligibleReceivers) {
    const EligibilityCase& c = GetParam();
    attacker->mode = c.mode;
    for (int i = 0; i < 3; ++i) {
        targets[i]->hasSafeTime = c.safeTimes[i] >= 0;
        // Safe times are given in tenths, so 5 becomes 0.5.
        targets[i]->safeTime = c.safeTimes[i] / 10.0;
    }
    if (c.premarkFirst) attacker->hit.insert(targets[0]);
    std::vector<VxCollisionResult> hits;
    auto once = contacts();
    // The same list is copied repeats times end to end, so each target appears more than once
    // within one call.
    for (int r = 0; r < c.repeats; ++r) hits.insert(hits.end(), once.begin(), once.end());
    commands::onAttackCollisions(attacker.get(), hits);
    EXPECT_EQ(counts(), c.expected);
    for (auto* t : targets) {
        if (t->received) {
            EXPECT_EQ(t->lastAttacker, attacker.get());
            // Each hit point must lie within 0.6 of the targets' centre height z = 1, slightly
            // more than the 0.5 sphere radius.
            EXPECT_NEAR(t->lastPoint.z, 1.0, 0.6);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Attack, Eligibility,
    ::testing::Values(
        EligibilityCase{"BaseAttackerHitsNobody", Attacker::BASE, {-1, -1, -1}, false, 1, {0, 0, 0}},
        EligibilityCase{"EachReceiverOnce", Attacker::ONCE, {-1, -1, -1}, false, 1, {1, 1, 1}},
        EligibilityCase{"SafeTimeNoneZeroHalf", Attacker::ONCE, {-1, 0, 5}, false, 1, {1, 1, 0}},
        EligibilityCase{"AlreadyHitIsSkipped", Attacker::ONCE, {-1, -1, -1}, true, 1, {0, 1, 1}},
        EligibilityCase{"DuplicateContactsRefusedByAttacker", Attacker::ONCE, {-1, -1, -1}, false, 2,
                        {1, 1, 1}},
        EligibilityCase{"DuplicateContactsAllowedByAttacker", Attacker::ALWAYS, {-1, 0, 5}, false,
                        2, {2, 2, 0}}),
    [](const ::testing::TestParamInfo<EligibilityCase>& i) { return std::string(i.param.name); });

TEST_F(Arena, ReceiverQueryingTheWorldAgainDoesNotDisturbTheWalk) {
    // The sensor's own result store is passed in, as attack commands do.
    VxCollisionObject elsewhere(std::make_shared<VxSphere>(0.1), nullptr);
    elsewhere.setPosition(Vector3d(100, 100, 100));
    // contactTest returns a reference. A second query from inside a receiver must not cut short
    // the walk over the first result, so all three targets are expected to receive once.
    targets[0]->onReceive = [&](Target&) {
        auto& again = world->contactTest(elsewhere.ptr(), Animator::GROUP_PLAYER, Animator::GROUP_ENEMY);
        EXPECT_TRUE(again.empty());
    };
    const std::vector<VxCollisionResult>& shared =
        world->contactTest(sensor->ptr(), Animator::GROUP_PLAYER, Animator::GROUP_ENEMY);
    commands::onAttackCollisions(attacker.get(), shared);
    EXPECT_EQ(counts(), (std::vector<int>{1, 1, 1}));
}

TEST_F(Arena, ReceiverThatRemovesItselfStaysValidForItsLaterHits) {
    attacker->mode = Attacker::ALWAYS;
    Target* first = targets[0];
    std::weak_ptr<NodeAnimator> weak = first->getSharedPtr();
    first->onReceive = [](Target& self) {
        if (self.parent) NodeAnimator::terminate(self.getSharedPtr());
    };
    auto once = contacts();
    std::vector<VxCollisionResult> hits = once;
    hits.insert(hits.end(), once.begin(), once.end());
    // Target 0 is dropped from targets before the call, so counts() covers only the two others,
    // each hit twice under ALWAYS.
    targets.erase(targets.begin());
    // Target 0 terminates itself on its first RECEIVE but is listed again in the doubled list. The
    // test expects it to stay usable for that second delivery and to be released only after the
    // call returns.
    commands::onAttackCollisions(attacker.get(), hits);
    EXPECT_TRUE(weak.expired());  // released once the call is over
    EXPECT_EQ(counts(), (std::vector<int>{2, 2}));
}

// A wall whose near face is at x = 10.
class Ray : public ::testing::Test {
protected:
    Ray() : world(std::make_shared<VxDynamicsWorld>()) {
        wall.reset(new VxRigidBody(std::make_shared<VxBox>(Vector3d(0.5, 20, 20)), 0.0, nullptr));
        wall->setPosition(Vector3d(10.5, 0, 0));
        wall->enter(world, Animator::GROUP_TERRAIN, ALL);
    }
    VxSharedDynamicsWorld world;
    std::unique_ptr<VxRigidBody> wall;
};

TEST_F(Ray, GoalStopsShortOfTerrain) {
    const Vector3d a(0, 0, 1), b(20, 0, 1);
    struct Row {
        double c;
        Vector3d want;
    } rows[] = {{2.0, Vector3d(8, 0, 1)}, {0.0, Vector3d(10, 0, 1)}, {10.0, a}, {12.0, a}};
    for (const Row& r : rows) {
        Vector3d g = commands::getGoalByRayTest(a, b, r.c, world);
        EXPECT_NEAR(g.x, r.want.x, 1e-4) << "c = " << r.c;
        EXPECT_NEAR(g.y, r.want.y, 1e-4);
        EXPECT_NEAR(g.z, r.want.z, 1e-4);
    }
    // Nothing on the segment.
    Vector3d g = commands::getGoalByRayTest(a, Vector3d(5, 0, 1), 2.0, world);
    // With nothing hit, the end point is returned as given.
    EXPECT_EQ(g.x, 5.0);
}

TEST_F(Ray, OnlyTerrainStopsTheRay) {
    VxRigidBody enemy(std::make_shared<VxSphere>(1.0), 0.0, nullptr);
    enemy.setPosition(Vector3d(5, 0, 1));
    enemy.enter(world, Animator::GROUP_ENEMY, ALL);
    // The enemy sphere at x = 5 lies on the ray but is not terrain, so the goal is still 2 short
    // of the wall, at x = 8.
    Vector3d g = commands::getGoalByRayTest(Vector3d(0, 0, 1), Vector3d(20, 0, 1), 2.0, world);
    EXPECT_NEAR(g.x, 8.0, 1e-4);
}

TEST_F(Ray, NoNumberComesOutOfDegenerateRays) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Starting on the wall's face: a hit at the start point, if reported.
    const Vector3d a(10, 0, 1), b(20, 0, 1);
    // Zero, negative, ordinary and NaN distances with a start on the face must all give finite
    // coordinates.
    for (double c : {0.0, -1.0, 2.0, nan}) {
        Vector3d g = commands::getGoalByRayTest(a, b, c, world);
        EXPECT_TRUE(std::isfinite(g.x) && std::isfinite(g.y) && std::isfinite(g.z)) << "c = " << c;
    }
    Vector3d g = commands::getGoalByRayTest(Vector3d(0, 0, 1), b, nan, world);
    // A NaN c on a ray that reaches the wall gives back the start point, x = 0.
    EXPECT_EQ(g.x, 0.0);
    // An empty world pointer is refused with out_of_range.
    EXPECT_THROW(commands::getGoalByRayTest(a, b, 1.0, VxSharedDynamicsWorld()), std::out_of_range);
}

}  // namespace
