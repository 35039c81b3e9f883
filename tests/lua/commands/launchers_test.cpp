// Launchers (nodes made on ENTER or after a distance walked) and the
// special-move changers (a charge from hits, a counter after a hit, a hit
// inside a marked area).
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "lua/commands2/fixture.hpp"
#include "lua/host/arena.hpp"

namespace {

using namespace c2test;

// An owner below the players group: position, clock, aim point and previous
// position from a recorder, a heading from a Facing.
struct Owner {
    // The Scene supplies the Lua host, the parent group the owner joins and the log the probes
    // write to.
    Scene s;
    std::shared_ptr<luahost::Recorder> state = std::make_shared<luahost::Recorder>();
    std::shared_ptr<luahost::Facing> facing = std::make_shared<luahost::Facing>();
    std::shared_ptr<ProbeFactory> probes = std::make_shared<ProbeFactory>(s.log);
    MachinePtr node;

    // PREVIOUS_POSITION is answered so that launchers can measure the distance walked. The heading
    // comes from the Facing, not the recorder.
    Owner() {
        state->answer(Animator::POSITION)
            .answer(Animator::INPUT)
            .answer(Animator::TIMER)
            .answer(Animator::ANIMATION)
            .answer(Animator::PREVIOUS_POSITION);
        node = machineOf({state, facing});
        s.parent->addChild(node, 0.0);
        s.host.set("owner", std::shared_ptr<NodeAnimator>(node));
        s.host.set("probes", std::shared_ptr<AnimatorFactory>(probes));
    }
    // The command the chunk leaves in the global `c`.
    std::shared_ptr<Command> make(const std::string& call) {
        s.host.ok("c = commands." + call);
        return s.host.command("c");
    }
    // Runs the command directly on the owner with a single event, so the effect of each event can
    // be checked without a scene update.
    void fire(Command& c, Event::Type type = Event::ENTER, double td = 0.0) {
        Event e(type);
        e.update.td = td;
        c.executeCommand(*node, e);
    }
    // Moves the owner by d (recording where it was).
    void walk(const Vector3d& d) {
        // Saving the old position first keeps PREVIOUS_POSITION one step behind, so a launcher
        // sees the step d.
        state->previousPosition = state->position;
        state->position = state->position + d;
    }
};

TEST(Launchers, PlaceTheNodeAtTheOffsetTurnedByTheAngleOnEnterOnly) {
    Owner o;
    o.state->position = Vector3d(1, 2, 0);
    struct Case {
        double facing, angle;
        double expected;
    };
    // The child's angle is facing plus angle, wrapped to within π: 3.0 + 0.5 = 3.5 becomes 3.5 -
    // 2π, and -3.0 - 0.2 = -3.2 becomes -3.2 + 2π.
    const Case cases[] = {{3.0, 0.5, 3.5 - 2 * M_PI}, {-3.0, -0.2, -3.2 + 2 * M_PI}, {M_PI / 2, 0.0, M_PI / 2}};
    for (const Case& c : cases) {
        o.facing->angle = Angle(c.facing);
        auto launcher = o.make("createAnimatorLauncherWithAngle(commands.createVector(0, 1, 0), " +
                               std::to_string(c.angle) + ", probes)");
        // UPDATE, RENDER, LEAVE and ATTACK are each fired once here, and none of them adds a
        // child.
        for (auto type : {Event::UPDATE, Event::RENDER, Event::LEAVE, Event::ATTACK}) o.fire(*launcher, type);
        EXPECT_EQ(o.node->children.size(), 0u) << "only ENTER launches";
        o.fire(*launcher);
        ASSERT_EQ(o.node->children.size(), 1u);
        const auto child = o.node->children.back();
        EXPECT_NEAR(child->getAngle()(), c.expected, 1e-6);
        const Vector3d ahead(std::cos(c.facing), std::sin(c.facing), 0);
        // The offset (0, 1, 0) lands one unit along the facing (cos f, sin f), so the offset's y
        // axis is the owner's forward.
        EXPECT_EQ(text(child->getPosition()), text(Vector3d(1, 2, 0) + ahead));
        // The child is removed so that each case starts with no children.
        NodeAnimator::terminate(child);
    }
}

TEST(Launchers, DiscreteLaunchesEveryIntervalWalkedAtMostOncePerUpdate) {
    Owner o;
    auto launcher = o.make("createDiscreteAnimatorLauncher(commands.createVector(0, 0, 0), probes, 1)");
    std::vector<int> at;
    for (int u = 1; u <= 12; ++u) {
        o.walk(Vector3d(0.25, 0, 0));
        const size_t before = o.node->children.size();
        o.fire(*launcher, Event::UPDATE, 1.0);
        if (o.node->children.size() > before) at.push_back(u);
    }
    // The first update launches at once. After that the distance summed from the start reaches 1.0
    // at update 4, 2.0 at 8 and 3.0 at 12, with 0.25 walked per update.
    EXPECT_EQ(at, (std::vector<int>{1, 4, 8, 12}));

    // A jump of 3 launches once and carries 2 into the next two updates.
    Owner j;
    auto jumper = j.make("createDiscreteAnimatorLauncher(commands.createVector(0, 0, 0), probes, 1)");
    j.walk(Vector3d(0, 0, 0));
    j.fire(*jumper, Event::UPDATE, 1.0);  // the first update launches at once
    j.walk(Vector3d(0.5, 0, 0));
    j.fire(*jumper, Event::UPDATE, 1.0);  // 0.5: none
    j.walk(Vector3d(2.5, 0, 0));
    // The total of 3.0 crosses two more whole units, yet only one launch happens in this update,
    // leaving two owed.
    j.fire(*jumper, Event::UPDATE, 1.0);  // 3.0: one
    EXPECT_EQ(j.node->children.size(), 2u);
    j.walk(Vector3d(0, 0, 0));
    j.fire(*jumper, Event::UPDATE, 1.0);
    j.fire(*jumper, Event::UPDATE, 1.0);
    // The two owed launches come one per update with no further walking.
    EXPECT_EQ(j.node->children.size(), 4u);
    j.fire(*jumper, Event::UPDATE, 1.0);
    EXPECT_EQ(j.node->children.size(), 4u);
    // A wrap of the owner's animation launches without moving.
    j.state->timer.current.event = Timer::LOOP;
    j.fire(*jumper, Event::UPDATE, 1.0);
    EXPECT_EQ(j.node->children.size(), 5u);
}

// The direction a launcher with input gives a node that keeps it; one that
// does not echo setPosition stays at the origin.
class Arrow : public NodeAnimator {
public:
    // With echoes false, setPosition is ignored, so the launch point cannot be read back from the
    // node.
    explicit Arrow(bool e = true) : echoes(e) {}
    void setPosition(const Vector3d& p) override {
        if (echoes) position = p;
    }
    Vector3d getPosition() const override { return position; }
    void setDirection(const Vector3d& d) override { direction = d; }
    bool echoes;
    // The direction starts at (9, 9, 9), so a direction that was never set shows up in the
    // expected text.
    Vector3d position, direction{9, 9, 9};
};

TEST(Launchers, InputAndDirectionPointTheNode) {
    Owner o;
    o.facing->angle = Angle(0.0);  // forward is +X
    // The Lua factory returns whatever the global `arrow` holds, and each case sets that global to
    // a fresh Arrow.
    o.s.host.ok("arrows = commands.createLuaFactory(function() return arrow end)");
    struct Case {
        Vector3d aim;
        std::string direction;
        bool echoes;
        Vector3d owner;
        double facing;
        Vector3d offset;
    };
    const Vector3d origin(0, 0, 0), up(0, 0, 1);
    // With the offset (0, 0, 1) and the owner at the origin facing +X, the launch point is (0, 0,
    // 1). (5, 0, 1) gives +X. An aim behind the owner gives straight up. An aim on the launch
    // point falls back to the forward +X.
    const Case cases[] = {
        {Vector3d(5, 0, 1), "1 0 0", true, origin, 0.0, up},   // ahead at the launch height
        {Vector3d(-5, 3, 4), "0 0 1", true, origin, 0.0, up},  // behind and above
        {Vector3d(0, 0, 1), "1 0 0", true, origin, 0.0, up},   // at the launch point
        {Vector3d(5, 0, 1), "1 0 0", false, origin, 0.0, up},  // aimed from the launch point, not from the node
        {Vector3d(0, 0, 1), "1 0 0", false, origin, 0.0, up},
        // From the owner's place and turn: launched from (-10, 0, 1) and
        // from (-12, 0, 1), two ahead of an owner facing -X.
        {Vector3d(-5, 0, 6), "0.707107 0 0.707107", true, Vector3d(-10, 0, 0), 0.0, up},
        {Vector3d(-17, 0, 6), "-0.707107 0 0.707107", true, Vector3d(-10, 0, 0), M_PI, Vector3d(0, 2, 1)},
    };
    for (const Case& c : cases) {
        auto arrow = std::make_shared<Arrow>(c.echoes);
        o.s.host.set("arrow", std::shared_ptr<NodeAnimator>(arrow));
        o.state->position = c.owner;
        o.facing->angle = Angle(c.facing);
        o.state->input.axes[Input::AXES_ACTION] = c.aim;
        auto launcher = o.make("createAnimatorLauncherWithInput(commands.createVector(" + std::to_string(c.offset.x) +
                               ", " + std::to_string(c.offset.y) + ", " + std::to_string(c.offset.z) + "), arrows)");
        o.fire(*launcher);
        EXPECT_EQ(text(arrow->direction), c.direction)
            << text(c.aim) << " from " << text(c.owner) << (c.echoes ? "" : ", no echo");
        NodeAnimator::terminate(arrow);
    }
    o.state->position = origin;
    auto arrow = std::make_shared<Arrow>();
    o.s.host.set("arrow", std::shared_ptr<NodeAnimator>(arrow));
    o.facing->angle = Angle(M_PI / 2);  // forward is +Y, right is +X
    // At facing π/2 the offset (1, 0, 0) is one unit to the right, which is +X, and that is where
    // the arrow is placed.
    auto launcher = o.make(
        "createAnimatorLauncherWithDirection(commands.createVector(1, 0, 0), commands.createVector(1, 0, 0), arrows)");
    o.fire(*launcher);
    EXPECT_EQ(text(arrow->direction), "1 0 0");
    EXPECT_EQ(text(arrow->position), "1 0 0");
}

TEST(Launchers, MultiAddsOneNodeOfEachFactoryInTableOrder) {
    Owner o;
    o.facing->angle = Angle(1.0);
    o.s.host.ok("second = commands.createLuaFactory(function() return secondNode end)");
    auto second = std::make_shared<Probe>("second", o.s.log);
    o.s.host.set("secondNode", std::shared_ptr<NodeAnimator>(second));
    // The probes factory appears twice in the table, so it makes nodes 1 and 2 with the Lua-made
    // node between them, all at the owner's position and heading 1.
    auto launcher = o.make("createMultiAnimatorLauncher(commands.createVector(0, 0, 0), {probes, second, probes})");
    // Marks the owner as entered, as if the scene had been entered, before the launch.
    o.node->entered = true;
    o.fire(*launcher);
    EXPECT_EQ(take(o.s.log), "made 1 at 0 0 0 angle 1; second at 0 0 0 angle 1; made 2 at 0 0 0 angle 1");
    ASSERT_EQ(o.node->children.size(), 3u);
    EXPECT_EQ(o.node->children[1], second);
}

TEST(Launchers, ANodeAlreadyInATreeIsRefusedAndAnEmptyFactorySkipped) {
    Owner o;
    auto held = std::make_shared<Probe>("held", o.s.log);
    o.s.parent->addChild(held, 0.0);
    o.s.host.set("held", std::shared_ptr<NodeAnimator>(held));
    o.s.host.ok("again = commands.createLuaFactory(function() return held end)");
    auto launcher = o.make("createAnimatorLauncher(commands.createVector(0, 0, 0), again)");
    // A node that already has a parent makes the launch throw instead of moving the node.
    EXPECT_EQ(luahost::thrownBy([&] { o.fire(*launcher); }), "the node has a parent already");

    // With empty set, the probe factory yields no node, and each of the three launchers then adds
    // nothing and does not throw.
    o.probes->empty = true;
    for (const char* call : {"createAnimatorLauncher(commands.createVector(0, 0, 0), probes)",
                             "createAnimatorLauncherWithInput(commands.createVector(0, 0, 0), probes)",
                             "createMultiAnimatorLauncher(commands.createVector(0, 0, 0), {probes})"}) {
        auto c = o.make(call);
        o.fire(*c);
        EXPECT_EQ(o.node->children.size(), 0u) << call;
    }
}

TEST(Launchers, TheTargetCursorMovesToTheLatestAimPoint) {
    Owner o;
    auto cursorState = std::make_shared<luahost::Recorder>();
    cursorState->answer(Animator::POSITION);
    auto cursor = machineOf({cursorState});
    o.s.host.set("cursor", std::shared_ptr<NodeAnimator>(cursor));
    auto launcher = o.make("createTargetCursorLauncher(cursor)");
    o.s.host.enter();
    o.state->input.axes[Input::AXES_ACTION] = Vector3d(3, 4, 0);
    o.fire(*launcher);
    o.state->input.axes[Input::AXES_ACTION] = Vector3d(5, 6, 0);
    o.fire(*launcher);
    // The second launch takes the cursor out and adds it again, so its recorder logs ENTER, LEAVE
    // and ENTER.
    EXPECT_EQ(cursorState->take(), "ENTER 0; LEAVE; ENTER 0");
    EXPECT_EQ(o.node->children.back(), cursor);
    // The cursor is reused, so the owner still has exactly one child, placed at the latest aim
    // point.
    EXPECT_EQ(o.node->children.size(), 1u);
    EXPECT_EQ(text(cursor->getPosition()), "5 6 0");
}

// ---- special-move changers ----------------------------------------------

Event hit(int damage, NodeAnimator* receiver = nullptr, const Vector3d* point = nullptr) {
    // The point is kept as a pointer, so the caller's Vector3d must live until the command has
    // handled the event.
    Event e(Event::ATTACK);
    e.collision.damage = damage;
    e.collision.receiver = receiver;
    e.collision.point = point;
    return e;
}

TEST(SpecialChangers, FarnholtStartsAtTheThresholdOnlyForSpacedHits) {
    Owner o;
    auto spaced = o.make("detectFarnholt(2, 7, 3, 0.1)");
    // The same changer is built twice because each command keeps its own count of hits; the two
    // runs must not share it.
    auto close = o.make("detectFarnholt(2, 7, 3, 0.1)");
    for (auto* c : {spaced.get(), close.get()}) o.fire(*c);
    auto run = [&](Command& c, int gap) {
        std::vector<int> next;
        for (int h = 0; h < 3; ++h) {
            if (h > 0)
                for (int f = 0; f < gap; ++f) o.fire(c, Event::UPDATE, 1.0);
            // Clearing the timer before each hit means that only a change made by that hit is
            // recorded.
            o.state->timer.next = Timer::Item();
            c.executeCommand(*o.node, hit(10));
            next.push_back(o.state->timer.next.event == Timer::CHANGE ? o.state->timer.next.index : -1);
        }
        return next;
    };
    // With ten one-second updates between hits, the third hit starts move 7. With only one update
    // between hits, none of the three hits does.
    EXPECT_EQ(run(*spaced, 10), (std::vector<int>{-1, -1, 7}));
    EXPECT_EQ(run(*close, 1), (std::vector<int>{-1, -1, -1}));
    // No damage, or the move already playing: nothing.
    auto quiet = o.make("detectFarnholt(0, 7, 1, 0.1)");
    o.fire(*quiet);
    o.state->timer.next = Timer::Item();
    // A hit with zero damage starts nothing.
    quiet->executeCommand(*o.node, hit(0));
    o.state->timer.current.index = 7;
    // When the current animation is already 7, even a damaging hit changes nothing.
    quiet->executeCommand(*o.node, hit(5));
    EXPECT_EQ(o.state->timer.next.event, Timer::NONE);
}

TEST(SpecialChangers, FourOfAKindNeedsAHitThenTheButtonFromItsTime) {
    Owner o;
    auto c = o.make("startFourOfAKind(10, 1, 0, 9)");
    o.fire(*c);
    o.state->input.buttons[Input::BUTTONS_SPECIAL] = true;
    o.state->timer.current.time = 12;
    o.fire(*c, Event::UPDATE, 1.0);
    // The button is held and the clock is past 10, but no hit has been received since ENTER.
    EXPECT_EQ(o.state->timer.next.event, Timer::NONE) << "no hit since ENTER";
    o.state->timer.current.time = 3;
    // The RECEIVE at clock 3 is the hit that arms the changer.
    o.fire(*c, Event::RECEIVE);
    for (double t : {5.0, 9.5}) {
        o.state->timer.current.time = t;
        o.fire(*c, Event::UPDATE, 1.0);
        // After the hit, the held button still starts nothing at clocks 5 and 9.5.
        EXPECT_EQ(o.state->timer.next.event, Timer::NONE) << t;
    }
    o.state->timer.current.time = 10;
    o.fire(*c, Event::UPDATE, 1.0);
    EXPECT_EQ(o.state->timer.next.event, Timer::CHANGE);
    // At clock 10 the held button starts move 9.
    EXPECT_EQ(o.state->timer.next.index, 9);
}

TEST(SpecialChangers, SoulSStartsForHitsInsideTheMarkedArea) {
    Owner o;
    auto markers = std::make_shared<NodeAnimator>();
    o.s.host.set("markers", std::shared_ptr<NodeAnimator>(markers));
    auto c = o.make("startSoulS(0, 4, markers)");
    // The victim answers its position and is in the enemy group, while the thing is in the item
    // group, to check that only enemies count.
    auto enemy = std::make_shared<luahost::Recorder>();
    enemy->group = Animator::GROUP_ENEMY;
    enemy->answer(Animator::POSITION);
    auto victim = machineOf({enemy});
    auto item = std::make_shared<luahost::Recorder>();
    item->group = Animator::GROUP_ITEM;
    item->answer(Animator::POSITION);
    auto thing = machineOf({item});

    auto starts = [&](const Vector3d& h, NodeAnimator* receiver) {
        o.state->timer.next = Timer::Item();
        // h is the lambda's own parameter, so the point pointer stays valid while the command
        // runs.
        c->executeCommand(*o.node, hit(1, receiver, &h));
        return o.state->timer.next.event == Timer::CHANGE;
    };
    auto mark = [&](std::vector<Vector3d> corners) {
        while (!markers->children.empty()) NodeAnimator::terminate(markers->children.front());
        for (const Vector3d& p : corners) {
            auto m = std::make_shared<Probe>("m", o.s.log);
            m->position = p;
            markers->addChild(m, 0.0);
        }
    };
    const Vector3d a(0, 0, 0), b(2, 0, 0), cc(2, 2, 0), d(0, 2, 0);
    mark({a, b, cc});
    EXPECT_FALSE(starts(Vector3d(1, 1, 0), victim.get())) << "three markers";
    // The four orders include a,cc,b,d, whose sides cross, and all of them mark the same square
    // from 0 to 2. Inside (1, 1) and the border at x 2 start the move, while (3, 1) and (5, 2) do
    // not.
    for (const auto& order : {std::vector<Vector3d>{a, b, cc, d}, {a, cc, b, d}, {d, a, cc, b}, {b, d, a, cc}}) {
        mark(order);
        EXPECT_TRUE(starts(Vector3d(1, 1, 0), victim.get()));
        EXPECT_TRUE(starts(Vector3d(2, 1, 0), victim.get())) << "border";
        EXPECT_FALSE(starts(Vector3d(3, 1, 0), victim.get()));
        EXPECT_FALSE(starts(Vector3d(5, 2, 0), victim.get())) << "beyond a corner";
    }
    // A hit on an item-group receiver inside the square does not start the move.
    EXPECT_FALSE(starts(Vector3d(1, 1, 0), thing.get())) << "an item";
    EXPECT_FALSE(starts(Vector3d(1, 1, 0), nullptr)) << "no receiver";
    o.state->timer.next = Timer::Item();
    // A hit with no point starts nothing, even on an enemy.
    c->executeCommand(*o.node, hit(1, victim.get(), nullptr));
    EXPECT_EQ(o.state->timer.next.event, Timer::NONE) << "no point";
}

}  // namespace
