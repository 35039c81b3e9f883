// Machines: the cache of components, defaults without components, hit-stop
// and flash, terrain hits, and re-entry from callbacks.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lua/host/host.hpp"
#include "lua/machine/machine.hpp"

namespace {

using libmachine::IDMachine;
using libmachine::Machine;
using libmachine::Pauser;
using libmachine::TerrainMachine;
using luahost::Host;
using luahost::Recorder;

using Event = Animator::Event;

// Builds a collision event that keeps the point by address, so the caller's vector must outlive
// every execute of the returned event.
Event hit(Event::Type type, NodeAnimator* attacker, NodeAnimator* receiver, const Vector3d* point, double pause) {
    Event e(type);
    e.collision.attacker = attacker;
    e.collision.receiver = receiver;
    e.collision.point = point;
    e.collision.pause = pause;
    return e;
}

// The bare machine and the one with an empty Command must give the same answers. Each lookup
// returns a non-null default component, and the getters read fixed values: position 0, the terrain
// group, mask 0, width 1, one animation, and 30 for the time of animation 3. Input and mesh have
// no default and throw std::logic_error.
TEST(Machine, WithoutComponentsAnswersTheDefaults) {
    auto bare = std::make_shared<Machine>();  // no command at all
    auto empty = std::make_shared<Machine>();
    empty->setCommand(std::make_shared<Command>());
    for (Machine* m : {bare.get(), empty.get()}) {
        // Loops over every type below TYPE_TOTAL, so a type added without a default component
        // fails here.
        for (int t = 0; t < Animator::TYPE_TOTAL; ++t) EXPECT_NE(m->find(Animator::Type(t)), nullptr);
        EXPECT_EQ(m->getPosition().x, 0.0);
        EXPECT_EQ(m->getGroup(), Animator::GROUP_TERRAIN);
        EXPECT_EQ(m->getMask(), 0);
        EXPECT_EQ(m->getWidth(), 1.0);
        EXPECT_EQ(m->countAnimations(), 1);
        EXPECT_EQ(m->getAnimationTimeOf(3), 30.0);
        // With nothing attached, hasAttacked(nullptr) answers true.
        EXPECT_TRUE(m->hasAttacked(nullptr));
        EXPECT_EQ(m->getAttackResult(), nullptr);
        EXPECT_EQ(m->getTimer().current.time, 0.0);
        EXPECT_THROW(m->getInput(), std::logic_error);
        EXPECT_THROW(m->getMesh(), std::logic_error);
        // An update with nothing to run is IGNORED, not CONTINUE.
        EXPECT_EQ(m->execute(Event(Event::UPDATE)), Animator::IGNORED);
        EXPECT_EQ((*m)(Animator::Args{Animator::Args::LAPS_GET, nullptr}, nullptr), nullptr);
        m->setPosition(Vector3d(1, 2, 3));  // goes nowhere
        EXPECT_EQ(m->getPosition().x, 0.0);
    }
}

// The machine looks its components up from the list when setCommandToMachine runs. `place` answers
// POSITION and ANGLE, and `later` answers VELOCITY but joins the list after that call. Its
// velocity of 7 therefore stays unseen until the list is attached again.
TEST(Machine, QueriesGoToTheComponentsFoundWhenAttached) {
    Host host;
    auto place = host.recorder("place");
    place->answer(Animator::POSITION).answer(Animator::ANGLE);
    place->position = Vector3d(4, 5, 6);
    auto later = host.recorder("later");
    later->answer(Animator::VELOCITY);
    later->velocity = Vector3d(7, 0, 0);
            host.ok("m = machine.createIDMachine(7)\n"
            "list = commands.createCommandList()\n"
            "commands.addToCommandList(list, place)\n"
            "assert(machine.setCommandToMachine(m, list) == m)\n"
            "commands.addToCommandList(list, later)\n");
    // host.node hands back the machine the script made, for calls from C++.
    auto m = host.node("m");
    EXPECT_EQ(m->getID(), 7);
    EXPECT_EQ(m->getPosition().y, 5.0);
    EXPECT_EQ(m->getVelocity().x, 0.0) << "a component added after attaching is not seen";
    // setAngle goes through to the cached `place` recorder, which keeps the value.
    m->setAngle(Angle(1.0));
    EXPECT_DOUBLE_EQ(place->angle(), 1.0);
    EXPECT_EQ(&m->setAngle(Angle(0.5)), m.get()) << "setAngle answers the machine";
    // Attaching the same list a second time repeats the lookup, and `later` is found now.
    host.ok("machine.setCommandToMachine(m, list)");
    EXPECT_EQ(m->getVelocity().x, 7.0);
    // The cache returns the recorder object itself, not a copy or a wrapper.
    EXPECT_EQ(m->find(Animator::POSITION), place.get());

    // Events go to the command; its answer is the machine's.
    host.ok("action.addEnemy(scene, m)");
    host.enter();
    // `place` logs the time step it gets: 0 on enter and 0.5 on this update.
    host.update(0.5);
    EXPECT_EQ(place->take(), "ENTER 0; UPDATE 0.5");
    // Once `later` answers DONE to an update, the list's result is DONE. The scene removes the
    // machine on the next update, and that clears parent.
    later->reply(Event::UPDATE, Animator::DONE);
    host.update();
    EXPECT_EQ(m->parent, nullptr) << "DONE unlinks the machine";
}

// Each row has at least one argument wrong. The expected text shows that argument 2 is checked
// before argument 1, and that the scene, which is not a machine, is refused with its own message.
TEST(Machine, SetCommandToMachineChecksTheSecondArgumentFirst) {
    Host host;
    const struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"machine.setCommandToMachine(1, 2)", "bad argument #2"},
        {"machine.setCommandToMachine(commands.noneCommand(), commands.noneCommand())", "bad argument #1"},
        {"machine.setCommandToMachine(scene, commands.noneCommand())", "machine expected"},
    };
    for (const auto& c : cases) {
        host.fails(c.call, c.message);
    }
}

