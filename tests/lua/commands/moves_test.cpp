// The special moves, driven event by event below a character in a scene
// with terrain walls: positions over updates.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "lua/commands/moves_fixture.hpp"

namespace {

using namespace movestest;
using Event = Animator::Event;

// ---- drumel and doll --------------------------------------------------------

TEST(Drumel, FliesBackAboveTheCharacterThenFalls) {
    Owner o;
    o.self.position() = Vector3d(1, 1, 0);
    auto back = o.make("drumelBackMotion(0.5, 4)");
    auto d = o.child(back, Vector3d(4, 1, 2));
    for (int u = 1; u <= 5; ++u) fire(*back, *d->node, Event::UPDATE, 1.0);
    EXPECT_EQ(d->clock().next.event, Timer::NONE);
    fire(*back, *d->node, Event::UPDATE, 1.0);
    EXPECT_EQ(text(d->position()), "1 1 2");
    EXPECT_EQ(d->clock().next.event, Timer::CHANGE);
    EXPECT_EQ(d->clock().next.index, 4);
}

TEST(Drumel, RisesSlidesBackAndFallsWithTheirEasingOverTheAnimation) {
    Owner o;
    o.self.position() = Vector3d(1, 1, 0);
    auto rise = o.make("drumelRiseMotion()");
    auto detach = o.make("drumelDetachMotion()");
    auto fall = o.make("drumelFallMotion()");
    auto r = o.child(rise, Vector3d(1, 2, 3));
    auto d = o.child(detach, Vector3d(1, 2, 3));
    d->face(0.0);  // backwards is -X
    auto f = o.child(fall, Vector3d(7, 7, 7));
    fire(*rise, *r->node);
    fire(*detach, *d->node);
    // Animations of 30 frames: u = time / 30.
    const struct {
        double u;
        double riseZ;    // 3 + 2.5 k, k eased in and out
        double detachX;  // 1 - u²
        double fallZ;    // 2 (1 - u²) above the character
    } rows[] = {
        {0.0, 3.0, 1.0, 2.0},
        {0.25, 3.3125, 0.9375, 1.875},
        {0.5, 4.25, 0.75, 1.5},
        {0.75, 5.1875, 0.4375, 0.875},
        {1.0, 5.5, 0.0, 0.0},
    };
    for (const auto& row : rows) {
        for (Mover* m : {r.get(), d.get(), f.get()}) m->clock().current.time = 30 * row.u;
        fire(*rise, *r->node, Event::UPDATE, 1.0);
        fire(*detach, *d->node, Event::UPDATE, 1.0);
        fire(*fall, *f->node, Event::UPDATE, 1.0);
        EXPECT_EQ(text(r->position()), text(Vector3d(1, 2, row.riseZ))) << row.u;
        EXPECT_EQ(text(d->position()), text(Vector3d(row.detachX, 2, 3))) << row.u;
        EXPECT_EQ(text(f->position()), text(Vector3d(1, 1, row.fallZ))) << row.u;
    }
    // The fall follows the character.
    o.self.position() = Vector3d(-2, 0, 1);
    f->clock().current.time = 15;
    fire(*fall, *f->node, Event::UPDATE, 1.0);
    EXPECT_EQ(text(f->position()), "-2 0 2.5");
}

TEST(Drumel, TheLauncherReleasesFreeBitsAlongItsSegment) {
    Owner o;
    o.self.face(M_PI / 2);  // local axes are the world's
    for (int i = 1; i <= 3; ++i) {
        auto bit = std::make_shared<Probe>("bit " + std::to_string(i), o.s.log);
        o.s.host.set(("b" + std::to_string(i)).c_str(), std::shared_ptr<NodeAnimator>(bit));
    }
    o.self.node->entered = true;
    auto launcher =
        o.make("createDrumelLauncher(commands.createVector(-1, 0, 0), commands.createVector(1, 0, 0), {b1, b2, b3})");
    for (int i = 0; i < 4; ++i) fire(*launcher, o.node());
    EXPECT_EQ(take(o.s.log), "bit 1 at -1 0 0 angle 1.5708; bit 2 at 0 0 0 angle 1.5708; bit 3 at 1 0 0 angle 1.5708");
    // A bit back out of play is released again.
    NodeAnimator::terminate(o.s.host.node("b2"));
    fire(*launcher, o.node());
    EXPECT_EQ(take(o.s.log), "bit 2 at 0 0 0 angle 1.5708");
}

TEST(Drumel, ShootsThreeTimesThenFliesBackAndShootsInPlaceAtAWall) {
    Owner o;
    auto cursor = std::make_shared<Probe>("cursor", o.s.log);
    cursor->position = Vector3d(10, 0, 0);
    o.s.host.set("cursor", std::shared_ptr<NodeAnimator>(cursor));
    auto run = o.make("drumelRunMotion(1, 2, 3, cursor, 0)");
    auto d = o.child(run);
    d->clock().current.index = 2;
    std::vector<int> next;
    for (int shot = 0; shot < 3; ++shot) {
        d->clock().next.event = Timer::LOOP;
        fire(*run, *d->node, Event::UPDATE, 1.0);
        next.push_back(d->clock().next.index);
    }
    EXPECT_EQ(next, (std::vector<int>{1, 1, 3}));

    // Running toward (14, 0, 0) with terrain just ahead: no step, a shot.
    auto wall = o.s.wallAtX(0.01);
    d->clock() = Timer();
    d->clock().current.index = 1;
    fire(*run, *d->node);
    fire(*run, *d->node, Event::UPDATE, 1.0);  // speed 0 at first
    fire(*run, *d->node, Event::UPDATE, 1.0);
    EXPECT_EQ(text(d->position()), "0 0 0");
    EXPECT_EQ(d->clock().next.event, Timer::CHANGE);
    EXPECT_EQ(d->clock().next.index, 2);
}

TEST(Doll, TheBeamIsLaunchedBesideTheDollUnlessTerrainIsBetween) {
    Owner o;
    auto beam = o.make("launchDollBeamWithAngle(2, 0, 0, 0.5, probes)");
    auto doll = o.child(beam, Vector3d(0, 0, 0));
    doll->face(M_PI / 2);  // local +X is world +X
    o.self.node->entered = true;
    {
        auto wall = o.s.wallAtX(1.0);
        fire(*beam, *doll->node);
        EXPECT_EQ(take(o.s.log), "");
    }
    fire(*beam, *doll->node);
    EXPECT_EQ(take(o.s.log), "made 1 at 2 0 0 angle 2.0708");
    EXPECT_EQ(o.node().children.back()->getName(), std::string("made 1")) << "a sibling of the doll";
}

TEST(Doll, ComesBackToItsCharacterAndEnds) {
    Owner o;
    o.self.position() = Vector3d(0, 1, 0);
    auto back = o.make("dollBackMotion(1)");
    auto doll = o.child(back, Vector3d(2.5, 1, 0));
    EXPECT_EQ(fire(*back, *doll->node, Event::UPDATE, 1.0), Animator::CONTINUE);
    EXPECT_EQ(fire(*back, *doll->node, Event::UPDATE, 1.0), Animator::CONTINUE);
    EXPECT_EQ(fire(*back, *doll->node, Event::UPDATE, 1.0), Animator::DONE);
    EXPECT_EQ(text(doll->position()), "0 1 0");
}

TEST(DrumelAndDoll, ANegativeVelocityMovesAwayFromTheGoalAndNeverArrives) {
    Owner o;
    o.self.face(M_PI / 2);  // right is +X
    o.self.position() = Vector3d(0, 0, -2);  // the drumel's goal is 2 above: the origin
    o.self.aim(Vector3d(5, 0, 0));
    auto cursor = std::make_shared<Probe>("cursor", o.s.log);
    o.s.host.set("cursor", std::shared_ptr<NodeAnimator>(cursor));
    // Each starts 1 short of its goal along +X and steps 0.5 away per frame.
    const struct {
        const char* call;
        Vector3d start;
        const char* after4;
    } rows[] = {
        {"drumelBackMotion(-0.5, 4)", {-1, 0, 0}, "-3 0 0"},
        {"dollBackMotion(-0.5)", {-1, 0, -2}, "-3 0 -2"},
        {"dollRMotion(cursor, -0.5)", {1, 0, 0}, "-1 0 0"},  // its first goal: 2 to the right
    };
    for (const auto& r : rows) {
        auto c = o.make(r.call);
        auto m = o.child(c, r.start);
        fire(*c, *m->node);
        for (int u = 0; u < 4; ++u) EXPECT_EQ(fire(*c, *m->node, Event::UPDATE, 1.0), Animator::CONTINUE) << r.call;
        EXPECT_EQ(text(m->position()), r.after4) << r.call;
        EXPECT_EQ(m->clock().next.event, Timer::NONE) << r.call << ": no arrival";
    }

    // Standing on its goal, a step away has no direction: it stays there.
    auto back = o.make("dollBackMotion(-1)");
    auto on = o.child(back, Vector3d(0, 0, -2));
    EXPECT_EQ(fire(*back, *on->node, Event::UPDATE, 1.0), Animator::CONTINUE);
    EXPECT_EQ(text(on->position()), "0 0 -2");
}

TEST(Doll, StepsToTheSideOfTheAimPointThenDashesFacingTheCursor) {
    Owner o;
    o.self.face(M_PI / 2);  // right is +X
    o.self.aim(Vector3d(-5, 5, 0));
    auto cursor = std::make_shared<Probe>("cursor", o.s.log);
    cursor->position = Vector3d(0, 10, 0);
    o.s.host.set("cursor", std::shared_ptr<NodeAnimator>(cursor));
    auto r = o.make("dollRMotion(cursor, 1)");
    auto doll = o.child(r);
    fire(*r, *doll->node);
    fire(*r, *doll->node, Event::UPDATE, 1.0);
    EXPECT_EQ(text(doll->position()), "-1 0 0") << "the aim point lies left: a step left";
    EXPECT_NEAR(doll->facing->angle(), std::atan2(10, 1), 1e-12);
    fire(*r, *doll->node, Event::UPDATE, 1.0);
    EXPECT_EQ(text(doll->position()), "-2 0 0");
    for (int u = 0; u < 6; ++u) fire(*r, *doll->node, Event::UPDATE, 1.0);  // 5.83 to go
    EXPECT_EQ(text(doll->position()), "-5 5 0");
    fire(*r, *doll->node, Event::UPDATE, 1.0);
    EXPECT_EQ(doll->clock().next.event, Timer::CHANGE);
    EXPECT_EQ(doll->clock().next.index, 1) << "the next animation";

    // Terrain on the side: the step ends 0.2 short of it.
    auto wall = o.s.wallAtX(-1.5);
    auto blocked = o.child(r);
    fire(*r, *blocked->node);
    fire(*r, *blocked->node, Event::UPDATE, 1.0);
    fire(*r, *blocked->node, Event::UPDATE, 1.0);
    EXPECT_EQ(text(blocked->position()), "-1.3 0 0");
}

TEST(Doll, TheSpinnerTurnsTheBeamBetweenItsTwoTimesOnTheCharactersClock) {
    Owner o;
    o.self.face(M_PI / 2);  // local axes are the world's
    auto spin = o.make("spinBeam(5, 20, commands.createVector(0, 4, 0), math.pi / 2)");
    auto beam = o.child(spin, Vector3d(2, 0, 0));
    beam->face(M_PI / 2);
    fire(*spin, *beam->node);
    struct Step {
        double t;
        std::string at;
        double angle;
    };
    const double h = 0.5;
    const Step steps[] = {{5, "2 0 0", M_PI / 2}, {12.5, "1 2 0", M_PI / 2 + h * M_PI / 2}, {20, "0 4 0", M_PI},
                          {25, "0 4 0", M_PI}};
    for (const Step& s : steps) {
        o.self.clock().current.time = s.t;
        EXPECT_EQ(fire(*spin, *beam->node, Event::UPDATE, 1.0), Animator::CONTINUE) << s.t;
        EXPECT_EQ(text(beam->position()), s.at) << s.t;
        EXPECT_NEAR(Angle(beam->facing->angle() - s.angle)(), 0.0, 1e-12) << s.t;
        beam->clock().next.event = Timer::NONE;
    }
    o.self.clock().current.index = 3;
    EXPECT_EQ(fire(*spin, *beam->node, Event::UPDATE, 1.0), Animator::DONE) << "the character's animation changed";
}

// ---- dash and throw -----------------------------------------------------------

TEST(Dashes, ZenfoEndsShortOfTheWallFacingDown) {
    Owner o;
    auto wall = o.s.wallAtX(3.0);
    auto zenfo = o.make("zenfoMotion(5, 0, 10)");
    auto z = o.child(zenfo);
    z->face(0.0);
    fire(*zenfo, *z->node);
    for (double t : {10.0, 12.0}) {
        z->clock().current.time = t;
        fire(*zenfo, *z->node, Event::UPDATE, 1.0);
        EXPECT_EQ(text(z->position()), "2.9 0 0");
        EXPECT_NEAR(z->facing->angle(), -M_PI / 2, 1e-12);
    }
}

// Each update covers the share k of what is left; a slow frame that
// carries the clock past t1 lands on the goal, not beyond it.
TEST(Dashes, ZenfoCoversTheFractionKOfWhatIsLeftEachUpdate) {
    struct Row {
        double t;
        double x;  // x (1 - k) + 5 k from the last place, k = min((t - 2) / 10, 1)
    };
    const std::vector<Row> runs[] = {
        {
            {0, -1},      // k = -0.2: away from the goal
            {2, -1},      // k = 0: stays
            {7, 2},       // k = 0.5
            {9.5, 4.25},  // k = 0.75
            {12, 5},
        },
        {{7, 2.5}, {17, 5}, {30, 5}},  // from 0 to 2.5, then k = 1 (not 1.5)
    };
    for (const auto& rows : runs) {
        SCOPED_TRACE("run " + std::to_string(&rows - runs));
        Owner o;
        auto zenfo = o.make("zenfoMotion(5, 2, 12)");
        auto z = o.child(zenfo);
        z->face(0.0);  // the goal is (5, 0, 0)
        fire(*zenfo, *z->node);
        for (const Row& row : rows) {
            z->clock().current.time = row.t;
            EXPECT_EQ(fire(*zenfo, *z->node, Event::UPDATE, 1.0), Animator::CONTINUE);
            EXPECT_EQ(text(z->position()), text(Vector3d(row.x, 0, 0))) << row.t;
            EXPECT_NEAR(z->facing->angle(), -M_PI / 2, 1e-12) << row.t;
        }
    }
}

TEST(Dashes, CopyMoskSlidesEasedThenFlickersOnTurningAxes) {
    const double golden = 2.399963229728653;
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        Owner o;
        auto copy = o.make("copyMoskMotion(10, -4, " + std::to_string(index) + ")");
        auto m = o.child(copy, Vector3d(1, 0, 0));
        m->face(0.0);  // forward is +X: the goal is (-3, 0, 0)
        fire(*copy, *m->node);
        const struct {
            double t, x;  // x = 1 - 4 k, k = (1 - cos(pi t / 10)) / 2
        } slide[] = {{0, 1}, {2.5, 1 - 2 * (1 - std::cos(M_PI / 4))}, {5, -1}};
        for (const auto& s : slide) {
            m->clock().current.time = s.t;
            fire(*copy, *m->node, Event::UPDATE, 1.0);
            EXPECT_EQ(text(m->position()), text(Vector3d(s.x, 0, 0))) << s.t;
            EXPECT_NEAR(m->facing->angle(), 0.0, 1e-12) << "the slide does not turn";
        }
        // From the period on: 3 back along the heading and forward again,
        // the heading a golden angle further for each pair of frames and a
        // quarter turn further for each copy.
        const Vector3d end(-1, 0, 0);
        const struct {
            double t;
            int pair;  // the frame since the period, halved
            bool back;
        } flicker[] = {{10.5, 0, true}, {11.9, 0, false}, {12, 1, true}, {13.2, 1, false}, {14, 2, true}};
        for (const auto& f : flicker) {
            m->clock().current.time = f.t;
            fire(*copy, *m->node, Event::UPDATE, 1.0);
            const double heading = f.pair * golden + index * M_PI / 2;
            EXPECT_NEAR(Angle(m->facing->angle() - heading)(), 0.0, 1e-12) << f.t;
            const Vector3d at = f.back ? end - Vector3d(std::cos(heading), std::sin(heading), 0) * 3.0 : end;
            EXPECT_EQ(text(m->position()), text(at)) << f.t;
        }
    }
}

