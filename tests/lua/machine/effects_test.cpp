// Machine effects: the potion and charge flashes, the simple node, turning
// points, and daggers thrown by the dagger launcher.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "lua/host/field.hpp"

namespace {

using luahost::Dummy;
using luahost::Field;

constexpr double PI = 3.141592653589793;

// A node that writes each setSingleColorMode as "on r,g,b,a" / "off ...".
class Paint : public NodeAnimator {
public:
    void setSingleColorMode(bool on, const VxColor& c) override {
        log.push_back(std::string(on ? "on " : "off ") + std::to_string(c.r) + "," + std::to_string(c.g) + "," +
                      std::to_string(c.b) + "," + std::to_string(c.a));
    }
    std::string take() { return luahost::takeLog(log); }
    std::vector<std::string> log;
};

TEST(PotionFlash, BlinksItsParentGreenThenLeaves) {
    Field f;
    auto paint = std::make_shared<Paint>();
    f.scene->addChild(paint, 0.0);
    f.ok("flash = machine.createPotionFlash(6)");
    auto flash = f.node("flash");
    paint->addChild(flash, 0.0);
    f.enter();
    std::string seen;
    for (int i = 1; i <= 6; ++i) {
        f.update();
        seen += paint->take() + " | ";
    }
    const std::string normal = "off 0,255,0,255", green = "on 0,255,0,255";
    EXPECT_EQ(seen, normal + " | " + green + " | " + green + " | " + normal + " | " + normal + " | " + green + " | ");
    // The seventh update ends it: it leaves and the parent is white again.
    f.update();
    EXPECT_EQ(paint->take(), "off 255,255,255,255");
    EXPECT_EQ(flash->parent, nullptr);
}

TEST(ChargeFlash, PulsesItsOwnerWhileTheTimeIsBelowTheRatio) {
    Field f;
    Paint paint;
    f.ok("c = machine.createChargeFlash(10, 0.3)");
    auto c = f.command("c");
    c->executeCommand(paint, Animator::Event(Animator::Event::ENTER));
    std::string seen;
    for (int i = 1; i <= 13; ++i) {
        c->executeCommand(paint, luahost::updateEvent(1.0));
        seen += paint.log.back() == "on 255,255,255,255" ? 'W' : '.';
        paint.log.clear();
    }
    EXPECT_EQ(seen, "WW.......WWW.");
    EXPECT_EQ(c->executeCommand(paint, Animator::Event(Animator::Event::LEAVE)), Animator::CONTINUE);
    EXPECT_EQ(paint.take(), "off 255,255,255,255");
    // A new ENTER starts the period over.
    c->executeCommand(paint, luahost::updateEvent(5.0));
    c->executeCommand(paint, Animator::Event(Animator::Event::ENTER));
    c->executeCommand(paint, luahost::updateEvent(1.0));
    EXPECT_EQ(paint.log.back(), "on 255,255,255,255");
}

TEST(MachineEffects, NumbersMustBeFiniteAndPeriodsPositive) {
    Field f;
    const char* const calls[] = {
        "machine.createPotionFlash(0/0)",    "machine.createPotionFlash('x')",     "machine.createChargeFlash(0, 0.5)",
        "machine.createChargeFlash(-1, 0.5)", "machine.createChargeFlash(1/0, 0.5)", "machine.createChargeFlash(0/0, 0.5)",
        "machine.createChargeFlash(10, 0/0)", "machine.createDaggerMachine(1/0)",  "machine.createDaggerMachine(nil)",
        "machine.createDaggerLauncher(commands.createVector(0, 0, 0), scene, scene)",
        "machine.createTurningPointLauncher(scene, scene)",
    };
    for (const char* call : calls) {
        const std::string e = f.run(call);
        EXPECT_NE(e.find("bad argument #"), std::string::npos) << call << "\n" << e;
    }
    // A simple node groups and does nothing of its own.
    f.ok("n = machine.createSimpleNode()");
    EXPECT_EQ(f.node("n")->execute(luahost::updateEvent(1.0)), Animator::IGNORED);
}

// ---- turning points and daggers ------------------------------------------------

// Makes stand-in nodes (markers, or nodes that are no daggers); counts them.
class Stands : public AnimatorFactory {
public:
    std::shared_ptr<NodeAnimator> create() override {
        ++made;
        if (empty) return nullptr;
        auto d = std::make_shared<Dummy>();
        d->log = &log;
        return d;
    }
    std::string take() { return luahost::takeLog(log); }
    int made = 0;
    bool empty = false;
    std::vector<std::string> log;
};

// The body of a dagger: position, velocity, a heading (local +Y along it)
// and a hit list whose reopening it counts. `onEnter` runs on ENTER.
class Flight : public Command {
public:
    const Command* find(Type type) const override {
        return type == POSITION || type == VELOCITY || type == ANGLE || type == ATTACKER ? this : nullptr;
    }
    ExecuteResult executeCommand(NodeAnimator&, const Event& event) override {
        if (event.type == Event::ENTER && onEnter) onEnter();
        return CONTINUE;
    }
    Vector3d getPosition() const override { return position; }
    void setPosition(const Vector3d& p) override { position = p; }
    Vector3d getVelocity() const override { return velocity; }
    void setVelocity(const Vector3d& v) override { velocity = v; }
    Animator& setAngle(const Angle& a) override {
        angle = a;
        return *this;
    }
    Angle getAngle() const override { return angle; }
    Vector3d toWorldDirection(const Vector3d& v) const override {
        const double b = angle() - PI / 2, c = std::cos(b), s = std::sin(b);
        return Vector3d(v.x * c - v.y * s, v.x * s + v.y * c, v.z);
    }
    bool hasAttacked(const Animator* receiver) override {
        if (!receiver) ++reopened;
        return false;
    }

