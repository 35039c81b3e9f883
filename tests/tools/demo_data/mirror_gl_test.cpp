// The demo's online mirror of an enemy, built by its own scripts on the Lua
// test host with a plain peer as the relay: the hero's plain blow at a
// mirror that the host's states have moved next to her (after it had
// rested long enough to fall asleep) hits it, and the hit goes to the host
// as an ATTACK mail that weighs what the blow takes off the mirror.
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
hits = 0
function Z.log(text) end
Z.cast = assert(loadfile("script/cast.lua"))(Z)
local online = assert(loadfile("script/online.lua"))(Z)
local ground = machine.createTerrainMachine()
machine.setCommandToMachine(ground, terrain.addBodyToTerrain(terrain.createGroundBody(ground)))
commands.addChild(scene, ground)
local fx = {hit = commands.createPool(commands.createLuaFactory(function() return machine.createMachine() end))}
hero = Z.cast.hero(pad, fx, {log = Z.log})
action.addPlayer(scene, hero)
commands.setPosition(hero, commands.createVector(0, 0, 0.9))
mirror, timer = online.mirror(client, "imp", 7, function() hits = hits + 1 end)
action.addEnemy(scene, mirror)
commands.setPosition(mirror, commands.createVector(4, 0, 0.7))
)";

TEST(DemoMirror, TheHerosBlowOnAMirrorGoesToTheHostWithItsDamage) {
    testsupport::sharedLoop();  // the figures' textures need a GL context
    VxPath_setExeDirForTesting(ZARVIK_DEMO_DIR);
    VxPath_realPath("$LIB/");
    VxMixer mixer;
    Online o;
    auto pad = std::make_shared<standins::InputNode>();
    o.host.set("pad", std::shared_ptr<NodeAnimator>(pad));
    o.host.ok(BUILD);
    enterScene(o.host);
    auto mirror = o.host.node("mirror");
    auto* timer = dynamic_cast<libai::RemoteTimer*>(o.host.command("timer").get());
    ASSERT_NE(timer, nullptr);

    o.host.update(1.0, 120);  // no states yet: it rests (and its body sleeps)
    const auto statesAt = [&](double x, int frames) {
        for (int i = 0; i < frames; ++i) {
            RemoteState s{};
            s.position = Vector3(float(x), 0.0f, 0.7f);
            s.angle = 3.1415927f;
            s.time = Timer::Item{double(i), 0, Timer::LOOP};
            s.life = 30;
            timer->add(s);
            o.host.update();
        }
    };
    for (double x = 3.5; x >= 1.0; x -= 0.5) statesAt(x, 1);
    statesAt(1.0, 8);  // through the jitter buffer
    ASSERT_NEAR(mirror->getPosition().x, 1.0, 0.05);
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

}  // namespace