TEST(Dashes, BreltRunsAtLeastItsRangeThenStartsTheNextAnimation) {
    struct Case {
        double velocity;
        int changesAt;
        std::vector<double> xs;
    };
    const Case cases[] = {{1.0, 4, {1, 2, 3, 4}}, {1.5, 3, {1.5, 3, 4}}};
    for (const Case& c : cases) {
        Owner o;
        o.self.aim(Vector3d(2, 0, 0));
        auto brelt = o.make("breltMotion(4, " + std::to_string(c.velocity) + ", 0, 7)");
        auto b = o.child(brelt);
        b->face(0.0);
        fire(*brelt, *b->node);
        for (int u = 1; u <= int(c.xs.size()); ++u) {
            fire(*brelt, *b->node, Event::UPDATE, 1.0);
            EXPECT_NEAR(b->position().x, c.xs[size_t(u - 1)], 1e-12) << c.velocity << " update " << u;
            EXPECT_EQ(b->clock().next.event == Timer::CHANGE, u == c.changesAt) << c.velocity << " update " << u;
        }
    }
}

TEST(Dashes, TheBoomerangIsThreeQuartersOutAtAQuarterAndStaysBehindAWall) {
    Owner o;
    auto maid = o.make("maidBoomerangMotion(8)");
    auto m = o.child(maid, Vector3d(0, 0, 0));
    m->face(0.0);
    fire(*maid, *m->node);
    m->clock().current.time = 7.5;  // of 30
    fire(*maid, *m->node, Event::UPDATE, 1.0);
    EXPECT_EQ(text(m->position()), "6 0 0");

    o.self.position() = Vector3d(-2, 0, 0);
    auto wall = o.s.wallAtX(-1.0);
    auto held = o.make("maidBoomerangMotion(8)");
    auto h = o.child(held, Vector3d(0, 0, 0));
    h->face(0.0);
    fire(*held, *h->node);
    h->clock().current.time = 15;
    fire(*held, *h->node, Event::UPDATE, 1.0);
    EXPECT_EQ(text(h->position()), "0 0 0");
}

