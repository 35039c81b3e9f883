#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "relay_fixture.hpp"
#include "support/mail_builder.hpp"
#include "support/process.hpp"
#include "vx/net/socket.hpp"

namespace {

using namespace relaytest;
using namespace testsupport;
namespace mail = testsupport::mail;

// Mails as (type, from) pairs, for comparing sequences.
using TF = std::pair<uint32_t, uint32_t>;
TF tf(const std::string& m) { return {mail::typeOf(m), mail::fromOf(m)}; }

TEST(RelayServer, IdsAreLowestFreeFirstAndReused) {
    RelayServer server;
    Peer a = server.host();
    Peer b = join(server.port);
    EXPECT_EQ(a.id, 0u);
    EXPECT_EQ(b.id, 1u);
    EXPECT_EQ(tf(a.next()), TF(mail::ENTER, 1));
    EXPECT_EQ(tf(b.next()), TF(mail::ENTER, 0));
    EXPECT_TRUE(server.waitLine("new client 0"));
    EXPECT_TRUE(server.waitLine("new client 1"));

    b.fd.reset();
    EXPECT_EQ(tf(a.next()), TF(mail::LEAVE, 1));
    EXPECT_TRUE(server.waitLine("bye client 1"));

    Peer c = join(server.port);
    EXPECT_EQ(c.id, 1u);
    Peer d = join(server.port);
    EXPECT_EQ(d.id, 2u);
}

TEST(RelayServer, NewcomerGreetingOrderAndKeptMails) {
    RelayServer server;
    Peer a = server.host();
    Peer b = join(server.port);
    ASSERT_EQ(tf(a.next()), TF(mail::ENTER, 1));
    ASSERT_EQ(tf(b.next()), TF(mail::ENTER, 0));

    std::vector<std::string> fromA = {mail::text(mail::LOAD_PLAYER, "knight"), mail::text(mail::HANDLE_NAME, "alice"),
                                      mail::text(mail::CHANGE_LOCATION, "cave"), mail::loadEnemy(7, "slime")};
    std::vector<std::string> fromB = {mail::text(mail::HANDLE_NAME, "bob"), mail::loadEnemy(9, "bat"),
                                      mail::text(mail::LOAD_PLAYER, "archer")};
    for (auto& m : fromA) ASSERT_TRUE(a.send(m));
    for (auto& m : fromA) EXPECT_EQ(b.next(), mail::stamped(m, 0));
    for (auto& m : fromB) ASSERT_TRUE(b.send(m));
    for (auto& m : fromB) EXPECT_EQ(a.next(), mail::stamped(m, 1));

    Peer c = join(server.port);
    EXPECT_EQ(c.id, 2u);
    std::vector<std::string> expected = {
        mail::bare(mail::ENTER, 0),       mail::stamped(fromA[1], 0), mail::stamped(fromA[2], 0),
        mail::stamped(fromA[0], 0),       mail::bare(mail::ENTER, 1), mail::stamped(fromB[0], 1),
        mail::stamped(fromB[2], 1),       mail::stamped(fromA[3], 0), mail::stamped(fromB[1], 1)};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(c.next(), expected[i]) << i;
    EXPECT_EQ(tf(a.next()), TF(mail::ENTER, 2));
    EXPECT_EQ(tf(b.next()), TF(mail::ENTER, 2));
    EXPECT_TRUE(server.waitLine("enemy load(id = 7, count = 1)"));
    EXPECT_TRUE(server.waitLine("enemy load(id = 9, count = 2)"));
}

TEST(RelayServer, AttackGoesToTheOldestConnectionOnly) {
    RelayServer server;
    Peer a = server.host();
    Peer b = join(server.port);
    Peer c = join(server.port);
    mail::Attack hit;
    hit.damage = 12;
    std::string attackB = mail::attack(5, hit), attackA = mail::attack(6, hit);
    std::string marker = mail::text(mail::DROP, "marker");

    ASSERT_TRUE(b.send(attackB));
    EXPECT_EQ(a.nextNotEnter(), mail::stamped(attackB, 1));
    ASSERT_TRUE(a.send(attackA));
    EXPECT_EQ(a.nextNotEnter(), mail::stamped(attackA, 0));  // back to the sender itself
    ASSERT_TRUE(a.send(marker));
    // b and c see the marker and no attack before it.
    EXPECT_EQ(b.nextNotEnter(), mail::stamped(marker, 0));
    EXPECT_EQ(c.nextNotEnter(), mail::stamped(marker, 0));
}

TEST(RelayServer, PlayerMailReplacedThenEmptied) {
    RelayServer server;
    Peer a = server.host();
    std::string first = mail::text(mail::LOAD_PLAYER, "first"), second = mail::text(mail::LOAD_PLAYER, "second");
    std::string drop = mail::text(mail::DROP, "sync");
    ASSERT_TRUE(a.send(first));
    ASSERT_TRUE(a.send(second));
    // An attack comes back to the oldest connection: once it is back, the
    // mails before it have been handled.
    std::string ping = mail::attack(0, mail::Attack());
    ASSERT_TRUE(a.send(ping));
    ASSERT_EQ(a.next(), ping);
    Peer b = join(server.port);
    EXPECT_EQ(tf(b.next()), TF(mail::ENTER, 0));
    EXPECT_EQ(b.next(), mail::stamped(second, 0));

    ASSERT_TRUE(a.send(mail::text(mail::UNLOAD_PLAYER, "")));
    EXPECT_EQ(mail::typeOf(b.next()), mail::UNLOAD_PLAYER);
    Peer c = join(server.port);
    EXPECT_EQ(tf(c.next()), TF(mail::ENTER, 0));
    EXPECT_EQ(tf(c.next()), TF(mail::ENTER, 1));
    ASSERT_TRUE(a.send(drop));  // the next mail c gets is a relayed one
    EXPECT_EQ(c.next(), mail::stamped(drop, 0));
}

TEST(RelayServer, NewcomerGetsTheLatestNamePlaceAndPlayer) {
    RelayServer server;
    Peer a = server.host();
    const std::string name[2] = {mail::text(mail::HANDLE_NAME, "alice"), mail::text(mail::HANDLE_NAME, "alicia")};
    const std::string place[2] = {mail::text(mail::CHANGE_LOCATION, "cave"), mail::text(mail::CHANGE_LOCATION, "tower")};
    const std::string player[2] = {mail::text(mail::LOAD_PLAYER, "knight"), mail::text(mail::LOAD_PLAYER, "archer")};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(a.send(name[i]));
        ASSERT_TRUE(a.send(place[i]));
        ASSERT_TRUE(a.send(player[i]));
    }
    std::string ping = mail::attack(0, mail::Attack());
    ASSERT_TRUE(a.send(ping));
    ASSERT_EQ(a.next(), ping);
    Peer b = join(server.port);
    EXPECT_EQ(tf(b.next()), TF(mail::ENTER, 0));
    EXPECT_EQ(b.next(), mail::stamped(name[1], 0));
    EXPECT_EQ(b.next(), mail::stamped(place[1], 0));
    EXPECT_EQ(b.next(), mail::stamped(player[1], 0));
}

