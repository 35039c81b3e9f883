// The mail receiver fed through a real connection: cutting, the size and
// number checks, the callback forms, updates and attacks, and the end of
// the connection.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "lua/ai/link.hpp"
#include "online_fixture.hpp"
#include "support/mail_builder.hpp"
#include "vx/system/wait_hooks.hpp"

namespace {

using namespace onlinetest;
namespace mail = testsupport::mail;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// A receiver `r` in the scene whose callback writes each call as its
// arguments joined by commas (strings quoted) into `got`.
class Wire : public Online {
public:
    Wire() {
        host.ok(R"(
            got = {}
            function record(...)
                local t = {}
                for i = 1, select('#', ...) do
                    local v = select(i, ...)
                    t[i] = type(v) == 'string' and ('"' .. v .. '"') or tostring(v)
                end
                got[#got + 1] = table.concat(t, ',')
            end
            r = ai.createMailReceiver(client, buffer, record)
            commands.addChild(scene, r)
        )");
        enterScene(host);
    }
    // Calls since the last take, joined by "; ".
    std::string take() {
        host.ok("out = table.concat(got, '; '); got = {}");
        return host.text("out");
    }
    void update(int n = 1) { host.update(1.0, n); }
    // Sends the bytes and runs one update.
    std::string deliver(const std::string& bytes) {
        send(bytes);
        update();
        return take();
    }
    // A remote character registered under id.
    Remote remote(int id, bool player) {
        Remote r = makeRemote(id);
        (player ? host.scene->players() : host.scene->enemies())->addChild(r.node, 0.0);
        host.set("t", std::shared_ptr<Command>(r.timer));
        host.ok("ai.addUpdaterToReceiver(r, t, " + std::to_string(id) + ", " + (player ? "true" : "false") + ")");
        return r;
    }
};

mail::RemoteState wireState(float x) {
    mail::RemoteState s;
    s.position[0] = x;
    s.time = x;
    s.index = 1;
    s.event = 1;
    return s;
}

std::string updates(int32_t id, bool player, std::initializer_list<float> xs, uint32_t from = 0) {
    std::string out;
    for (float x : xs) out += player ? mail::playerUpdate(wireState(x), from) : mail::enemyUpdate(id, wireState(x), from);
    return out;
}

TEST(MailReceiver, CutsMailsAsTheyCome) {
    Wire t;
    // Three texts in one chunk, in order.
    EXPECT_EQ(t.deliver(mail::text(mail::DROP, "a") + mail::text(mail::DROP, "bbbbbbbbbb") +
                      mail::text(mail::HANDLE_NAME, std::string(300, 'c'), 2)),
              "12,0,\"a\"; 12,0,\"bbbbbbbbbb\"; 11,2,\"" + std::string(300, 'c') + "\"");
    // A 72-byte mail in two parts is handled once, after the second.
    std::string m = mail::text(mail::DROP, std::string(59, 'x'));
    ASSERT_EQ(m.size(), 72u);
    EXPECT_EQ(t.deliver(m.substr(0, 30)), "");
    EXPECT_EQ(t.deliver(m.substr(30)), "12,0,\"" + std::string(59, 'x') + "\"");
    // Eleven bytes of a header are not a mail yet.
    std::string c = mail::bare(mail::CONNECT, 3);
    EXPECT_EQ(t.deliver(c.substr(0, 11)), "");
    EXPECT_EQ(t.deliver(c.substr(11)), "0,3");
}

TEST(MailReceiver, CallbackForms) {
    Wire t;
    EXPECT_EQ(t.deliver(mail::bare(mail::CONNECT, 3)), "0,3");
    EXPECT_EQ(t.deliver(mail::bare(mail::LEAVE, 31)), "2,31");
    EXPECT_EQ(t.deliver(mail::text(mail::DROP, "", 1)), "12,1,\"\"");
    EXPECT_EQ(t.deliver(mail::enemy(mail::UNLOAD_ENEMY, -1, 4)), "9,4,-1");
    EXPECT_EQ(t.deliver(mail::loadEnemy(7, "slime", 0)), "8,0,\"slime\",7");
    EXPECT_EQ(t.deliver(mail::loadEnemy(-2, "", 5)), "8,5,\"\",-2");
    EXPECT_EQ(t.deliver(mail::text(40, "custom", 6)), "40,6,\"custom\"");
    EXPECT_EQ(t.deliver(mail::raw(15, 4000000000u, 1, "abc")), "4000000000,1,\"abc\"") << "text without its zero byte";
    EXPECT_EQ(t.deliver(mail::text(mail::LOAD_PLAYER, std::string("a\0b", 3))), "5,0,\"a\"") << "text up to its zero";
}

TEST(MailReceiver, MailsOfTheWrongSizeAreDroppedAndCuttingGoesOn) {
    Wire t;
    Remote player = t.remote(0, true), enemy = t.remote(7, false);
    const struct {
        uint32_t type;
        uint32_t size;
    } wrong[] = {
        {mail::ATTACK, 43},        {mail::ATTACK, 45},         {mail::UPDATE_PLAYER, 71}, {mail::UPDATE_PLAYER, 73},
        {mail::UPDATE_ENEMY, 16},  {mail::UPDATE_ENEMY, 100},  {mail::UNLOAD_ENEMY, 12},  {mail::UNLOAD_ENEMY, 20},
        {mail::LOAD_ENEMY, 12},    {mail::LOAD_ENEMY, 16},
    };
    for (const auto& w : wrong) {
        // Id 7 where a layout has its id, zeros after it, then a marker.
        std::string payload(w.size - 12, '\0');
        if (payload.size() >= 4) payload[0] = 7;
        std::string marker = mail::text(mail::DROP, "next");
        EXPECT_EQ(t.deliver(mail::raw(w.size, w.type, 0, payload) + marker), "12,0,\"next\"") << w.type << "/" << w.size;
    }
    EXPECT_EQ(player.timer->queued(), 0u);
    EXPECT_EQ(enemy.timer->queued(), 0u);
    EXPECT_TRUE(enemy.body->hits.empty());
}

TEST(MailReceiver, UpdatesGoToTheirRemoteTimers) {
    Wire t;
    Remote p0 = t.remote(0, true), p3 = t.remote(3, true), e7 = t.remote(7, false);
    t.deliver(updates(0, true, {1, 2}, 0) + updates(0, true, {5}, 3) + updates(7, false, {9}, 3) +
            updates(0, true, {6}, 4) + updates(8, false, {6}, 3));
    EXPECT_EQ(p0.timer->queued(), 2u);
    EXPECT_EQ(p3.timer->queued(), 1u);
    EXPECT_EQ(e7.timer->queued(), 1u);
    // The fourth state ends the buffering (the character stands at the
    // first meanwhile); then one replay per update.
    t.deliver(updates(0, true, {3, 4}, 0));
    std::vector<double> seen;
    for (int i = 0; i < 4; ++i) {
        t.update();
        seen.push_back(p0.position().x);
    }
    EXPECT_EQ(seen, (std::vector<double>{1, 1, 2, 3}));
}

TEST(MailReceiver, NonFiniteNumbersAreDropped) {
    Wire t;
    Remote e = t.remote(7, false);
    auto withState = [](void (*change)(mail::RemoteState&)) {
        mail::RemoteState s = wireState(1);
        change(s);
        return mail::enemyUpdate(7, s, 1);
    };
    std::string bad = withState([](mail::RemoteState& s) { s.position[1] = NaN; }) +
                      withState([](mail::RemoteState& s) { s.angle = INF; }) +
                      withState([](mail::RemoteState& s) { s.time = -std::numeric_limits<double>::infinity(); }) +
                      withState([](mail::RemoteState& s) { s.axis[2] = NaN; });
    t.deliver(bad);
    EXPECT_EQ(e.timer->queued(), 0u);

    auto hit = [](void (*change)(mail::Attack&)) {
        mail::Attack a;
        a.damage = 5;
        change(a);
        return mail::attack(7, a);
    };
    t.deliver(hit([](mail::Attack& a) { a.point[0] = NaN; }) + hit([](mail::Attack& a) { a.angle = INF; }) +
            hit([](mail::Attack& a) { a.velocity = NaN; }) + hit([](mail::Attack& a) { a.pause = -INF; }));
    EXPECT_TRUE(e.body->hits.empty());
    t.deliver(hit([](mail::Attack&) {}));
    EXPECT_EQ(e.body->hits.size(), 1u);
}

TEST(MailReceiver, AttacksHitTheFirstEnemyWithTheIdWithinLimits) {
    Wire t;
    Remote first = t.remote(7, false), second = t.remote(7, false), other = t.remote(8, false);
    mail::Attack a;
    a.damage = -5;
    a.point[0] = 1.5f;
    a.angle = 0.25f;
    a.velocity = 3e38f;
    a.pause = 1e9f;
    t.deliver(mail::attack(7, a, 2));
    ASSERT_EQ(first.body->hits.size(), 1u);
    EXPECT_TRUE(second.body->hits.empty());
    EXPECT_TRUE(other.body->hits.empty());
    const AttackMailContent& h = first.body->hits[0];
    EXPECT_EQ(h.damage, 0);
    EXPECT_EQ(h.point.x, 1.5f);
    EXPECT_EQ(h.angle, 0.25f);
    EXPECT_EQ(h.velocity, 10000.0f);
    EXPECT_EQ(h.pause, 300.0f);

    a.damage = 12;
    a.velocity = -3e38f;
    a.pause = -1;
    t.deliver(mail::attack(7, a));
    ASSERT_EQ(first.body->hits.size(), 2u);
    EXPECT_EQ(first.body->hits[1].damage, 12);
    EXPECT_EQ(first.body->hits[1].velocity, -10000.0f);
    EXPECT_EQ(first.body->hits[1].pause, 0.0f);
    t.deliver(mail::attack(9, a));  // nobody has that id
    EXPECT_EQ(first.body->hits.size() + second.body->hits.size() + other.body->hits.size(), 2u);
}

TEST(MailReceiver, AttacksOutsideAnActionSceneAreDropped) {
    Wire t;
    // A receiver under a plain root: its root has no enemies group.
    auto root = std::make_shared<RootNode>();
    NodeAnimator::terminate(t.host.node("r"));
    root->addChild(t.host.node("r"), 0.0);
    root->executeEnterR(Animator::Event(Animator::Event::ENTER));
    Remote e = t.remote(7, false);
    t.send(mail::attack(7, mail::Attack()) + mail::text(mail::DROP, "after"));
    Animator::Event u(Animator::Event::UPDATE);
    u.update.td = 1.0;
    root->executeR(u);
    EXPECT_TRUE(e.body->hits.empty());
    EXPECT_EQ(t.take(), "12,0,\"after\"");
}

TEST(MailReceiver, EnemyUpdatesComeFromTheirOwnerOnly) {
    Wire t;
    Remote e = t.remote(7, false);
    t.deliver(updates(7, false, {1}, 2) + updates(7, false, {2}, 3) + updates(7, false, {3}, 2));
    EXPECT_EQ(e.timer->queued(), 2u);
    // Registered again: the first update taken from now on names the owner.
    t.host.ok("ai.addUpdaterToReceiver(r, t, 7, false)");
    t.deliver(updates(7, false, {4}, 3) + updates(7, false, {5}, 2) + updates(7, false, {6}, 3));
    std::vector<double> seen;
    for (int i = 0; i < 5; ++i) {
        t.update();
        seen.push_back(e.position().x);
    }
    EXPECT_EQ(seen, (std::vector<double>{1, 1, 3, 4, 6}));
}

TEST(MailReceiver, RegistrationsAreReplacedAndRemovedById) {
    Wire t;
    Remote a = t.remote(5, false), b = t.remote(2, false), c = t.remote(9, false);
    t.deliver(updates(5, false, {5}, 1) + updates(2, false, {2}, 1) + updates(9, false, {9}, 1));
    EXPECT_EQ(a.timer->queued(), 1u);
    EXPECT_EQ(b.timer->queued(), 1u);
    EXPECT_EQ(c.timer->queued(), 1u);

    Remote a2 = t.remote(5, false);  // same id: replaces a
    t.deliver(updates(5, false, {50}, 1));
    EXPECT_EQ(a.timer->queued(), 1u);
    EXPECT_EQ(a2.timer->queued(), 1u);

    // Removal takes the id from its own table only; an absent id is no error.
    t.host.ok("ai.removeUpdaterFromReceiver(r, 2, false); ai.removeUpdaterFromReceiver(r, 9, true)");
    t.host.ok("ai.removeUpdaterFromReceiver(r, 44, false)");
    t.deliver(updates(2, false, {20}, 1) + updates(9, false, {90}, 1) + updates(5, false, {51}, 1));
    EXPECT_EQ(b.timer->queued(), 1u);
    EXPECT_EQ(c.timer->queued(), 2u);
    EXPECT_EQ(a2.timer->queued(), 2u);
}

TEST(MailReceiver, ALargeBurstIsReadInOneUpdate) {
    Wire t;
    std::string big = mail::text(mail::CHANGE_LOCATION, std::string(20000, 'z'));
    std::string many;
    for (int i = 0; i < 100; ++i) many += mail::text(mail::DROP, std::to_string(i));
    t.send(big + many);
    t.update();
    std::string got = t.take();
    EXPECT_EQ(got.substr(0, 8), "3,0,\"zzz");
    EXPECT_NE(got.find("12,0,\"99\""), std::string::npos);
}

TEST(MailReceiver, ACallbackRunningASecondReceiverSeesEachMailOnce) {
    Wire t;
    // The callback of the first mail runs a second receiver over the same
    // buffer, which takes the rest; the first then finds nothing left.
    lua_register(t.host.L(), "runReceiver", [](lua_State* L) {
        Animator::Event u(Animator::Event::UPDATE);
        u.update.td = 1.0;
        Lua(L).geta(1)->execute(u);
        return 0;
    });
    t.host.ok(R"(
        r2 = ai.createMailReceiver(client, buffer, function(...) record('second', ...) end)
        first = true
        r3 = ai.createMailReceiver(client, buffer, function(...)
            record('first', ...)
            if first then first = false; runReceiver(r2) end
        end)
        commands.addChild(scene, r3)
    )");
    NodeAnimator::terminate(t.host.node("r"));  // r3 is the one under test
    EXPECT_EQ(t.deliver(mail::text(mail::DROP, "A") + mail::text(mail::DROP, "B") + mail::text(mail::DROP, "C")),
              "\"first\",12,0,\"A\"; \"second\",12,0,\"B\"; \"second\",12,0,\"C\"");
}

TEST(MailReceiver, AMailSplitAcrossTwoReceiversIsCompletedByTheSecond) {
    Wire t;
    std::string m = mail::text(mail::DROP, "whole");
    EXPECT_EQ(t.deliver(m.substr(0, 7)), "");
    NodeAnimator::terminate(t.host.node("r"));
    t.host.ok(R"(
        r = ai.createMailReceiver(client, buffer, record)
        commands.addChild(scene, r)
    )");
    EXPECT_EQ(t.deliver(m.substr(7)), "12,0,\"whole\"");
}

// The end of the connection: the mails that came first are handed out, then
// the client is closed with one line on the error stream; the game goes on.
TEST(MailReceiver, ConnectionEnds) {
    const struct {
        const char* name;
        std::string tail;  // sent after the good mails; "" closes instead
        const char* line;
    } cases[] = {
        {"closed", "", "connection to the relay server lost: closed by the relay server\n"},
        {"broken", mail::raw(5, mail::DROP, 0, "xxxxxxx"),
         "connection to the relay server lost: a mail with a size below 12 or above 65536 bytes\n"},
        {"too large", mail::raw(70000, mail::DROP, 0, "x"),
         "connection to the relay server lost: a mail with a size below 12 or above 65536 bytes\n"},
    };
    for (const auto& c : cases) {
        Wire t;
        std::string good = mail::text(mail::DROP, "one") + mail::bare(mail::LEAVE, 2);
        testing::internal::CaptureStderr();
        if (c.tail.empty()) {
            t.send(good);
            t.peer.reset();
        } else {
            t.send(good + c.tail);
        }
        // A closed connection shows at the next read after the data. No
        // greeting came: the end is heard as the leave of -1.
        t.update();
        std::string heard = t.take();
        EXPECT_EQ(heard.rfind("12,0,\"one\"; 2,2", 0), 0u) << c.name << ": " << heard;
        t.update();
        EXPECT_FALSE(t.client->isOpen()) << c.name;
        t.update(3);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.name;
        const std::string later = t.take();
        heard += later.empty() ? "" : "; " + later;
        EXPECT_EQ(heard, "12,0,\"one\"; 2,2; 2,-1") << c.name;
        // Sends on the closed client go nowhere and fail nothing.
        t.host.ok("ai.sendMail(client, 12, 'still here')");
    }
}

// Whoever notices the end first, a send or the receiver, the line is
// written once, and neither later sends nor updates fail.
TEST(MailReceiver, TheEndIsToldOnceWhoeverNoticesIt) {
    {
        Wire t;
        testing::internal::CaptureStderr();
        testsupport::resetClose(t.peer);
        for (int i = 0; i < 100 && t.client->isOpen(); ++i) t.host.ok("ai.sendMail(client, 12, 'after')");
        EXPECT_FALSE(t.client->isOpen());
        t.update(3);
        t.host.ok("ai.sendMail(client, 12, 'later')");
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(err == "connection to the relay server lost: Connection reset by peer\n" ||
                    err == "connection to the relay server lost: Broken pipe\n")
            << err;
    }
    {
        Wire t;
        testing::internal::CaptureStderr();
        t.peer.reset();
        t.update();
        EXPECT_FALSE(t.client->isOpen());
        t.host.ok("ai.sendMail(client, 12, 'later')");
        t.update();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "connection to the relay server lost: closed by the relay server\n");
    }
}

// However the connection ends, the script hears it once, in leaves: its own
// client id first, then every other game still present, in the order they
// came. What the session holds follows the connection, so a scene's new
// receiver tells what the last one heard; once told, nothing more comes.
TEST(MailReceiver, TheEndIsToldAsLeaves) {
    enum End { CLOSED, BROKEN, SEND_FAILS };
    const struct {
        const char* name;
        End end;
        bool newReceiver;  // the greeting was read by an earlier receiver
    } cases[] = {
        {"closed", CLOSED, false},
        {"broken", BROKEN, false},
        {"a send fails first", SEND_FAILS, false},
        {"closed, new receiver", CLOSED, true},
        {"a send fails first, new receiver", SEND_FAILS, true},
    };
    const std::string greeting = mail::bare(mail::CONNECT, 1) + mail::bare(mail::ENTER, 0) +
                                 mail::bare(mail::ENTER, 2) + mail::bare(mail::ENTER, 3) +
                                 mail::bare(mail::LEAVE, 2);
    for (const auto& c : cases) {
        Wire t;
        testing::internal::CaptureStderr();
        EXPECT_EQ(t.deliver(greeting), "0,1; 1,0; 1,2; 1,3; 2,2") << c.name;
        if (c.newReceiver) {
            NodeAnimator::terminate(t.host.node("r"));
            t.host.ok("r = ai.createMailReceiver(client, buffer, record) commands.addChild(scene, r)");
        }
        switch (c.end) {
        case CLOSED:
            t.send(mail::text(mail::DROP, "last"));
            t.peer.reset();
            break;
        case BROKEN:
            t.send(mail::text(mail::DROP, "last") + mail::raw(5, mail::DROP, 0, "xxxxxxx"));
            break;
        case SEND_FAILS:
            testsupport::resetClose(t.peer);
            for (int i = 0; i < 100 && t.client->isOpen(); ++i) t.host.ok("ai.sendMail(client, 12, 'after')");
            ASSERT_FALSE(t.client->isOpen()) << c.name;
            break;
        }
        std::string heard;
        for (int i = 0; i < 3; ++i) {
            t.update();
            const std::string more = t.take();
            if (!more.empty()) heard += (heard.empty() ? "" : "; ") + more;
        }
        const std::string leaves = "2,1; 2,0; 2,3";
        EXPECT_EQ(heard, c.end == SEND_FAILS ? leaves : "12,0,\"last\"; " + leaves) << c.name;
        EXPECT_FALSE(t.client->isOpen()) << c.name;

        // Told once, to this receiver or any other on the connection.
        t.host.ok("r2 = ai.createMailReceiver(client, buffer, record) commands.addChild(scene, r2)");
        t.update(3);
        EXPECT_EQ(t.take(), "") << c.name;
        testing::internal::GetCapturedStderr();
    }
}

// A connection that ends before the relay server greeted the game (the
// address led to another program, or to one that never answers) is heard
// as the game's own leave with the id -1: the script learns that the
// session it waited for is over. A greeting in time keeps the connection
// however long the game then waits.
TEST(MailReceiver, AnEndBeforeTheGreetingIsToldAsALeaveOfMinusOne) {
    enum Peer { CLOSES, ANSWERS_HTTP, SILENT };
    const struct {
        const char* name;
        Peer peer;
        const char* line;
    } cases[] = {
        {"closes", CLOSES, "connection to the relay server lost: closed by the relay server\n"},
        {"answers HTTP", ANSWERS_HTTP,
         "connection to the relay server lost: a mail with a size below 12 or above 65536 bytes\n"},
        {"silent", SILENT, "connection to the relay server lost: no greeting from the relay server within 0.3 s\n"},
    };
    for (const auto& c : cases) {
        Wire t;
        GreetingLimit limit(300);
        testing::internal::CaptureStderr();
        if (c.peer == CLOSES) t.peer.reset();
        if (c.peer == ANSWERS_HTTP)
            t.send("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        for (int i = 0; i < 500 && t.client->isOpen(); ++i) {
            t.update();
            usleep(10000);
        }
        EXPECT_FALSE(t.client->isOpen()) << c.name;
        t.update(2);
        EXPECT_EQ(t.take(), "2,-1") << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.name;
    }
    Wire t;
    GreetingLimit limit(300);
    EXPECT_EQ(t.deliver(mail::bare(mail::CONNECT, 4)), "0,4");
    usleep(400000);
    t.update(3);
    EXPECT_TRUE(t.client->isOpen());
    EXPECT_EQ(t.take(), "");
}

// The bytes that are waiting at the client; 0 once all was read.
int unread(const TCPClient& client) {
    int pending = 0;
    ioctl(client.sock, FIONREAD, &pending);
    return pending;
}

// Runs the waiting work as a paused loop does, until nothing waits at the
// client (at most 5 s).
void waitAsPaused(Wire& t) {
    for (int i = 0; i < 200; ++i) {
        usleep(25000);
        VxWaitHook::runAll();
        if (unread(*t.client) == 0) return;
    }
}

// A paused game (the waiting work runs, no update) reads on: more than its
// receive buffer holds comes meanwhile and nothing is left unread, and the
// next update hands out every other mail in order and, of each
// character's many updates, the latest only.
TEST(MailReceiver, WhatComesWhileTheGameWaitsIsReadAndKeptForTheNextUpdate) {
    Wire t;
    Remote p2 = t.remote(2, true), e7 = t.remote(7, false);
    testing::internal::CaptureStderr();
    const std::string greeting = mail::bare(mail::CONNECT, 1) + mail::text(mail::LOAD_PLAYER, "hero", 2);
    ASSERT_TRUE(testsupport::writeAll(t.peer.get(), greeting));
    waitAsPaused(t);
    float x = 0;
    for (int burst = 0; burst < 20; ++burst) {
        std::string mails;
        for (int k = 0; k < 100; ++k, ++x) mails += updates(0, true, {x}, 2) + updates(7, false, {-x}, 0);
        if (burst == 10) mails += mail::text(mail::DROP, "midway", 2);
        ASSERT_TRUE(testsupport::writeAll(t.peer.get(), mails));
        waitAsPaused(t);
        ASSERT_EQ(unread(*t.client), 0) << "burst " << burst;
    }
    // A mail in two parts, the second after the wait.
    const std::string last = mail::text(mail::DROP, "last");
    ASSERT_TRUE(testsupport::writeAll(t.peer.get(), last.substr(0, 5)));
    waitAsPaused(t);
    EXPECT_EQ(t.take(), "") << "the script hears nothing while the game waits";
    EXPECT_EQ(p2.timer->queued(), 0u);

    t.send(last.substr(5));
    t.update();
    EXPECT_EQ(t.take(), "0,1; 5,2,\"hero\"; 12,2,\"midway\"; 12,0,\"last\"");
    ASSERT_EQ(p2.timer->queued(), 1u);
    ASSERT_EQ(e7.timer->queued(), 1u);
    t.update();  // the characters stand at their latest states
    EXPECT_EQ(p2.position().x, 1999.0);
    EXPECT_EQ(e7.position().x, -1999.0);
    EXPECT_TRUE(t.client->isOpen());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The greeting comes while the game waits (paused, or a scene function
// running long) and the wait outlasts the greeting's limit: the waiting
// work took the greeting, so the connection stays, and the next update
// hands it out.
TEST(MailReceiver, AGreetingThatComesWhileTheGameWaitsKeepsTheConnection) {
    Wire t;
    GreetingLimit limit(300);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(testsupport::writeAll(t.peer.get(), mail::bare(mail::CONNECT, 4)));
    waitAsPaused(t);
    for (int i = 0; i < 20; ++i) {
        usleep(25000);
        VxWaitHook::runAll();
    }
    EXPECT_TRUE(t.client->isOpen());
    t.update();
    EXPECT_EQ(t.take(), "0,4");
    EXPECT_TRUE(t.client->isOpen());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The relay server's last mails and its hang-up come while the game
// waits: the connection is ended at once (so nothing is sent into it), and
// the next update hands out those mails, then the leaves.
TEST(MailReceiver, AnEndWhileTheGameWaitsIsToldAtTheNextUpdate) {
    Wire t;
    EXPECT_EQ(t.deliver(mail::bare(mail::CONNECT, 1) + mail::bare(mail::ENTER, 0)), "0,1; 1,0");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(testsupport::writeAll(t.peer.get(), mail::text(mail::DROP, "bye")));
    t.peer.reset();
    for (int i = 0; i < 200 && t.client->isOpen(); ++i) {
        usleep(25000);
        VxWaitHook::runAll();
    }
    EXPECT_FALSE(t.client->isOpen());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "connection to the relay server lost: closed by the relay server\n");
    EXPECT_EQ(t.take(), "");
    t.update();
    EXPECT_EQ(t.take(), "12,0,\"bye\"; 2,1; 2,0");
}

// Waits (at most 5 s) until the peer's hang-up has reached the client.
bool hungUp(const TCPClient& client) {
    pollfd pfd{client.sock, POLLRDHUP, 0};
    return ::poll(&pfd, 1, 5000) == 1 && (pfd.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

// The relay server sends its last mails and hangs up, as when the host
// leaves; the joiner's senders write before its receiver reads. A send
// then would be answered with a reset and, failing, close the connection
// with those mails unread: the senders hold back until the receiver has
// handed them out, which then ends the connection with its one line. The
// relay hangs up with an orderly close, or with a reset when mails of the
// joiner's were still unread there.
TEST(MailReceiver, TheRelaysLastMailsAreReadThoughSendsComeFirst) {
    const struct {
        const char* name;
        bool unreadAtRelay;
        const char* line;
    } cases[] = {
        {"closed", false, "connection to the relay server lost: closed by the relay server\n"},
        {"reset", true, "connection to the relay server lost: Connection reset by peer\n"},
    };
    for (const auto& c : cases) {
        Wire t;
        if (c.unreadAtRelay) {
            t.host.ok("ai.sendMail(client, 12, 'never read')");
            ASSERT_TRUE(t.peerReadable(5000)) << c.name;
        }
        t.send(mail::text(mail::DROP, "last words") + mail::bare(mail::LEAVE, 0));
        t.peer.reset();
        ASSERT_TRUE(hungUp(*t.client)) << c.name;
        testing::internal::CaptureStderr();
        // Each send has a moment to draw the peer's reset, which fails the
        // next one.
        for (int i = 0; i < 5; ++i) {
            t.host.ok("ai.sendMail(client, 12, 'after')");
            usleep(2000);
        }
        t.update();
        EXPECT_EQ(t.take(), "12,0,\"last words\"; 2,0") << c.name;
        t.update(3);
        t.host.ok("ai.sendMail(client, 12, 'later')");
        EXPECT_FALSE(t.client->isOpen()) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.name;
    }
}

TEST(MailReceiver, AResetConnectionEndsWithItsReason) {
    Wire t;
    t.send(mail::text(mail::DROP, "before"));
    t.update();
    EXPECT_EQ(t.take(), "12,0,\"before\"");
    testing::internal::CaptureStderr();
    testsupport::resetClose(t.peer);
    for (int i = 0; i < 100 && t.client->isOpen(); ++i) {
        t.update();
        usleep(1000);
    }
    t.update(2);
    EXPECT_FALSE(t.client->isOpen());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "connection to the relay server lost: Connection reset by peer\n");
}

}  // namespace