// ---- bullets and launcher moves ------------------------------------------------

TEST(SpecialBullets, HomingTurnsTheShortWayAndChangesItsVelocityByAtMostA) {
    Owner o;
    auto homing = o.make("homingBulletMotion(0.05, 1, 0.1)");
    auto b = o.child(homing);
    b->face(-3 * M_PI / 4);
    o.self.aim(Vector3d(10 * std::cos(3 * M_PI / 4), 10 * std::sin(3 * M_PI / 4), 0));  // 3π/2 to the left
    fire(*homing, *b->node);
    Vector3d before = b->position();
    fire(*homing, *b->node, Event::UPDATE, 1.0);
    EXPECT_NEAR(b->facing->angle(), -3 * M_PI / 4 - 0.1, 1e-12) << "turned through -π/2";
    Vector3d step = b->position() - before;
    for (int u = 0; u < 20; ++u) {
        before = b->position();
        fire(*homing, *b->node, Event::UPDATE, 1.0);
        const Vector3d next = b->position() - before;
        EXPECT_LE((next - step).length(), 0.05 + 1e-12) << u;
        step = next;
    }
}

TEST(SpecialBullets, HomingKeepsItsHeadingWhileTheAimIsWithinItsNoTurnRadius) {
    const struct {
        Vector3d aim;
        double va;
        double heading;  // after one update from heading 0 at the origin
    } rows[] = {
        {{0, 0.3, 0}, 0.1, 0.0},     // 0.09 from the bullet: no turn
        {{0.2, -0.2, 0}, 0.1, 0.0},  // 0.08
        {{0, 0.3, 5}, 0.1, 0.0},     // only the XY distance counts
        {{0, 0.32, 0}, 0.1, 0.1},    // 0.1024: a turn by va
        {{1, 1, 0}, 1.0, M_PI / 4},  // va beyond the angle: the target exactly
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(text(row.aim));
        Owner o;
        auto homing = o.make("homingBulletMotion(0.05, 1, " + std::to_string(row.va) + ")");
        auto b = o.child(homing);
        b->face(0.0);
        o.self.aim(row.aim);
        fire(*homing, *b->node);
        fire(*homing, *b->node, Event::UPDATE, 1.0);
        EXPECT_NEAR(b->facing->angle(), row.heading, 1e-12);
        if (row.heading == 0.0) {
            EXPECT_EQ(text(b->position()), "1 0 0") << "straight on at speed 1";
        }
    }
}