TEST(RelayServer, EnemyMailsOutliveTheirSenderAndAreDroppedById) {
    RelayServer server;
    Peer a = server.host();
    Peer b = join(server.port);
    std::string e7 = mail::loadEnemy(7, "orc"), e8 = mail::loadEnemy(8, "ogre"), e7b = mail::loadEnemy(7, "orc2");
    for (auto& m : {e7, e8, e7b}) ASSERT_TRUE(b.send(m));
    EXPECT_TRUE(server.waitLine("enemy load(id = 7, count = 1)"));
    EXPECT_TRUE(server.waitLine("enemy load(id = 8, count = 2)"));
    EXPECT_TRUE(server.waitLine("enemy load(id = 7, count = 3)"));
    b.fd.reset();
    EXPECT_TRUE(server.waitLine("bye client 1"));

    Peer c = join(server.port);
    EXPECT_EQ(c.nextNotEnter(), mail::stamped(e7, 1));
    EXPECT_EQ(c.next(), mail::stamped(e8, 1));
    EXPECT_EQ(c.next(), mail::stamped(e7b, 1));

    std::string unload7 = mail::enemy(mail::UNLOAD_ENEMY, 7);
    ASSERT_TRUE(a.send(unload7));
    EXPECT_EQ(c.nextNotEnter(), mail::stamped(unload7, 0));
    EXPECT_TRUE(server.waitLine("enemy unload(id = 7, count = 1)"));

    Peer d = join(server.port);
    EXPECT_EQ(d.nextNotEnter(), mail::stamped(e8, 1));
    std::string drop = mail::text(mail::DROP, "after");
    ASSERT_TRUE(a.send(drop));
    EXPECT_EQ(d.nextNotEnter(), mail::stamped(drop, 0));
}

// 64 KiB enemy loads with ids 0, 1, ..., each marked at its first text
// byte; built in place, since a test that allocates 64 MiB of mails spends
// its time in the sanitizer's allocator.
constexpr size_t LOAD_SIZE = 65536;
char loadMarker(int i) { return char('a' + i % 26); }
const std::string& enemyLoad(int i) {
    static std::string m = mail::loadEnemy(0, std::string(LOAD_SIZE - 17, '.'));
    std::memcpy(&m[12], &i, sizeof i);
    m[16] = loadMarker(i);
    return m;
}
// Reads loads 0..count-1 stamped with `from`; answers how many came in order.
int readLoads(int fd, int count, uint32_t from) {
    std::string m;
    int k = 0;
    for (; k < count && readExactly(fd, LOAD_SIZE, m, 20000); ++k) {
        if (mail::sizeOf(m) != LOAD_SIZE || mail::typeOf(m) != mail::LOAD_ENEMY || mail::fromOf(m) != from ||
            mail::getI32(m, 12) != k || m[16] != loadMarker(k))
            break;
    }
    return k;
}