// A collision machine with a recorder for position, velocity and mesh.
struct Frozen {
    // Pauser<Machine> is the type under test here. It adds the hit-stop counter that getPause
    // reads, plus the flash sent to the mesh.
    std::shared_ptr<Pauser<Machine>> m = std::make_shared<Pauser<Machine>>();
    std::shared_ptr<Recorder> r = std::make_shared<Recorder>();
    // The recorder answers MESH, so the flash's "color" calls show up in its log. take() after the
    // ENTER empties the log, so each test starts with nothing recorded.
    Frozen() {
        r->answer(Animator::POSITION).answer(Animator::VELOCITY).answer(Animator::MESH);
        m->setCommand(r);
        m->executeEnterR(Event(Event::ENTER));
        r->take();
    }
    // Sends one UPDATE with time step td. Hit-stop and flash count down by td, not by one per
    // call.
    void update(double td) {
        Event e(Event::UPDATE);
        e.update.td = td;
        m->execute(e);
    }
};

// A RECEIVE with pause 3 freezes the machine. On each frozen update the position and velocity held
// at the hit are written back, so the 9 set in between reads 1 again.
TEST(Machine, HitStopFreezesForThePauseAtEitherTimeStep) {
    for (double td : {1.0, 0.5}) {
        SCOPED_TRACE(td);
        Frozen f;
        f.r->position = Vector3d(1, 0, 0);
        f.r->velocity = Vector3d(2, 0, 0);
        NodeAnimator attacker;
        const Vector3d point;
        f.m->execute(hit(Event::RECEIVE, &attacker, f.m.get(), &point, 3.0));
        EXPECT_EQ(f.r->take(), "RECEIVE");
        int frozen = 0;
        // The cap of 10 ends the loop if the pause never runs out.
        for (int i = 0; i < 10 && f.m->getPause() > 0.0; ++i) {
            f.r->position = Vector3d(9, 9, 9);  // whatever moved it meanwhile
            f.update(td);
            EXPECT_EQ(f.r->position.x, 1.0);
            EXPECT_EQ(f.r->velocity.x, 2.0);
            ++frozen;
        }
        // A pause of 3 lasts 3 / 1.0 = 3 updates, or 3 / 0.5 = 6.
        EXPECT_EQ(frozen, td == 1.0 ? 3 : 6);
        // Throws away the colour calls logged during the freeze; only the first update after it is
        // checked.
        f.r->take();
        f.update(td);
        // The command runs again; the flash (4 frames) outlasts the pause at
        // steps of 0.5.
        EXPECT_EQ(f.r->take(), td == 1.0 ? "color off 255 255 255 255; UPDATE 1" : "color on 255 255 255 255; UPDATE 0.5");
    }
}