TEST(SpecialBullets, QuorroFliesToTheAimPointOrToTheWallBeforeIt) {
    const struct {
        double wall;  // none when 0
        Vector3d aim, start;
        double speed;
        std::vector<std::string> at;  // after each update but the last
        std::string explosion;
    } rows[] = {
        {0, {0, 8, 0}, {0, 0, 0}, 2, {"0 2 0", "0 4 0", "0 6 0"}, "made 1 at 0 8 0 angle 0.5"},
        // The ray starts at the owner (the origin); the bullet flies 4.
        {5, {10, 0, 0}, {1, 0, 0}, 1.6, {"2.6 0 0", "4.2 0 0"}, "made 1 at 5 0 0 angle 0.5"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.explosion);
        Owner o;
        std::shared_ptr<Target> wall;
        if (row.wall != 0) wall = o.s.wallAtX(row.wall);
        o.self.aim(row.aim);
        auto quorro = o.make("quorroLMotion(" + std::to_string(row.speed) + ", probes)");
        auto q = o.child(quorro, row.start);
        q->face(0.5);
        o.self.node->entered = true;
        fire(*quorro, *q->node);
        for (const std::string& at : row.at) {
            EXPECT_EQ(fire(*quorro, *q->node, Event::UPDATE, 1.0), Animator::CONTINUE);
            EXPECT_EQ(text(q->position()), at);
        }
        EXPECT_EQ(take(o.s.log), "");
        EXPECT_EQ(fire(*quorro, *q->node, Event::UPDATE, 1.0), Animator::DONE);
        EXPECT_EQ(take(o.s.log), row.explosion);
        EXPECT_EQ(text(q->position()), row.explosion.substr(10, row.explosion.find(" angle") - 10));
        EXPECT_EQ(o.node().children.back()->getName(), std::string("made 1")) << "the owner's child";
    }
}