// What the relay keeps for late joiners is bounded (64 MiB): the sender of
// the mail that would pass the bound is cut off, and what was kept stays.
TEST(RelayServer, KeptMailsAreBounded) {
    // Its host is the first to connect, with the system's growing buffers:
    // a game's small one takes the 64 MiB below too slowly on a busy
    // machine, and the relay would cut it off.
    RelayServer server(Game::NONE);
    Peer a = join(server.port);
    Peer b = join(server.port);
    ASSERT_EQ(tf(a.next()), TF(mail::ENTER, 1));
    ASSERT_EQ(tf(b.next()), TF(mail::ENTER, 0));
    std::string name = mail::text(mail::HANDLE_NAME, "host");  // 17 bytes kept
    ASSERT_TRUE(a.send(name));
    ASSERT_EQ(b.next(), mail::stamped(name, 0));

    // 1023 loads fit beside the name; the 1024th does not.
    const int fitting = 1023;
    int loadsAtA = 0;
    std::string afterLoads;
    std::thread reader([&] {
        loadsAtA = readLoads(a.fd.get(), fitting, 1);
        afterLoads = a.next(20000);
    });
    for (int i = 0; i <= fitting + 1 && b.send(enemyLoad(i)); ++i) {
    }
    reader.join();
    EXPECT_EQ(loadsAtA, fitting);
    EXPECT_EQ(tf(afterLoads), TF(mail::LEAVE, 1));
    EXPECT_TRUE(server.waitLine("bye client 1"));
    EXPECT_TRUE(server.waitLine("enemy load(id = 1022, count = 1023)"));
    for (auto& line : server.lines()) EXPECT_EQ(line.find("count = 1024"), std::string::npos) << line;

    Peer c = join(server.port);
    EXPECT_EQ(tf(c.next()), TF(mail::ENTER, 0));
    EXPECT_EQ(c.next(), mail::stamped(name, 0));
    EXPECT_EQ(readLoads(c.fd.get(), fitting, 1), fitting);
    std::string drop = mail::text(mail::DROP, "still relaying");
    ASSERT_TRUE(a.send(drop));
    EXPECT_EQ(c.next(), mail::stamped(drop, 0));
}

// Every way a kept mail is released gives its bytes back to the bound:
// keeping and releasing 64 KiB more than 1024 times cuts no game off, and a
// late joiner is greeted with none of it (or, for a location replaced by a
// newer one, with the latest only).
TEST(RelayServer, ReleasedMailsGiveTheirBytesBack) {
    const std::string big(LOAD_SIZE - 13, 'k');  // the text of a 64 KiB text mail
    const std::string player = mail::text(mail::LOAD_PLAYER, big);
    const std::string loadAndUnloadPlayer = player + mail::text(mail::UNLOAD_PLAYER, "");
    const std::string nameLocationPlayer =
        mail::text(mail::HANDLE_NAME, big) + mail::text(mail::CHANGE_LOCATION, big) + player;
    std::string location = mail::text(mail::CHANGE_LOCATION, big);
    enum Way { UNLOAD_ENEMY, UNLOAD_PLAYER, LEAVING, REPLACING };
    const struct {
        const char* name;
        Way way;
        int rounds;  // each keeps and releases 64 KiB, three times when leaving
    } cases[] = {
        {"unload enemy", UNLOAD_ENEMY, 1100},
        {"unload player", UNLOAD_PLAYER, 1100},
        {"a game leaving", LEAVING, 370},
        {"a location replaced", REPLACING, 1025},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Its host is the first to connect, as in KeptMailsAreBounded.
        RelayServer server(Game::NONE);
        // The host keeps and releases alone (nothing is relayed), or takes
        // what each game that comes and leaves keeps before the next comes,
        // so what waits for it stays within one round, whatever the pace
        // of this test on a busy machine.
        Peer host = join(server.port);
        ASSERT_EQ(host.id, 0u) << "another program connected first";
        int kept = 0;
        // One send a round: the peers here leave Nagle's algorithm on.
        for (int i = 0; i < c.rounds; ++i) {
            bool sent;
            if (c.way == UNLOAD_ENEMY) {
                sent = host.send(enemyLoad(i) + mail::enemy(mail::UNLOAD_ENEMY, i));
            } else if (c.way == UNLOAD_PLAYER) {
                sent = host.send(loadAndUnloadPlayer);
            } else if (c.way == REPLACING) {
                const std::string round = std::to_string(i);
                location.replace(12, round.size(), round);
                sent = host.send(location);
            } else {
                Peer leaving = join(server.port);
                // Leaves in order: its mails first, then its end.
                sent = leaving.send(nameLocationPlayer);
                ::shutdown(leaving.fd.get(), SHUT_WR);
                sent = sent && waitClosed(leaving.fd.get(), 10000);
                std::string m;
                while (sent && !(m = host.nextNotEnter(20000)).empty() && mail::typeOf(m) != mail::LEAVE)
                    kept += mail::sizeOf(m) == LOAD_SIZE;
                sent = sent && !m.empty();
            }
            if (!sent) {
                ADD_FAILURE() << "cut off in round " << i << ": " << server.errorText();
                break;
            }
            // The relay's lines go on; nothing else reads them.
            server.takeOutput();
        }
        if (c.way == LEAVING) {
            EXPECT_EQ(kept, c.rounds * 3);
        }

        // Everything before this has been handled once its line comes.
        ASSERT_TRUE(host.send(mail::enemy(mail::LOAD_ENEMY, -5) + mail::enemy(mail::UNLOAD_ENEMY, -5)));
        ASSERT_TRUE(server.waitLine("enemy unload(id = -5, count = 0)"))
            << "status " << server.waitExit(0) << ", " << server.errorText();
        Peer late = join(server.port);
        if (c.way == REPLACING) {
            EXPECT_EQ(late.nextNotEnter(), mail::stamped(location, 0));
        }
        std::string drop = mail::text(mail::DROP, "after");
        ASSERT_TRUE(host.send(drop));
        EXPECT_EQ(late.nextNotEnter(), mail::stamped(drop, 0));
    }
}