// Pause 5 and two updates of 1 leave a pause of 3. Frozen updates log only the flash, with no
// UPDATE, because the command is not run. The second hit with pause 1 keeps max(3, 1) = 3 and
// starts the flash again.
TEST(Machine, FlashCoversThreeUpdatesAndASecondHitKeepsTheLargerPause) {
    Frozen f;
    NodeAnimator attacker;
    const Vector3d point;
    f.m->execute(hit(Event::RECEIVE, &attacker, f.m.get(), &point, 5.0));
    f.r->take();
    f.update(1.0);
    f.update(1.0);
    EXPECT_EQ(f.r->take(), "color on 255 255 255 255; color on 255 255 255 255");
    // The position set before the second hit is the one that hit holds and writes back.
    f.r->position = Vector3d(3, 0, 0);
    f.m->execute(hit(Event::RECEIVE, &attacker, f.m.get(), &point, 1.0));  // smaller
    EXPECT_DOUBLE_EQ(f.m->getPause(), 3.0);
    f.r->take();
    for (int i = 0; i < 4; ++i) f.update(1.0);
    EXPECT_EQ(f.r->take(), "color on 255 255 255 255; color on 255 255 255 255; color on 255 255 255 255; "
                           "color off 255 255 255 255; UPDATE 1")
        << "the flash restarts at 4; the pause of 3 ends first";
    EXPECT_EQ(f.r->position.x, 3.0) << "the second hit re-read the held position";

    // An ATTACK with pause 0 freezes nothing and does not flash.
    f.r->position = Vector3d(8, 0, 0);
    // The ATTACK reaches the command, and the next update runs normally with no colour call.
    f.m->execute(hit(Event::ATTACK, &attacker, f.m.get(), &point, 0.0));
    f.update(1.0);
    EXPECT_EQ(f.r->take(), "ATTACK; UPDATE 1");

    // ENTER clears a running hit-stop and flash.
    f.m->execute(hit(Event::RECEIVE, &attacker, f.m.get(), &point, 9.0));
    // ENTER arrives while a pause of 9 and a new flash are running.
    f.m->execute(Event(Event::ENTER));
    EXPECT_EQ(f.m->getPause(), 0.0);
    // Drops the RECEIVE and ENTER from the log so the next update can be checked on its own.
    f.r->take();
    f.update(1.0);
    EXPECT_EQ(f.r->take(), "UPDATE 1");
}

// An attacker with an attack result whose pool makes recorder nodes.
struct Attacker : NodeAnimator {
    // The attack result is returned by address. Tests set its pool and angle in place before the
    // hit.
    AttackResult result;
    std::vector<std::string>* log;
    explicit Attacker(std::vector<std::string>* l) : log(l) {}
    const AttackResult* getAttackResult() const override { return &result; }
    Vector3d getPosition() const override { return Vector3d(0, 0, 0); }
    // Logs the type, pause and damage of each event it gets. The terrain test expects pause 0 and
    // damage 0 here, so the reply carries neither the hit's 7 nor its 12.
    ExecuteResult execute(const Event& e) override {
        log->push_back("attacker " + std::to_string(e.type) + " pause " + std::to_string(int(e.collision.pause)) +
                       " damage " + std::to_string(e.collision.damage));
        return CONTINUE;
    }
};
// Logs only the event type. Its entry shows that the attacker's parent gets the reply, and gets it
// before the attacker.
struct Owner : NodeAnimator {
    std::vector<std::string>* log;
    explicit Owner(std::vector<std::string>* l) : log(l) {}
    ExecuteResult execute(const Event& e) override {
        log->push_back("owner " + std::to_string(e.type));
        return CONTINUE;
    }
};
// makes switches create between a new node and nullptr. last keeps the newest node so the test can
// check where it was placed.
struct Effects : AnimatorFactory {
    bool makes = true;
    std::shared_ptr<NodeAnimator> last;
    std::shared_ptr<NodeAnimator> create() override {
        if (!makes) return nullptr;
        // Placed only stores position and angle, so what the terrain machine wrote can be read
        // back.
        struct Placed : NodeAnimator {
            Vector3d p;
            Angle a;
            Vector3d getPosition() const override { return p; }
            void setPosition(const Vector3d& v) override { p = v; }
            Animator& setAngle(const Angle& v) override {
                a = v;
                return *this;
            }
            Angle getAngle() const override { return a; }
        };
        last = std::make_shared<Placed>();
        return last;
    }
};