TEST(SpecialBullets, TazzoFliesToWhereTheCursorStoodAtItsEnter) {
    Owner o;
    o.self.face(0.5);
    auto cursor = std::make_shared<Probe>("cursor", o.s.log);
    o.s.host.set("cursor", std::shared_ptr<NodeAnimator>(cursor));
    auto launcher = o.make("createTazzoCursorLauncher(cursor)");
    auto bullet = o.make("tazzoBulletMotion(cursor, 0.5, probes)");
    auto b = o.child(bullet, Vector3d(1, 2, 0));
    b->face(1.0);
    o.self.node->entered = true;
    auto cursors = [&] {
        int n = 0;
        for (const auto& c : o.node().children) n += c == cursor;
        return n;
    };

    // The cursor goes below the launching node at its own aim point.
    o.self.aim(Vector3d(4, 6, 0));
    EXPECT_EQ(fire(*launcher, o.node(), Event::ENTER, 0.0), Animator::CONTINUE);
    EXPECT_EQ(take(o.s.log), "cursor at 4 6 0 angle 0.5");
    EXPECT_EQ(cursors(), 1);
    fire(*bullet, *b->node);  // 5 to go at 0.5: ten updates

    // Launched again with terrain before the aim point: taken from its old
    // place, it stands 0.1 short of the wall.
    {
        auto wall = o.s.wallAtX(2.0);
        o.self.aim(Vector3d(10, 0, 0));
        fire(*launcher, o.node(), Event::ENTER, 0.0);
    }
    EXPECT_EQ(take(o.s.log), "cursor at 1.9 0 0 angle 0.5");
    EXPECT_EQ(cursors(), 1);

    // The bullet keeps the goal it took on ENTER.
    EXPECT_EQ(fire(*bullet, *b->node, Event::UPDATE, 1.0), Animator::CONTINUE);
    EXPECT_EQ(text(b->position()), "1.3 2.4 0");
    for (int u = 2; u < 10; ++u) EXPECT_EQ(fire(*bullet, *b->node, Event::UPDATE, 1.0), Animator::CONTINUE) << u;
    EXPECT_EQ(text(b->position()), "3.7 5.6 0");
    EXPECT_EQ(fire(*bullet, *b->node, Event::UPDATE, 1.0), Animator::DONE);
    EXPECT_EQ(text(b->position()), "4 6 0");
    EXPECT_EQ(take(o.s.log), "made 1 at 4 6 0 angle 1");

    // A bullet entered now flies to the cursor's new place.
    auto next = o.child(bullet, Vector3d(0.65, 0, 0));  // 1.25 to go
    EXPECT_EQ(fire(*bullet, *next->node, Event::UPDATE, 1.0), Animator::CONTINUE);
    EXPECT_EQ(text(next->position()), "1.15 0 0");
    fire(*bullet, *next->node, Event::UPDATE, 1.0);
    EXPECT_EQ(fire(*bullet, *next->node, Event::UPDATE, 1.0), Animator::DONE);
    EXPECT_EQ(take(o.s.log), "made 2 at 1.9 0 0 angle 0");
}