TEST(RelayServer, EnemyMailsHaveAnIdFromSixteenBytesOn) {
    RelayServer server;
    Peer a = server.host();
    Peer b = join(server.port);
    std::string shortLoad = mail::text(mail::LOAD_ENEMY, "ab");  // 15 bytes: no complete id
    std::string idOnly = mail::enemy(mail::LOAD_ENEMY, 9);       // 16 bytes: the id and no text
    std::string shortUnload = mail::raw(14, mail::UNLOAD_ENEMY, 0, "zz");
    std::string unloadMinus1 = mail::enemy(mail::UNLOAD_ENEMY, -1);
    std::string unloadText = mail::enemy(mail::UNLOAD_ENEMY, 0x6261);  // "ab" read as far as it goes
    std::string unload9 = mail::enemy(mail::UNLOAD_ENEMY, 9);
    const std::string sent[] = {shortLoad, idOnly, shortUnload, unloadMinus1, unloadText, unload9};
    for (auto& m : sent) ASSERT_TRUE(a.send(m));
    for (auto& m : sent) EXPECT_EQ(b.nextNotEnter(), mail::stamped(m, 0));
    EXPECT_TRUE(server.waitLine("enemy load(id = -1, count = 1)"));
    EXPECT_TRUE(server.waitLine("enemy load(id = 9, count = 2)"));
    EXPECT_TRUE(server.waitLine("enemy unload(id = -1, count = 2)"));
    EXPECT_TRUE(server.waitLine("enemy unload(id = 25185, count = 2)"));
    EXPECT_TRUE(server.waitLine("enemy unload(id = 9, count = 1)"));
    // A later joiner is greeted with the short load only.
    Peer c = join(server.port);
    EXPECT_EQ(c.nextNotEnter(), mail::stamped(shortLoad, 0));
    std::string drop = mail::text(mail::DROP, "after");
    ASSERT_TRUE(a.send(drop));
    EXPECT_EQ(c.next(), mail::stamped(drop, 0));
}

TEST(RelayServer, OnlyTheServerSpeaksConnectEnterLeave) {
    RelayServer server;
    Peer a = server.host();
    Peer b = join(server.port);
    ASSERT_EQ(tf(b.next()), TF(mail::ENTER, 0));
    std::string custom = mail::text(40, "script mail"), update = mail::example(mail::UPDATE_ENEMY, 3);
    for (auto& m : {mail::bare(mail::CONNECT), mail::bare(mail::ENTER, 5), mail::bare(mail::LEAVE, 0), custom, update})
        ASSERT_TRUE(a.send(m));
    EXPECT_EQ(b.next(), mail::stamped(custom, 0));
    EXPECT_EQ(b.next(), mail::stamped(update, 0));
}

TEST(RelayServer, HostLeavingEndsTheServer) {
    RelayServer server;
    Peer a = server.host();
    Peer b = join(server.port);
    Peer c = join(server.port);
    a.fd.reset();
    EXPECT_EQ(tf(b.nextNotEnter()), TF(mail::LEAVE, 0));
    EXPECT_EQ(tf(c.nextNotEnter()), TF(mail::LEAVE, 0));
    EXPECT_TRUE(waitClosed(b.fd.get()));
    EXPECT_TRUE(waitClosed(c.fd.get()));
    EXPECT_EQ(server.waitExit(), 0);
    EXPECT_EQ(server.lines().back(), "bye client 0");
}

