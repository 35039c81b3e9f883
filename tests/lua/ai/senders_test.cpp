// Mail senders: the bytes that reach the relay server's end of the
// connection, and the checks of the Lua functions.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <string>
#include <vector>

#include "lua/commands/lists.hpp"
#include "online_fixture.hpp"
#include "support/mail_builder.hpp"

namespace {

using namespace onlinetest;
namespace mail = testsupport::mail;
using Event = Animator::Event;

// A character the senders mirror: a machine with an id whose body answers
// position, velocity, angle, timer and input.
struct Mirrored {
    // Connects a client to a test relay through the Online fixture and checks the exact bytes that
    // ai.sendMail, update mail senders and attack mail senders write, with mail_builder making the
    // expected mails. Mirrored gives a node whose body, a luahost::Recorder, answers the position,
    // velocity, angle, timer and input roles, so a test sets mirrored values on the body directly.
    // An update sender under such a node sends a load text and a state once the scene is entered,
    // then one state per update, and an unload when the node is terminated. An attack sender in a
    // node's command list reports RECEIVE hits. The last tests build whole characters in Lua to
    // check which attackers are reported.
    std::shared_ptr<Character> node;
    // The node's roles resolve to this recorder; tests change its fields between updates.
    std::shared_ptr<luahost::Recorder> body = std::make_shared<luahost::Recorder>();
    explicit Mirrored(int id, Animator::Group group = Animator::GROUP_ENEMY) : node(std::make_shared<Character>(id)) {
        for (auto role : {Animator::POSITION, Animator::VELOCITY, Animator::ANGLE, Animator::TIMER, Animator::INPUT})
            body->answer(role);
        body->group = group;
        // Installed as the node's command, so role queries on the node reach the recorder.
        node->setCommand(body);
    }
};

TEST(SendMail, WritesTextMails) {
    Online o;
    o.host.ok("ai.sendMail(client, 12, '')");
    // A text mail is 13 bytes plus its text: an empty DROP is 13 bytes, 'a' makes 14 and 'even'
    // makes 17.
    EXPECT_EQ(o.read(13), mail::text(mail::DROP, ""));
    o.host.ok("ai.sendMail(client, 11, 'a\\0b')");
    // The text ends at its first NUL byte, so only 'a' is written.
    EXPECT_EQ(o.read(14), mail::text(mail::HANDLE_NAME, "a"));
    o.host.ok("ai.sendMail(client, 4294967295, 'x')");  // any type is written as it is
    EXPECT_EQ(o.read(14), mail::text(4294967295u, "x"));
    o.host.ok("ai.sendMail(client, 3.5, 'even')");  // halves go to the even neighbour
    // 3.5 is written as type 4.
    EXPECT_EQ(o.read(17), mail::text(4, "even"));
    // LOAD_ENEMY carries the character's id before its text.
    o.host.ok("ai.sendMail(client, 8, 'orc', 7)");
    // LOAD_ENEMY adds a 4-byte id: 'orc' gives 13 + 4 + 3 = 20 bytes, and an id left out is
    // written as -1.
    EXPECT_EQ(o.read(20), mail::loadEnemy(7, "orc"));
    o.host.ok("ai.sendMail(client, 8, 'bat')");
    EXPECT_EQ(o.read(20), mail::loadEnemy(-1, "bat"));
    o.host.ok("ai.sendMail(client, 5, 'knight', 7)");  // the id is read for LOAD_ENEMY only
    // The fourth argument is ignored for other types, so this is a plain 19-byte text.
    EXPECT_EQ(o.read(19), mail::text(mail::LOAD_PLAYER, "knight"));
    // The largest mail the relay server takes.
    o.host.ok("ai.sendMail(client, 12, string.rep('m', 65536 - 13))");
    // 65536 - 13 text bytes plus the 13-byte header make exactly 65536.
    EXPECT_EQ(o.read(65536), mail::text(mail::DROP, std::string(65536 - 13, 'm')));
    EXPECT_FALSE(o.peerReadable(50));
}

TEST(SendMail, ArgumentErrors) {
    Online o;
    const struct {
        const char* call;
        const char* message;  // a part of the error
    } cases[] = {
        {"ai.sendMail(client, 12, string.rep('m', 65536 - 12))", "bad argument #3 to 'sendMail' (text too long"},
        {"ai.sendMail(client, 8, string.rep('m', 65536 - 16), 1)", "bad argument #3 to 'sendMail' (text too long"},
        {"ai.sendMail(client, -1, 'x')", "bad argument #2 to 'sendMail' (mail type 0..4294967295 expected)"},
        {"ai.sendMail(client, 4294967296, 'x')", "bad argument #2 to 'sendMail'"},
        {"ai.sendMail(client, 0/0, 'x')", "bad argument #2 to 'sendMail'"},
        {"ai.sendMail(client, 8, 'x', 2^31)", "bad argument #4 to 'sendMail'"},
        {"ai.sendMail(buffer, 12, 'x')", "bad argument #1 to 'sendMail'"},
        // Checked from the last argument to the first.
        {"ai.sendMail(nil, nil, nil)", "bad argument #3 to 'sendMail'"},
        {"ai.sendMail(nil, nil, 'x')", "bad argument #2 to 'sendMail'"},
        {"ai.createUpdateMailSender(client, nil)", "bad argument #2 to 'createUpdateMailSender'"},
        {"ai.createUpdateMailSender(buffer, '')", "bad argument #1 to 'createUpdateMailSender'"},
        {"ai.createAttackMailSender(scene)", "bad argument #1 to 'createAttackMailSender'"},
        {"ai.createMailReceiver(client, buffer)", "bad argument #3 to 'createMailReceiver'"},
        {"ai.createMailReceiver(client, client, print)", "bad argument #2 to 'createMailReceiver'"},
        {"ai.createMailReceiver(buffer, buffer, print)", "bad argument #1 to 'createMailReceiver'"},
    };
    // The two length cases each come to 65537 bytes, one over the limit: 65524 text bytes plus 13,
    // or 65520 plus 17 for LOAD_ENEMY with its id. The type must be a whole number in
    // 0..4294967295, so -1, 2^32 and NaN fail, and an id of 2^31 is refused too.
    for (const auto& c : cases) {
        std::string e = o.host.run(c.call);
        EXPECT_NE(e.find(c.message), std::string::npos) << c.call << "\n" << e;
    }
    // Every case failed before writing anything, so the peer has no bytes.
    EXPECT_FALSE(o.peerReadable(50)) << "nothing was sent";
}

TEST(UpdateMailSender, MirrorsACharacter) {
    Online o;
    Mirrored c(7);
    c.body->position = Vector3d(1.5, -2.0, 3.25);
    c.body->angle = Angle(0.75);
    c.body->timer.current = Timer::Item{12.5, 3, Timer::LOOP};
    c.body->input.axes[Input::AXES_ACTION] = Vector3d(4, 5, 6);
    // All buttons are pressed, but only bits 0..2 are sent, so the button word below is 7.
    for (bool& b : c.body->input.buttons) b = true;  // bits 0..2 are sent
    c.node->status.receive.life = 80;
    o.host.set("c", std::shared_ptr<NodeAnimator>(c.node));
    // The sender is a child of c, so it mirrors c; the text after the NUL is dropped, leaving
    // 'slime'.
    o.host.ok("s = ai.createUpdateMailSender(client, 'slime\\0tail'); commands.addChild(c, s)");
    o.host.scene->enemies()->addChild(c.node, 0.0);
    enterScene(o.host);
    // The expected state holds the position and angle as floats, the timer's current item, the
    // life, the action axis and the button word; an UPDATE_ENEMY mail of it is 72 bytes, so the
    // announcement with it is 22 + 72.
    mail::RemoteState s;
    s.position[0] = 1.5f;
    s.position[1] = -2.0f;
    s.position[2] = 3.25f;
    s.angle = 0.75f;
    s.time = 12.5;
    s.index = 3;
    s.event = Timer::LOOP;
    s.life = 80;
    s.axis[0] = 4;
    s.axis[1] = 5;
    s.axis[2] = 6;
    s.buttons = 7;
    // The announcement comes with the state, so the mirror has a place.
    EXPECT_EQ(o.read(22 + 72), mail::loadEnemy(7, "slime") + mail::enemyUpdate(7, s));

    o.host.update(0.5, 2);  // one mail per update, whatever its step
    EXPECT_EQ(o.read(144), mail::enemyUpdate(7, s) + mail::enemyUpdate(7, s));

    // Without a status the life is 0.
    c.node->withStatus = false;
    o.host.update();
    s.life = 0;
    EXPECT_EQ(o.read(72), mail::enemyUpdate(7, s));

    // Terminating the mirrored node makes its sender write a 16-byte UNLOAD_ENEMY with id 7, and
    // nothing after.
    NodeAnimator::terminate(c.node);
    EXPECT_EQ(o.read(16), mail::enemy(mail::UNLOAD_ENEMY, 7));
    EXPECT_FALSE(o.peerReadable(50));
}

TEST(UpdateMailSender, EachButtonHasItsOwnBit) {
    Online o;
    Mirrored c(7);
    o.host.set("c", std::shared_ptr<NodeAnimator>(c.node));
    o.host.ok("s = ai.createUpdateMailSender(client, ''); commands.addChild(c, s)");
    o.host.scene->enemies()->addChild(c.node, 0.0);
    enterScene(o.host);
    using B = Input::Buttons;
    const struct {
        std::vector<B> pressed;
        uint32_t bits;
    } rows[] = {
        {{}, 0},
        {{Input::BUTTONS_ATTACK}, 1},
        {{Input::BUTTONS_SPECIAL}, 2},
        {{Input::BUTTONS_AVOID}, 4},
        {{Input::BUTTONS_ATTACK, Input::BUTTONS_AVOID}, 5},
        {{Input::BUTTONS_SPECIAL, Input::BUTTONS_AVOID}, 6},
        // The others are not sent.
        {{Input::BUTTONS_POTION, Input::BUTTONS_MENU}, 0},
        {{Input::BUTTONS_SPECIAL, Input::BUTTONS_POTION}, 2},
    };
    for (const auto& r : rows) {
        // Each row starts with all buttons released, so no bits carry over from the row before.
        for (bool& b : c.body->input.buttons) b = false;
        std::string pressed;
        for (B b : r.pressed) {
            c.body->input.buttons[b] = true;
            pressed += std::to_string(int(b)) + " ";
        }
        // Each update sends one 72-byte UPDATE_ENEMY mail with the buttons as they are at that
        // update.
        o.host.update();
        const std::string m = o.read(72);
        EXPECT_EQ(mail::typeOf(m), mail::UPDATE_ENEMY);
        EXPECT_EQ(mail::getU32(m, 64), r.bits) << "buttons pressed: " << pressed;  // the state's button word
    }
    EXPECT_FALSE(o.peerReadable(50));
}

TEST(UpdateMailSender, PlayersSendPlayerUpdatesAndNoUnload) {
    Online o;
    Mirrored c(1, Animator::GROUP_PLAYER);
    o.host.set("c", std::shared_ptr<NodeAnimator>(c.node));
    o.host.ok("s = ai.createUpdateMailSender(client, 'knight'); commands.addChild(c, s)");
    o.host.scene->players()->addChild(c.node, 0.0);
    enterScene(o.host);
    // 23 bytes: 17 for LOAD_ENEMY with its id, plus the six letters of 'knight'.
    EXPECT_EQ(o.read(23), mail::loadEnemy(1, "knight")) << "a load text is sent for players too";
    o.host.update();
    for (int i = 0; i < 2; ++i) {  // the state that follows the load text, then the update's
        std::string m = o.read(72);
        EXPECT_EQ(mail::typeOf(m), mail::UPDATE_PLAYER);
        // The word at byte 12, which holds the id in enemy and attack mails, is 0 in player
        // updates although this node's id is 1.
        EXPECT_EQ(mail::getU32(m, 12), 0u);
    }
    NodeAnimator::terminate(c.node);
    // Terminating a player sends no UNLOAD_ENEMY.
    EXPECT_FALSE(o.peerReadable(100));
}

TEST(UpdateMailSender, RemovedAloneItWithdrawsItsCharacter) {
    Online o;
    // The node's id of -1 is written as is, as the update below shows.
    Mirrored c(-1);  // no id
    o.host.set("c", std::shared_ptr<NodeAnimator>(c.node));
    o.host.ok("s = ai.createUpdateMailSender(client, ''); commands.addChild(c, s)");
    o.host.scene->enemies()->addChild(c.node, 0.0);
    enterScene(o.host);
    o.host.update();
    std::string m = o.read(72);
    EXPECT_EQ(mail::typeOf(m), mail::UPDATE_ENEMY);
    EXPECT_EQ(mail::getI32(m, 12), -1);
    // Terminating only the sender still unloads its character, with id -1.
    NodeAnimator::terminate(o.host.node("s"));
    EXPECT_EQ(o.read(16), mail::enemy(mail::UNLOAD_ENEMY, -1));
    o.host.update();
    EXPECT_FALSE(o.peerReadable(50)) << "nothing once it has gone";

    // Without a parent it sends nothing at all.
    std::shared_ptr<NodeAnimator> s = o.host.node("s");
    // td is set so that UPDATE has a step; each event goes straight to the sender and reaches no
    // node.
    for (auto type : {Event::ENTER, Event::UPDATE, Event::LEAVE}) {
        Event e(type);
        e.update.td = 1.0;
        s->execute(e);
    }
    EXPECT_FALSE(o.peerReadable(50));
}

TEST(AttackMailSender, ReportsHitsOnly) {
    Online o;
    Mirrored c(9);
    auto list = std::make_shared<libcommands::CommandList>();
    // The recorder comes first in the list so the node still answers its roles; the attack sender
    // follows it.
    list->add(c.body);
    o.host.ok("a = ai.createAttackMailSender(client)");
    list->add(o.host.command("a"));
    c.node->setCommand(list);
    // The velocity (3, 4, 0) is reported as its length, 5.
    c.body->velocity = Vector3d(3, 4, 0);

    Vector3d point(1.25, 2.5, -3.0);
    Event hit(Event::RECEIVE);
    hit.collision.point = &point;
    hit.collision.angle = 0.5;
    hit.collision.pause = 6.0;
    hit.collision.damage = 33;
    // These other event types, each carrying the hit's collision data, send nothing;
    // REMOTE_RECEIVE gets a null payload.
    for (auto type : {Event::ENTER, Event::UPDATE, Event::RENDER, Event::ATTACK, Event::TALK, Event::REMOTE_RECEIVE,
                      Event::LEAVE}) {
        Event other = hit;
        other.type = type;
        if (type == Event::REMOTE_RECEIVE) other.remoteReceive = nullptr;
        c.node->execute(other);
    }
    c.node->execute(hit);
    mail::Attack a;
    a.damage = 33;
    a.point[0] = 1.25f;
    a.point[1] = 2.5f;
    a.point[2] = -3.0f;
    a.angle = 0.5f;
    a.velocity = 5.0f;
    a.pause = 6.0f;
    // An ATTACK mail is 44 bytes and carries the hit node's id 9 with these fields.
    EXPECT_EQ(o.read(44), mail::attack(9, a));

    // A hit without a point is reported at the origin.
    hit.collision.point = nullptr;
    c.node->execute(hit);
    a.point[0] = a.point[1] = a.point[2] = 0;
    EXPECT_EQ(o.read(44), mail::attack(9, a));
    EXPECT_FALSE(o.peerReadable(50));
}

// Only the blows of this game's own characters are reported: a mirror of
// the host's enemy that strikes another mirror, or a remote player's blow,
// is dealt in its own game already.
TEST(AttackMailSender, LeavesOutTheBlowsOfCharactersOfOtherGames) {
    Online o;
    // hero and its child sword run plain timers; mirror runs a remote timer, and claw is a child
    // of mirror.
    o.host.ok("function character(timer)\n"
              "  local list = commands.createCommandList()\n"
              "  commands.addToCommandList(list, timer)\n"
              "  return machine.setCommandToMachine(machine.createMachine(), list)\n"
              "end\n"
              "hero = character(commands.createTimer(0))\n"
              "sword = character(commands.createTimer(0))\n"
              "commands.addChild(hero, sword)\n"
              "mirror = character(ai.createRemoteTimer())\n"
              "claw = character(commands.createTimer(0))\n"
              "commands.addChild(mirror, claw)\n"
              "a = ai.createAttackMailSender(client)\n");
    Mirrored hit(9);
    auto list = std::make_shared<libcommands::CommandList>();
    list->add(hit.body);
    list->add(o.host.command("a"));
    hit.node->setCommand(list);
    Vector3d point(1, 2, 3);
    const auto strike = [&](const char* attacker) {
        Event e(Event::RECEIVE);
        e.collision.point = &point;
        e.collision.damage = 5;
        // The attacker is the raw pointer of a node from the Lua tree; the hit node itself is not
        // part of that tree.
        e.collision.attacker = o.host.node(attacker).get();
        hit.node->execute(e);
    };
    // A mirror, or a child under one, is another game's character, so no mail goes out.
    for (const char* other : {"mirror", "claw"}) {
        strike(other);
        EXPECT_FALSE(o.peerReadable(50)) << other << "'s blow is dealt in the host's game";
    }
    // An own character, or a child of one, makes one ATTACK mail with the hit node's id 9.
    for (const char* own : {"hero", "sword"}) {
        strike(own);
        ASSERT_TRUE(o.peerReadable(1000)) << own;
        const std::string m = o.read(44);
        EXPECT_EQ(mail::typeOf(m), mail::ATTACK) << own;
        EXPECT_EQ(mail::getU32(m, 12), 9u) << own;
    }
}

// A mirror waits for its states long enough for its body to fall asleep,
// then they move it next to a striker: a blow there hits it, and the hit goes
// out as an ATTACK mail.
TEST(AttackMailSender, AMirrorMovedByItsStatesAfterRestingIsHitWhereItIs) {
    Online o;
    // Builds a ground, a striker player at the origin, and mirror 7 at x 4 whose list holds a
    // character controller, a remote timer and an attack sender.
    o.host.ok("local ground = machine.createTerrainMachine()\n"
              "machine.setCommandToMachine(ground, terrain.addBodyToTerrain(terrain.createGroundBody(ground)))\n"
              "commands.addChild(scene, ground)\n"
              "striker = machine.createMachine()\n"
              "machine.setCommandToMachine(striker, commands.createCharacterController(0.6, 1.8, striker))\n"
              "action.addPlayer(scene, striker)\n"
              "commands.setPosition(striker, commands.createVector(0, 0, 0.9))\n"
              "mirror = machine.createIDMachine(7)\n"
              "timer = ai.createRemoteTimer()\n"
              "local list = commands.createCommandList()\n"
              "commands.addToCommandList(list, commands.createCharacterController(0.6, 1.35, mirror))\n"
              "commands.addToCommandList(list, timer)\n"
              "commands.addToCommandList(list, ai.createAttackMailSender(client))\n"
              "machine.setCommandToMachine(mirror, list)\n"
              "action.addEnemy(scene, mirror)\n"
              "commands.setPosition(mirror, commands.createVector(4, 0, 0.675))\n");
    enterScene(o.host);
    auto mirror = o.host.node("mirror");
    auto* timer = dynamic_cast<libai::RemoteTimer*>(o.host.command("timer").get());
    ASSERT_NE(timer, nullptr);
    const auto statesAt = [&](double x, int frames) {
        for (int i = 0; i < frames; ++i) {
            RemoteState s{};
            s.position = Vector3(float(x), 0.0f, 0.675f);
            s.time = Timer::Item{double(i), 0, Timer::LOOP};
            timer->add(s);
            o.host.update();
        }
    };
    // 120 updates with no states let the mirror's physics body fall asleep.
    o.host.update(1.0, 120);
    const btCollisionObjectArray& bodies = o.host.scene->getWorld()->getBulletInstance()->getCollisionObjectArray();
    const btCollisionObject* body = nullptr;
    for (int i = 0; i < bodies.size(); ++i)
        if (bodies[i]->getUserPointer() == mirror.get()) body = bodies[i];
    ASSERT_NE(body, nullptr);
    ASSERT_FALSE(body->isActive()) << "the resting mirror has fallen asleep";
    // One state each at x 3.5, 3.0 and on down to 1.0 moves the sleeping body toward the striker.
    for (double x = 3.5; x >= 1.0; x -= 0.5) statesAt(x, 1);
    // Eight more states at x 1 pass through the four-state buffer, so the last replays reach x 1.
    statesAt(1.0, 8);  // through the jitter buffer
    ASSERT_NEAR(mirror->getPosition().x, 1.0, 1e-3);
    // Moving the mirror alone hits nothing, so no mail has gone out yet.
    EXPECT_FALSE(o.peerReadable(50));

    // blow is a sphere attack under the striker at x 1, where the mirror now stands.
    o.host.ok("blow = machine.createCollisionMachine()\n"
              "local list = commands.createCommandList()\n"
              "commands.addToCommandList(list, commands2.createSimplePosition(0.5))\n"
              "local result = commands.createAttackResult(commands.createPool(commands.createLuaFactory(\n"
              "    function() return machine.createMachine() end)), 0, 0, 0, commands.createFraction(1, 1))\n"
              "commands.addToCommandList(list, commands.setAttackParameter(result))\n"
              "commands.addToCommandList(list, commands2.sphereAttack())\n"
              "machine.setCommandToMachine(blow, list)\n"
              "commands.setPosition(blow, commands.createVector(1, 0, 0.9))\n"
              "commands.addChild(striker, blow)\n");
    o.host.update();
    ASSERT_TRUE(o.peerReadable(1000)) << "the hit went out";
    const std::string m = o.read(44);
    EXPECT_EQ(mail::typeOf(m), mail::ATTACK);
    // The hit goes out under the mirror's id 7.
    EXPECT_EQ(mail::getU32(m, 12), 7u);
}

}  // namespace