TEST(SpecialBullets, AFlightOfLifeTenExplodesAtItsGoalWithItsHeading) {
    Owner o;
    o.self.face(0.0);
    auto wall = o.s.wallAtX(5.0);
    auto mosk = o.make("moskRMotion(20, 10, probes)");
    auto b = o.child(mosk, Vector3d(0, 0, 0));
    b->face(0.25);
    o.self.node->entered = true;
    fire(*mosk, *b->node);
    EXPECT_EQ(fire(*mosk, *b->node, Event::UPDATE, 1.0), Animator::CONTINUE);
    EXPECT_EQ(text(b->position()), "0.5 0 0") << "the ray from the owner stops at the wall";
    for (int u = 2; u < 10; ++u) EXPECT_EQ(fire(*mosk, *b->node, Event::UPDATE, 1.0), Animator::CONTINUE);
    EXPECT_EQ(fire(*mosk, *b->node, Event::UPDATE, 1.0), Animator::DONE);
    EXPECT_EQ(take(o.s.log), "made 1 at 5 0 0 angle 0.25");

    // No way to go: life 0, the explosion at the first update.
    o.self.aim(Vector3d(0, 0, 0));
    auto quorro = o.make("quorroLMotion(2, probes)");
    auto q = o.child(quorro, Vector3d(0, 0, 0));
    fire(*quorro, *q->node);
    EXPECT_EQ(fire(*quorro, *q->node, Event::UPDATE, 1.0), Animator::DONE);
    EXPECT_EQ(take(o.s.log), "made 2 at 0 0 0 angle 0");
}