// However the host's connection ends, the session ends; the others hear
// that she left only when her game ended the connection itself (closed, or
// reset as a game closing with mails unread does). Cut off by the relay
// (not reading, a broken stream), she did not leave: every connection just
// ends, so each game sees its connection lost.
TEST(RelayServer, HostCutOffEndsTheSessionWithoutHerLeave) {
    enum How { CLOSES, RESETS, STOPS_READING, BREAKS_THE_STREAM };
    const struct {
        const char* name;
        How how;
        bool leave;
    } cases[] = {
        {"closes", CLOSES, true},
        {"resets", RESETS, true},
        {"stops reading", STOPS_READING, false},
        {"breaks the stream", BREAKS_THE_STREAM, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        RelayServer server;
        Peer host = server.host();  // reads nothing below unless told
        Peer joiner = join(server.port);
        ASSERT_EQ(joiner.id, 1u);
        if (c.how == CLOSES) host.fd.reset();
        if (c.how == RESETS) resetClose(host.fd);
        if (c.how == BREAKS_THE_STREAM) {
            ASSERT_TRUE(host.send(mail::raw(5, mail::DROP, 0)));
        }
        // The joiner's mails pile up unread at the host until she is cut off.
        const std::string burst = mail::text(mail::DROP, std::string(2000, 'b'));
        for (int i = 0; c.how == STOPS_READING && i < 3000 && !server.waitLine("bye client 0", 1); ++i)
            if (!joiner.send(burst)) break;
        bool leave = false;
        for (std::string m; !(m = joiner.next(30000)).empty();)
            leave = leave || (mail::typeOf(m) == mail::LEAVE && mail::fromOf(m) == 0);
        EXPECT_EQ(leave, c.leave);
        EXPECT_TRUE(waitClosed(joiner.fd.get(), 1000));
        EXPECT_EQ(server.waitExit(), 0);
        EXPECT_TRUE(server.waitLine("bye client 0", 0));
    }
}

// Without its game, the first connection is the host.
TEST(RelayServer, LastConnectionLeavingEndsTheServer) {
    RelayServer server(Game::NONE);
    { Peer a = join(server.port); }
    EXPECT_EQ(server.waitExit(), 0);
}

// Faults.

TEST(RelayServer, BrokenHeadersCloseOnlyTheSender) {
    RelayServer server;
    Peer a = server.host();
    Peer b = join(server.port);
    ASSERT_EQ(tf(a.next()), TF(mail::ENTER, 1));
    ASSERT_EQ(tf(b.next()), TF(mail::ENTER, 0));
    for (uint32_t size : {0u, 5u, 0xFFFFFFF0u}) {
        Peer bad = join(server.port);
        ASSERT_EQ(bad.id, 2u) << size;
        ASSERT_EQ(tf(a.next()), TF(mail::ENTER, 2));
        ASSERT_EQ(tf(b.next()), TF(mail::ENTER, 2));
        std::string good = mail::text(mail::DROP, "before " + std::to_string(size));
        ASSERT_TRUE(bad.send(good + mail::raw(size, mail::UPDATE_PLAYER, 0, std::string(100, 'x'))));
        EXPECT_EQ(a.next(), mail::stamped(good, 2)) << size;
        EXPECT_EQ(tf(a.next()), TF(mail::LEAVE, 2)) << size;
        EXPECT_EQ(b.next(), mail::stamped(good, 2)) << size;
        EXPECT_EQ(tf(b.next()), TF(mail::LEAVE, 2)) << size;
        EXPECT_TRUE(waitClosed(bad.fd.get())) << size;
        // The others keep flowing.
        std::string after = mail::text(mail::DROP, "after");
        ASSERT_TRUE(a.send(after));
        EXPECT_EQ(b.next(), mail::stamped(after, 0)) << size;
    }
    EXPECT_TRUE(server.waitLines("bye client 2", 3));
}

TEST(RelayServer, ClientThatResets) {
    RelayServer server;
    Peer a = server.host();
    Peer b = join(server.port);
    Peer r = join(server.port);
    resetClose(r.fd);
    EXPECT_EQ(tf(a.nextNotEnter()), TF(mail::LEAVE, 2));
    EXPECT_EQ(tf(b.nextNotEnter()), TF(mail::LEAVE, 2));

    // A peer that resets while mails are on their way to it.
    Peer r2 = join(server.port);
    resetClose(r2.fd);
    std::string m = mail::text(mail::DROP, std::string(2000, 'm'));
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(a.send(m));
    int got = 0;
    for (int i = 0; i < 60 && got < 50; ++i) {
        std::string x = b.nextNotEnter();
        ASSERT_FALSE(x.empty());
        if (mail::typeOf(x) == mail::DROP) ++got;
    }
    EXPECT_EQ(got, 50);
    EXPECT_EQ(server.waitExit(100), -1);  // still running
}

TEST(RelayServer, ClientThatNeverReadsIsTreatedAsDeparted) {
    RelayServer server;
    Peer a = server.host();
    Peer b = join(server.port);
    Fd stuck = connectLoopback(server.port, 4096);  // never reads, not even CONNECT
    ASSERT_TRUE(stuck.valid());
    ASSERT_EQ(tf(a.next()), TF(mail::ENTER, 1));
    ASSERT_EQ(tf(a.next()), TF(mail::ENTER, 2));
    ASSERT_EQ(tf(b.next()), TF(mail::ENTER, 0));
    ASSERT_EQ(tf(b.next()), TF(mail::ENTER, 2));

    const int count = 5000;  // about 10 MB: more than the socket buffers hold
    std::thread writer([&] {
        for (int i = 0; i < count; ++i)
            if (!a.send(mail::text(mail::DROP, std::to_string(i) + std::string(2000, 'w')))) break;
    });
    int next = 0;
    bool sawLeave = false, inOrder = true;
    for (int guard = 0; guard < count + 10 && next < count; ++guard) {
        std::string m = b.next(30000);
        if (m.empty()) break;
        if (mail::typeOf(m) == mail::LEAVE) {
            sawLeave = mail::fromOf(m) == 2;
            continue;
        }
        inOrder = inOrder && mail::textOf(m) == std::to_string(next) + std::string(2000, 'w');
        ++next;
    }
    writer.join();
    EXPECT_EQ(next, count);
    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(sawLeave || tf(b.next(10000)) == TF(mail::LEAVE, 2));
    EXPECT_TRUE(server.waitLine("bye client 2"));
    EXPECT_TRUE(waitClosed(stuck.get(), 30000));
}

// A game that stops reading in a session at game traffic (two games sending
// an update 30 times a second): once its machine takes nothing more, the
// relay drops it, and the others' mails go on all along, in order.
TEST(RelayServer, AGameThatStopsReadingIsDroppedAtGameTraffic) {
    RelayServer server;
    Peer a = server.host();
    Peer b = join(server.port);
    TCPClient stopped("127.0.0.1", server.port);  // a game's own connection, never read
    ASSERT_EQ(tf(a.next()), TF(mail::ENTER, 1));
    ASSERT_EQ(tf(a.next()), TF(mail::ENTER, 2));
    ASSERT_EQ(tf(b.next()), TF(mail::ENTER, 0));
    ASSERT_EQ(tf(b.next()), TF(mail::ENTER, 2));

    // Each reader counts the other's updates (their clock is the frame) and
    // notes the leave of the stopped game, up to the other's last mail.
    struct Heard {
        int updates = 0;
        bool inOrder = true;
        std::atomic<bool> leave{false};
    } atA, atB;
    auto listen = [](Peer& p, Heard& h) {
        for (std::string m; !(m = p.next(20000)).empty();) {
            const uint32_t type = mail::typeOf(m);
            if (type == mail::DROP) break;
            if (type == mail::LEAVE && mail::fromOf(m) == 2) h.leave = true;
            if (type != mail::UPDATE_PLAYER) continue;
            h.inOrder = h.inOrder && mail::getF64(m, 32) == double(h.updates);
            ++h.updates;
        }
    };
    std::thread readA(listen, std::ref(a), std::ref(atA)), readB(listen, std::ref(b), std::ref(atB));
    // At most a minute of play; 30 frames more once the game is dropped.
    const auto start = std::chrono::steady_clock::now();
    int frames = 0, after = -1;
    for (; frames < 30 * 60 && after < 30; ++frames) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(frames * 1000 / 30));
        mail::RemoteState s;
        s.time = frames;
        if (!a.send(mail::playerUpdate(s)) || !b.send(mail::playerUpdate(s))) break;
        if (after >= 0 || (atA.leave && atB.leave)) ++after;
    }
    const std::string last = mail::text(mail::DROP, "last");
    EXPECT_TRUE(a.send(last) && b.send(last));
    readA.join();
    readB.join();
    EXPECT_GE(after, 0) << "not dropped";
    EXPECT_TRUE(server.waitLine("bye client 2"));
    EXPECT_EQ(atA.updates, frames);
    EXPECT_EQ(atB.updates, frames);
    EXPECT_TRUE(atA.inOrder && atB.inOrder);
    EXPECT_TRUE(waitClosed(stopped.sock, 10000));
}