// Tree: root holds owner, owner holds attacker, and root also holds the terrain. A RECEIVE on the
// terrain at (0, 2, 0) sends a reply to owner and then to the attacker, both logged as type 4. The
// effect is added under root at the point, facing atan2(2, 0) plus the result's angle 0.5. The
// attacker stands at the origin.
TEST(TerrainMachine, AHitRepliesToTheAttackerAndPlacesTheEffect) {
    std::vector<std::string> log;
    auto root = std::make_shared<NodeAnimator>();
    auto owner = std::make_shared<Owner>(&log);
    auto attacker = std::make_shared<Attacker>(&log);
    auto effects = std::make_shared<Effects>();
    attacker->result.pool = effects;
    attacker->result.angle = 0.5;
    root->addChild(owner, 0.0);
    owner->addChild(attacker, 0.0);
    auto terrain = std::make_shared<TerrainMachine>();
    auto r = std::make_shared<Recorder>();
    terrain->setCommand(r);
    root->addChild(terrain, 0.0);

    const Vector3d point(0, 2, 0);
    Event e = hit(Event::RECEIVE, attacker.get(), terrain.get(), &point, 7.0);
    e.collision.damage = 12;
    terrain->execute(e);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "owner 4");
    EXPECT_EQ(log[1], "attacker 4 pause 0 damage 0");
    EXPECT_EQ(r->take(), "RECEIVE") << "the command gets the reply as a RECEIVE";
    // ASSERT stops the test if no effect was made, because the lines after it dereference last.
    ASSERT_TRUE(effects->last);
    EXPECT_EQ(effects->last->parent, root.get()) << "the effect goes to the root";
    EXPECT_EQ(effects->last->getPosition().y, 2.0);
    EXPECT_DOUBLE_EQ(effects->last->getAngle()(), std::atan2(2.0, 0.0) + 0.5);

    // Without an effect the replies are still sent.
    log.clear();
    // When the factory makes nothing, and again when there is no pool at all, the two replies
    // still go out each time, so the log grows 2, then 4.
    effects->makes = false;
    terrain->execute(e);
    EXPECT_EQ(log.size(), 2u);
    attacker->result.pool = nullptr;
    terrain->execute(e);
    EXPECT_EQ(log.size(), 4u);

    // A parentless attacker alone gets the reply.
    log.clear();
    // `loose` has no parent, so only it logs.
    auto loose = std::make_shared<Attacker>(&log);
    Event e2 = hit(Event::RECEIVE, loose.get(), terrain.get(), &point, 0.0);
    terrain->execute(e2);
    EXPECT_EQ(log.size(), 1u);

    // Without attacker or point the command gets the event as it came.
    log.clear();
    r->take();
    // With either the attacker or the point null, no reply is sent and the event reaches the
    // command as a plain RECEIVE.
    terrain->execute(hit(Event::RECEIVE, nullptr, terrain.get(), &point, 0.0));
    terrain->execute(hit(Event::RECEIVE, attacker.get(), terrain.get(), nullptr, 0.0));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(r->take(), "RECEIVE; RECEIVE");
}

// After `list = nil` and collectgarbage, only the machine keeps the list alive. The callback swaps
// in noneCommand and collects again while the list is still walking its items. `after` must still
// get ENTER, and from then on nothing reaches it.
TEST(Machine, ACallbackMayReplaceTheCommandThatRunsIt) {
    // The list is held by the machine alone; its first command replaces it
    // while the list still walks its items.
    Host host;
    auto after = host.recorder("after");
        host.ok("m = machine.createMachine()\n"
            "local list = commands.createCommandList()\n"
            "commands.addToCommandList(list, commands.createLuaCallbackCommand(function(n)\n"
            "  machine.setCommandToMachine(n, commands.noneCommand())\n"
            "  collectgarbage()\n"
            "  entered = true\n"
            "end))\n"
            "commands.addToCommandList(list, after)\n"
            "machine.setCommandToMachine(m, list)\n"
            "list = nil\n"
            "collectgarbage()\n"
            "action.addEnemy(scene, m)\n");
    host.enter();
    EXPECT_TRUE(host.boolean("entered"));
    // `after` comes second in the list and gets the ENTER, so the walk did not stop when the list
    // was replaced.
    EXPECT_EQ(after->take(), "ENTER 0") << "the old list finished its walk";
    host.update();
    // Updates now go only to noneCommand.
    EXPECT_EQ(after->take(), "");
}

}  // namespace
