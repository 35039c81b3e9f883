// The demo's online characters, built by its own scripts on the Lua test
// host with a plain peer as the relay: the hero's plain blow at a mirror
// of an enemy that the host's states have moved next to her (after it had
// rested long enough to fall asleep) hits it, and the hit goes to the host
// as an ATTACK mail that weighs what the blow takes off the mirror; a
// mirror whose enemy swings in the host's game lands its blow on the hero;
// and an enemy goes for another game's hero.
#include <gtest/gtest.h>

#include <memory>

#include "lua/ai/remote.hpp"
#include "lua/commands/stand_ins.hpp"
#include "online_fixture.hpp"
#include "support/gl_test.hpp"
#include "support/mail_builder.hpp"
#include "vx/audio/mixer.hpp"
#include "vx/file/path.hpp"

namespace {

using namespace onlinetest;
namespace mail = testsupport::mail;

// The hero and a mirrored imp (id 7), as the level and the online script
// build them, on a flat ground; `pad` drives the hero.
const char* const BUILD = R"(
local Z = {action = action, ai = ai, commands = commands, commands2 = commands2, enemy = enemy,
    machine = machine, particle = particle, terrain = terrain, widget = widget}
hits, heroHits = 0, 0
function Z.log(text) end
Z.cast = assert(loadfile("script/cast.lua"))(Z)
local online = assert(loadfile("script/online.lua"))(Z)
local ground = machine.createTerrainMachine()
machine.setCommandToMachine(ground, terrain.addBodyToTerrain(terrain.createGroundBody(ground)))
commands.addChild(scene, ground)
local fx = {hit = commands.createPool(commands.createLuaFactory(function() return machine.createMachine() end))}
hero = Z.cast.hero(pad, fx, {log = Z.log, onHit = function() heroHits = heroHits + 1 end})
action.addPlayer(scene, hero)
commands.setPosition(hero, commands.createVector(0, 0, 0.9))
mirror, timer = online.mirror(client, "imp", 7, fx, function() hits = hits + 1 end)
action.addEnemy(scene, mirror)
commands.setPosition(mirror, commands.createVector(4, 0, 0.7))
)";

// The demo's characters on the test host, with the demo's data folder.
class DemoMirror : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::sharedLoop();  // the figures' textures need a GL context
        VxPath_setExeDirForTesting(ZARVIK_DEMO_DIR);
        VxPath_realPath("$LIB/");
        o.host.set("pad", std::shared_ptr<NodeAnimator>(pad));
        o.host.ok(BUILD);
        enterScene(o.host);
        mirror = o.host.node("mirror");
        timer = dynamic_cast<libai::RemoteTimer*>(o.host.command("timer").get());
        ASSERT_NE(timer, nullptr);
        o.host.update(1.0, 120);  // no states yet: it rests (and its body sleeps)
    }

    // The mirror's states for `frames` updates: at x, facing the hero, in
    // the animation `index` (its first state starts it).
    void statesAt(double x, int frames, int index = 0) {
        for (int i = 0; i < frames; ++i) {
            RemoteState s{};
            s.position = Vector3(float(x), 0.0f, 0.7f);
            s.angle = 3.1415927f;
            s.time = Timer::Item{double(i), index, i == 0 && index != 0 ? Timer::CHANGE : Timer::LOOP};
            s.life = 30;
            timer->add(s);
            o.host.update();
        }
    }

    // The mirror walks up to the hero from x = 3.5 and stands 1 from her.
    void walkUp() {
        for (double x = 3.5; x >= 1.0; x -= 0.5) statesAt(x, 1);
        statesAt(1.0, 8);  // through the jitter buffer
        ASSERT_NEAR(mirror->getPosition().x, 1.0, 0.05);
    }

    VxMixer mixer;
    Online o;
    std::shared_ptr<standins::InputNode> pad = std::make_shared<standins::InputNode>();
    std::shared_ptr<NodeAnimator> mirror;
    libai::RemoteTimer* timer = nullptr;
};