// Mails that wait for a game that stopped reading get it dropped even when
// nothing more is sent: the relay does not need later traffic to look.
TEST(RelayServer, AGameThatStopsReadingIsDroppedWhenTheSessionFallsQuiet) {
    RelayServer server;
    Peer a = server.host();
    TCPClient stopped("127.0.0.1", server.port);  // a game's own connection, never read
    ASSERT_EQ(tf(a.next()), TF(mail::ENTER, 1));
    // One burst, far more than the stopped game's machine takes, then quiet.
    const std::string burst = mail::text(mail::DROP, std::string(2000, 'q'));
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(a.send(burst));
    EXPECT_TRUE(server.waitLine("bye client 1", 15000)) << "not dropped";
    EXPECT_EQ(tf(a.next(1000)), TF(mail::LEAVE, 1));
    EXPECT_TRUE(waitClosed(stopped.sock, 10000));
}

TEST(RelayServer, ThirtyThirdClientWaitsWithTheServerIdle) {
    RelayServer server;
    std::vector<Peer> peers;
    peers.push_back(server.host());
    for (int i = 1; i < 32; ++i) peers.push_back(join(server.port));
    EXPECT_EQ(peers.back().id, 31u);
    Fd waiting = connectLoopback(server.port);  // completes in the backlog
    ASSERT_TRUE(waiting.valid());
    // A loop woken by the waiting connection would spin instead of waiting.
    EXPECT_TRUE(server.staysWaitingForEvents()) << "server busy while all ids are taken";
    EXPECT_FALSE(readable(waiting.get(), 0));

    peers[5].fd.reset();
    Peer late;
    late.fd = std::move(waiting);
    std::string first = late.next();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(tf(first), TF(mail::CONNECT, 5));
}