    Vector3d position, velocity;
    Angle angle;
    int reopened = 0;
    std::function<void()> onEnter;
};

std::vector<std::shared_ptr<Flight>>* flights = nullptr;

// flight(): a new Flight, also kept in `flights`.
int newFlight(lua_State* L) {
    auto f = std::make_shared<Flight>();
    flights->push_back(f);
    Lua(L).push(std::shared_ptr<Command>(f));
    return 1;
}

// A thrower at (1, 2, 0) facing +y (its local axes are the world's),
// aiming at the cursor (1, 12, 0), in an entered scene; the container
// "points" in the scene; the Lua factory "daggers" of daggers of speed
// `speed` with a Flight each.
struct Throw {
    Field f;
    std::vector<std::shared_ptr<Flight>> made;
    std::shared_ptr<Dummy> thrower;
    std::shared_ptr<NodeAnimator> points;

    explicit Throw(double speed = 2.0) {
        flights = &made;
        lua_register(f.L(), "flight", newFlight);
        thrower = f.player(1, 2, 0, 2);
        thrower->angle = Angle(PI / 2);
        thrower->hasInput = true;
        thrower->input.axes[Input::AXES_ACTION] = Vector3d(1, 12, 0);
        f.ok("points = machine.createSimpleNode()\n"
             "daggers = commands.createLuaFactory(function() "
             "  return machine.setCommandToMachine(machine.createDaggerMachine(" + std::to_string(speed) +
             "), flight()) end)\n"
             "throw = machine.createDaggerLauncher(commands.createVector(0.5, 1, 0), daggers, points)");
        points = f.node("points");
        f.scene->addChild(points, 0.0);
        f.enter();
    }
    ~Throw() { flights = nullptr; }