TEST(SpecialBullets, TheBrotherIsPlacedBesideTheNode) {
    Owner o;
    auto brother = o.make("createBrotherLauncher(commands.createVector(0, 1, 0), probes)");
    auto n = o.child(brother, Vector3d(5, 5, 0));
    n->face(0.0);  // (0, 1, 0) turns to (1, 0, 0)
    o.self.node->entered = true;
    fire(*brother, *n->node);
    EXPECT_EQ(take(o.s.log), "made 1 at 6 5 0 angle 0");
    EXPECT_EQ(o.node().children.back()->getName(), std::string("made 1"));
}

// ---- wind -----------------------------------------------------------------------

// The wind's owner attacks enemies; its node hits each receiver again at
// every test (a forgetful hit list), so RECEIVE counts the tests that hit.
struct Wind : ::testing::Test {
    Owner o;
    std::shared_ptr<HitList> hits = std::make_shared<HitList>();
    std::unique_ptr<Mover> gust;
    std::shared_ptr<Command> wind;

    void make(const std::string& args) {
        hits->forgetful = true;
        o.self.state->group = Animator::GROUP_PLAYER;
        o.self.state->mask = Animator::GROUP_ENEMY;
        wind = o.make("taviWindLAttack(" + args + ")");
        gust = std::make_unique<Mover>(std::initializer_list<std::shared_ptr<Command>>{hits, wind});
        gust->face(M_PI / 2);  // local axes are the world's
        o.self.node->addChild(gust->node, 0.0);
    }
    // The receivers hit in an update from time t0 to t1 of one animation.
    std::string sweep(double t0, double t1, int index0 = 0, int index1 = 0) {
        gust->clock().previous.time = t0;
        gust->clock().previous.index = index0;
        gust->clock().current.time = t1;
        gust->clock().current.index = index1;
        fire(*wind, *gust->node, Event::UPDATE, 1.0);
        return take(o.s.log);
    }
};