TEST(RelayServer, OutOfDescriptorsIsNotTheEnd) {
    // Descriptors 0-2, the listener and four connections.
    RelayServer server(Game::HANDS_OVER, "zarvik-server", 8);
    std::vector<Peer> peers;
    peers.push_back(server.host());
    peers.push_back(join(server.port));
    // One departure first, while descriptors are free, so that the
    // sanitizers' first checks of these types find the descriptors they need.
    peers[1].fd.reset();
    ASSERT_TRUE(server.waitLine("bye client 1"));
    peers[1] = join(server.port);
    for (int i = 2; i < 4; ++i) peers.push_back(join(server.port));
    Fd waiting = connectLoopback(server.port);  // accepting it fails for now
    ASSERT_TRUE(waiting.valid());
    // An attack comes back to the oldest connection: once it is back, the
    // server has tried the waiting connection too.
    std::string ping = mail::attack(0, mail::Attack());
    ASSERT_TRUE(peers[0].send(ping));
    std::string got;  // after the ENTER and LEAVE mails of the others
    for (int i = 0; i < 16 && !(got = peers[0].next()).empty() && got != ping; ++i) {
    }
    ASSERT_EQ(got, ping) << server.errorText();
    EXPECT_FALSE(readable(waiting.get(), 0));
    ASSERT_EQ(server.waitExit(0), -1) << server.errorText();  // still running

    peers[1].fd.reset();
    Peer late;
    late.fd = std::move(waiting);
    std::string first = late.next();
    ASSERT_FALSE(first.empty()) << server.errorText();
    EXPECT_EQ(tf(first), TF(mail::CONNECT, 1));
    EXPECT_EQ(server.errorText(), "");
}

// Command line and the host's game.

// Too few arguments, or a request for help: one line of usage, on standard
// output for help and on the error stream with status 2 for a wrong command.
TEST(RelayServerCommandLine, UsageLine) {
    TempDir dir;
    const std::string exe = dir.file("zarvik-server");
    copyExecutable(SERVER_EXE, exe);
    const std::string usage =
        "usage: zarvik-server <handle name> <port>: hosts online play on the port (1..65535) and starts the host's "
        "game beside it\n";
    const struct {
        std::vector<std::string> argv;
        int status;
        std::string out, err;
    } cases[] = {
        {{exe}, 2, "", usage},
        {{exe, "Mr.X"}, 2, "", usage},
        {{exe, "--help"}, 0, usage, ""},
        {{exe, "-h"}, 0, usage, ""},
    };
    for (auto& c : cases) {
        ProcessResult r = runProgram(c.argv);
        SCOPED_TRACE(c.argv.back());
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(RelayServerCommandLine, BadPorts) {
    TempDir dir;
    copyExecutable(SERVER_EXE, dir.file("zarvik-server"));
    for (std::string port : {"0", "70000", "65536", "abc", "", "-1", "+80", " 80", "80x", "1e3", "99999999999"}) {
        ProcessResult r = runProgram({dir.file("zarvik-server"), "Mr.X", port});
        EXPECT_EQ(r.status, 255) << port;
        EXPECT_EQ(r.out, "") << port;
        EXPECT_EQ(r.err, "zarv-server: bad port \"" + port + "\": a whole number in 1..65535 is needed\n") << port;
    }
}

TEST(RelayServerCommandLine, NameWithoutServerSuffix) {
    TempDir dir;
    copyExecutable(SERVER_EXE, dir.file("relay"));
    copyExecutable(FAKE_GAME, dir.file("zarvik"));
    ProcessResult r;
    // The port is free when picked; a test beside this one may take it first.
    for (int i = 0; i < 10 && (i == 0 || r.err.rfind("couldn't bind()", 0) == 0); ++i)
        r = runProgram({dir.file("relay"), "Mr.X", std::to_string(freePort())});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "zarv-server: couldn't create command\n");
    EXPECT_FALSE(fileExists(dir.file("args.txt")));
}

TEST(RelayServerCommandLine, PortInUse) {
    TempDir dir;
    copyExecutable(SERVER_EXE, dir.file("zarvik-server"));
    uint16_t port = 0;
    Fd taken = listenLoopback(&port);
    ProcessResult r = runProgram({dir.file("zarvik-server"), "Mr.X", std::to_string(port)});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "couldn't bind() to port " + std::to_string(port) + ": Address already in use\n");
}