TEST_F(DemoMirror, TheHerosBlowOnAMirrorGoesToTheHostWithItsDamage) {
    walkUp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(o.host.number("hits"), 0);

    // A blow at it: the button down for two frames.
    pad->input.axes[Input::AXES_ACTION] = Vector3d(1, 0, 0.7);
    pad->input.buttons[Input::BUTTONS_ATTACK] = true;
    o.host.update(1.0, 2);
    pad->input.buttons[Input::BUTTONS_ATTACK] = false;
    for (int i = 0; i < 10 && o.host.number("hits") == 0; ++i) o.host.update();
    EXPECT_GT(o.host.number("hits"), 0) << "the mirror was hit";

    ASSERT_TRUE(o.peerReadable(1000)) << "the hit went to the host";
    const std::string m = o.read(44);
    EXPECT_EQ(mail::typeOf(m), mail::ATTACK);
    EXPECT_EQ(mail::getU32(m, 12), 7u);
    const auto damage = int32_t(mail::getU32(m, 16));
    EXPECT_GT(damage, 0) << "the host takes the mail's damage off its enemy's life";
    o.host.ok("life = machine.getLifeOf(mirror)");
    EXPECT_EQ(damage, 30 - int(o.host.number("life"))) << "what the blow took off the mirror";
}

// The host's imp swings at the hero: its mirror, standing beside her, swings
// too and its blow takes her life in this game. Standing, it never does.
TEST_F(DemoMirror, AMirrorWhoseEnemySwingsLandsItsBlowOnTheHero) {
    walkUp();
    ASSERT_FALSE(HasFatalFailure());
    statesAt(1.0, 30);
    EXPECT_EQ(o.host.number("heroHits"), 0) << "a standing mirror strikes nobody";

    statesAt(1.0, 12, 2);  // the attack
    EXPECT_EQ(o.host.number("heroHits"), 1);
    o.host.ok("life = machine.getLifeOf(hero)");
    EXPECT_LT(o.host.number("life"), 100);
    EXPECT_FALSE(o.peerReadable(100)) << "a hit on the hero is no mail to the host";
}

// Another game's hero, as the level shows her, at (6, 8): an imp of the
// host's at (2, 8), nearer to her than to this game's hero at the origin,
// runs to her and swings.
TEST_F(DemoMirror, AnEnemyGoesForAnotherGamesHero) {
    o.host.ok(R"(
        local Z = {action = action, ai = ai, commands = commands, commands2 = commands2, enemy = enemy,
            machine = machine, particle = particle, terrain = terrain, widget = widget}
        Z.cast = assert(loadfile("script/cast.lua"))(Z)
        local online = assert(loadfile("script/online.lua"))(Z)
        other, otherTimer = online.otherHero()
        action.addPlayer(scene, other)
        local fx = {hit = commands.createPool(commands.createLuaFactory(function() return machine.createMachine() end))}
        imp = Z.cast.enemy("imp", 101, fx, ai.createEnemyAI(2.0, 12.0, true))
        action.addEnemy(scene, imp)
        commands.setPosition(imp, commands.createVector(2, 8, 0.7))
    )");
    auto* other = dynamic_cast<libai::RemoteTimer*>(o.host.command("otherTimer").get());
    ASSERT_NE(other, nullptr);
    auto imp = o.host.node("imp");
    const int attack = 2;
    bool swung = false;
    for (int i = 0; i < 150 && !swung; ++i) {
        RemoteState s{};
        s.position = Vector3(6.0f, 8.0f, 0.9f);
        s.time = Timer::Item{double(i), 0, Timer::NONE};
        s.life = 100;
        other->add(s);
        o.host.update();
        swung = imp->getTimer().current.index == attack;
    }
    EXPECT_TRUE(swung) << "the imp stands at " << imp->getPosition().x << " " << imp->getPosition().y;
    EXPECT_NEAR(imp->getPosition().x, 6.0, 2.1);
}

}  // namespace