TEST_F(Wind, TheHeadSweepsTheArcAndHitsWhatItPasses) {
    make("4, math.pi, 0.2, 10");
    std::vector<std::shared_ptr<Target>> ring;
    // Targets on the arc of radius 4 at 0.4π, π and 0.
    for (double a : {0.4 * M_PI, M_PI, 0.0})
        ring.push_back(o.s.target("at " + std::to_string(int(std::lround(a * 10 / M_PI))),
                                  Vector3d(4 * std::cos(a), 4 * std::sin(a), 0), 0.1));
    EXPECT_EQ(sweep(3, 4), "") << "no ENTER yet: no test";
    fire(*wind, *gust->node);
    EXPECT_EQ(sweep(3, 4), "at 4@0 0 0");
    EXPECT_EQ(sweep(10, 11), "") << "past the period";
    EXPECT_EQ(sweep(9, 10), "at 10@0 0 0");
    EXPECT_EQ(sweep(3, 4, 0, 1), "") << "the animation changed";
}

TEST_F(Wind, AHugeArcTestsAtMostEightPointsAnUpdate) {
    // The head runs so far that stepping back a quarter pi no longer
    // changes the angle: every test is at the head.
    make("4, 1e300, 0.2, 2");
    fire(*wind, *gust->node);
    const double head = 5e299;
    auto t = o.s.target("t", Vector3d(4 * std::cos(head), 4 * std::sin(head), 0), 0.1);
    sweep(0, 1);
    EXPECT_EQ(hits->log.size(), 8u);
}

TEST_F(Wind, AFastHeadIsTestedEveryQuarterPiBackOverItsWay) {
    make("4, 3.5, 0.2, 2");
    fire(*wind, *gust->node);
    std::vector<std::shared_ptr<Target>> ring;
    for (double a : {1.75, 1.75 - M_PI / 4, 1.75 - M_PI / 2})
        ring.push_back(o.s.target("at " + std::to_string(a).substr(0, 4), Vector3d(4 * std::cos(a), 4 * std::sin(a), 0), 0.1));
    EXPECT_EQ(sweep(0, 1), "at 1.75@0 0 0; at 0.96@0 0 0; at 0.17@0 0 0");
}

}  // namespace