std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> kids;
    DIR* d = opendir("/proc");
    if (!d) return kids;
    while (dirent* e = readdir(d)) {
        pid_t p = pid_t(atoi(e->d_name));
        if (p <= 0) continue;
        // Processes come and go while the folder is read: a failed read skips one.
        FILE* f = fopen((std::string("/proc/") + e->d_name + "/stat").c_str(), "r");
        if (!f) continue;
        char line[1024];
        bool ok = fgets(line, sizeof line, f) != nullptr;
        fclose(f);
        if (!ok) continue;
        std::string s = line;
        size_t close = s.rfind(')');
        if (close == std::string::npos) continue;
        char state;
        int ppid;
        if (sscanf(s.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) kids.push_back(p);
    }
    closedir(d);
    return kids;
}

TEST(RelayServerCommandLine, StartsTheHostGameWithItsArguments) {
    RelayServer server;
    std::string args;
    for (int i = 0; i < 500 && !fileExists(server.dir.file("args.txt")); ++i) usleep(10000);
    args = readFile(server.dir.file("args.txt"));
    EXPECT_EQ(args, server.dir.file("zarvik") + "\nMr.X\n" + std::to_string(server.port) + "\n127.0.0.1\n");
    // The game ended; the server left no zombie behind.
    bool none = false;
    for (int i = 0; i < 500 && !none; ++i) {
        none = childrenOf(server.pid).empty();
        if (!none) usleep(10000);
    }
    EXPECT_TRUE(none);
    EXPECT_EQ(server.errorText(), "");
    ASSERT_FALSE(server.lines().empty());
    EXPECT_NE(server.lines()[0].find(", "), std::string::npos);  // the start line
}

// Id 0 is the host's game's, however late it starts: a joiner who connects
// first is greeted at once with the next id and the host's game present,
// sends its attacks to it, and hears it leave when it ends.
TEST(RelayServerCommandLine, AJoinerWhoConnectsBeforeTheHostsGameDoesNotHost) {
    RelayServer server(Game::LATE);
    Peer joiner = join(server.port);
    EXPECT_EQ(joiner.id, 1u);
    EXPECT_EQ(tf(joiner.next()), TF(mail::ENTER, 0));
    Peer host = server.host();
    EXPECT_EQ(host.id, 0u);
    EXPECT_EQ(tf(host.next()), TF(mail::ENTER, 1));
    const std::string hit = mail::attack(5, mail::Attack());
    ASSERT_TRUE(joiner.send(hit));
    EXPECT_EQ(host.next(), mail::stamped(hit, 1));
    host.fd.reset();
    EXPECT_EQ(tf(joiner.next()), TF(mail::LEAVE, 0));
    EXPECT_EQ(server.waitExit(), 0);
    EXPECT_EQ(server.lines(), (std::vector<std::string>{server.lines()[0], "new client 0", "new client 1",
                                                         "bye client 0"}));
}

// A host's game that ends without ever reading its connection ends the
// session as it starts: a joiner already there hears the host leave.
TEST(RelayServerCommandLine, AHostsGameThatEndsWithoutItsConnectionEndsTheSession) {
    RelayServer server(Game::ENDS);
    Peer joiner = join(server.port);
    EXPECT_EQ(joiner.id, 1u);
    EXPECT_EQ(tf(joiner.next()), TF(mail::ENTER, 0));
    server.letTheGameGoOn();
    EXPECT_EQ(tf(joiner.next()), TF(mail::LEAVE, 0));
    EXPECT_TRUE(waitClosed(joiner.fd.get()));
    EXPECT_EQ(server.waitExit(), 0);
    EXPECT_TRUE(server.waitLine("bye client 0", 0));
}

// A relay server without its game has no host of its own: the first
// connection is the host.
TEST(RelayServerCommandLine, MissingGameIsReportedAndTheServerRunsOn) {
    RelayServer server(Game::NONE);
    Peer a = join(server.port);
    EXPECT_EQ(a.id, 0u);
    EXPECT_NE(server.errorText().find("zarv-server: couldn't start " + server.dir.file("zarvik")), std::string::npos);
}

}  // namespace