    std::shared_ptr<Dummy> marker(double x, double y) {
        auto m = std::make_shared<Dummy>();
        m->position = Vector3d(x, y, 0);
        points->addChild(m, 0.0);
        return m;
    }
    void launch() { f.command("throw")->executeCommand(*thrower, Animator::Event(Animator::Event::ENTER)); }
};

#define EXPECT_AT(v, ex, ey)           \
    do {                               \
        const Vector3d v_ = (v);       \
        EXPECT_NEAR(v_.x, (ex), 1e-9); \
        EXPECT_NEAR(v_.y, (ey), 1e-9); \
        EXPECT_NEAR(v_.z, 0.0, 1e-9);  \
    } while (0)

TEST(TurningPointLauncher, KeepsAtMostFourMarkersAtTheAimPoint) {
    Field f;
    auto owner = f.player(0, 0, 0, 2);
    owner->hasInput = true;
    owner->angle = Angle(0.5);
    auto stands = std::make_shared<Stands>();
    f.set("markers", std::shared_ptr<AnimatorFactory>(stands));
    f.ok("points = machine.createSimpleNode()\n"
         "tp = machine.createTurningPointLauncher(markers, points)");
    auto points = f.node("points");
    f.scene->addChild(points, 0.0);
    f.enter();
    auto tp = f.command("tp");
    tp->executeCommand(*owner, luahost::updateEvent(1.0));
    EXPECT_EQ(points->countChildren(), 0u);
    for (int i = 1; i <= 5; ++i) {
        owner->input.axes[Input::AXES_ACTION] = Vector3d(i, 0, 0);
        tp->executeCommand(*owner, Animator::Event(Animator::Event::ENTER));
    }
    // The fifth pushed out the first, which left.
    ASSERT_EQ(points->countChildren(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(points->children[i]->getPosition().x, double(i + 2));
        EXPECT_EQ(points->children[i]->getAngle()(), 0.5);
    }
    EXPECT_EQ(stands->take(), "ENTER; ENTER; ENTER; ENTER; LEAVE; ENTER");

    // A factory that makes nothing names the command; an owner without
    // input has no aim.
    stands->empty = true;
    EXPECT_NE(luahost::thrownBy([&] { tp->executeCommand(*owner, Animator::Event(Animator::Event::ENTER)); })
                  .find("createTurningPointLauncher"),
              std::string::npos);
    owner->hasInput = false;
    stands->empty = false;
    EXPECT_ANY_THROW(tp->executeCommand(*owner, Animator::Event(Animator::Event::ENTER)));
}

TEST(DaggerLauncher, ThrowsOneDaggerPerMarkerAndOneStraight) {
    for (int k : {0, 4}) {
        Throw t;
        for (int i = 0; i < k; ++i) t.marker(10.0 * i - 15.0, 20);
        t.launch();
        ASSERT_EQ(t.thrower->countChildren(), size_t(k + 1)) << k;
        ASSERT_EQ(t.made.size(), size_t(k + 1));
        for (int i = 0; i <= k; ++i) {
            // From (0.5, 1) in the thrower's frame; towards its marker, or
            // as the thrower faces.
            EXPECT_AT(t.made[i]->position, 1.5, 3.0);
            const double heading = i < k ? std::atan2(17.0, 10.0 * i - 16.5) : PI / 2;
            EXPECT_NEAR(t.made[i]->angle(), heading, 1e-12) << k << " " << i;
        }
    }
}

TEST(DaggerMachine, LandsOnItsMarkerTurnsToTheAimAndMayHitAgain) {
    Throw t;
    t.marker(1.5, 8);
    t.launch();
    Flight& d = *t.made[0];
    t.f.update();
    EXPECT_AT(d.position, 1.5, 5);
    t.f.update();
    EXPECT_AT(d.position, 1.5, 7);
    EXPECT_EQ(d.reopened, 0);
    // A step past the marker lands exactly on it, turned towards the aim
    // the thrower had at launch, its hits forgotten.
    t.thrower->input.axes[Input::AXES_ACTION] = Vector3d(-50, 0, 0);
    t.f.update();
    EXPECT_AT(d.position, 1.5, 8);
    EXPECT_NEAR(d.angle(), std::atan2(4.0, -0.5), 1e-12);
    EXPECT_EQ(d.reopened, 1);
    // Then straight on, the marker no longer sought.
    t.points->children[0]->setPosition(Vector3d(100, 100, 0));
    t.f.update();
    EXPECT_AT(d.position, 1.5 - 0.5 / std::sqrt(16.25) * 2, 8 + 4 / std::sqrt(16.25) * 2);
    EXPECT_EQ(d.reopened, 1);
}

TEST(DaggerMachine, FliesStraightWhenItsMarkerIsGone) {
    Throw t;
    auto m = t.marker(6.5, 3);
    t.launch();
    Flight& d = *t.made[0];
    EXPECT_NEAR(d.angle(), 0.0, 1e-12);
    t.f.update();
    EXPECT_AT(d.position, 3.5, 3);
    NodeAnimator::terminate(m);
    for (int i = 0; i < 3; ++i) t.f.update();
    EXPECT_AT(d.position, 9.5, 3);
    EXPECT_EQ(d.reopened, 0);
}

TEST(DaggerMachine, ADaggerOnItsMarkerLandsWhateverItsSpeed) {
    for (double speed : {0.0, -3.0}) {
        Throw t(speed);
        t.marker(1.5, 3);
        t.launch();
        t.f.update();
        Flight& d = *t.made[0];
        EXPECT_AT(d.position, 1.5, 3);
        EXPECT_EQ(d.reopened, 1) << speed;
    }
}

TEST(DaggerMachine, FreezesInHitStop) {
    Throw t;
    t.launch();
    Flight& d = *t.made[0];
    auto dagger = t.thrower->children[0];
    t.f.update();
    EXPECT_AT(d.position, 1.5, 5);
    Animator::Event hit(Animator::Event::ATTACK);
    hit.collision.pause = 2.0;
    dagger->execute(hit);
    t.f.update(1.0, 2);
    EXPECT_AT(d.position, 1.5, 5);
    t.f.update();
    EXPECT_AT(d.position, 1.5, 7);
}

TEST(DaggerLauncher, WalksACopyOfTheMarkers) {
    // Each dagger, entering, adds a marker: the throw still makes one
    // dagger per marker it started with, plus one.
    Throw t;
    t.marker(0, 20);
    t.marker(5, 20);
    t.f.ok("daggers2 = commands.createLuaFactory(function() "
           "  local d = machine.createDaggerMachine(1) machine.setCommandToMachine(d, flight()) return d end)");
    size_t entered = 0;
    auto grow = [&] {
        ++entered;
        for (int i = 0; i < 20; ++i) t.marker(i, 30);
    };
    // The Flight is made inside the factory: hook it as soon as it is made.
    struct Hook : AnimatorFactory {
        std::shared_ptr<AnimatorFactory> inner;
        std::vector<std::shared_ptr<Flight>>* made;
        std::function<void()> grow;
        std::shared_ptr<NodeAnimator> create() override {
            auto d = inner->create();
            made->back()->onEnter = grow;
            return d;
        }
    };
    auto hook = std::make_shared<Hook>();
    hook->inner = t.f.factory("daggers2");
    hook->made = &t.made;
    hook->grow = grow;
    t.f.set("hooked", std::shared_ptr<AnimatorFactory>(hook));
    t.f.ok("throw = machine.createDaggerLauncher(commands.createVector(0, 0, 0), hooked, points)");
    t.launch();
    EXPECT_EQ(entered, 3u);
    EXPECT_EQ(t.thrower->countChildren(), 3u);
}

TEST(DaggerLauncher, FactoryFaults) {
    // A node that is no dagger: std::bad_cast, before it is added.
    Throw t;
    t.marker(0, 20);
    auto stands = std::make_shared<Stands>();
    t.f.set("stands", std::shared_ptr<AnimatorFactory>(stands));
    t.f.ok("throw = machine.createDaggerLauncher(commands.createVector(0, 0, 0), stands, points)");
    EXPECT_THROW(t.launch(), std::bad_cast);
    EXPECT_EQ(t.thrower->countChildren(), 0u);
    // A factory that makes nothing names the command.
    stands->empty = true;
    EXPECT_NE(luahost::thrownBy([&] { t.launch(); }).find("createDaggerLauncher"), std::string::npos);
    // A thrower without input: its daggers have no aim to take.
    Throw blind;
    blind.thrower->hasInput = false;
    EXPECT_ANY_THROW(blind.launch());
}

}  // namespace
