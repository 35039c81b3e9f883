// The relay's own game (the host's): what comes for it while it starts is
// held until it speaks, within bounds, and afterwards it is a game like any.
#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "relay_fixture.hpp"
#include "server/relay.hpp"
#include "support/mail_builder.hpp"

namespace {

using namespace relaytest;
using namespace testsupport;
namespace mail = testsupport::mail;
using Clock = std::chrono::steady_clock;

std::string update(int frame) {
    mail::RemoteState s;
    s.time = frame;
    return mail::playerUpdate(s);
}

// Sends a player update 30 times a second for `seconds`, as a game does;
// the number of updates sent.
int play(RelayServer& server, Peer& joiner, int seconds) {
    const auto start = Clock::now();
    int frames = 0;
    for (; frames < 30 * seconds; ++frames) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(frames * 1000 / 30));
        if (!joiner.send(update(frames))) break;
        server.takeOutput();
    }
    return frames;
}

// The host's game takes 25 s to read its connection while a joiner plays:
// the session goes on, and once the game speaks it hears the joiner's
// name and every update, in order, then what comes live.
TEST(RelayServerCommandLine, AHostsGameThatIsSlowToStartHearsEverythingOnceItSpeaks) {
    RelayServer server(Game::LATE);
    Peer joiner = join(server.port);
    ASSERT_EQ(joiner.id, 1u);
    ASSERT_EQ(joiner.next(), mail::bare(mail::ENTER, 0));
    const std::string name = mail::text(mail::HANDLE_NAME, "joiner");
    ASSERT_TRUE(joiner.send(name));
    const int frames = play(server, joiner, 25);
    ASSERT_EQ(frames, 30 * 25);

    Peer host = server.host();
    EXPECT_EQ(host.next(), mail::bare(mail::ENTER, 1));
    EXPECT_EQ(host.next(), mail::stamped(name, 1));
    int heard = 0;
    for (; heard < frames; ++heard)
        if (host.next() != mail::stamped(update(heard), 1)) break;
    EXPECT_EQ(heard, frames);
    const std::string live = mail::text(mail::DROP, "live");
    ASSERT_TRUE(joiner.send(live));
    EXPECT_EQ(host.next(), mail::stamped(live, 1));
    EXPECT_EQ(server.waitExit(0), -1) << "the session ended";
    for (const std::string& line : server.lines()) EXPECT_EQ(line.find("bye"), std::string::npos) << line;
}

// What was held goes out before anything that comes once the game has
// spoken, also where the game's socket takes only a part of it at once.
TEST(RelayServerCommandLine, AHostsGameHearsWhatWasHeldBeforeWhatComesAfterItSpoke) {
    RelayServer server;
    Peer host = server.host(false);
    Peer joiner = join(server.port);
    ASSERT_EQ(joiner.next(), mail::bare(mail::ENTER, 0));
    // 4 MiB: far more than the sockets between the relay and the game hold.
    std::vector<std::string> held;
    for (int i = 0; i < 64; ++i) {
        held.push_back(mail::text(mail::DROP, std::to_string(i) + std::string(65000, 'h')));
        ASSERT_TRUE(joiner.send(held.back()));
    }
    // The game speaks, and the mail after it comes once the relay sends.
    ASSERT_TRUE(host.send(mail::bare(mail::CONNECT, 0)));
    pollfd p{host.fd.get(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10000), 1) << "nothing came once the game spoke";
    const std::string live = mail::text(mail::DROP, "live");
    ASSERT_TRUE(joiner.send(live));

    EXPECT_EQ(host.next(), mail::bare(mail::ENTER, 1));
    size_t heard = 0;
    for (; heard < held.size(); ++heard)
        if (host.next() != mail::stamped(held[heard], 1)) break;
    EXPECT_EQ(heard, held.size()) << "a mail out of order";
    EXPECT_EQ(host.next(), mail::stamped(live, 1));
    EXPECT_EQ(server.waitExit(0), -1) << "the session ended";
}

// A host's game that reads but never speaks hears what was held for it
// once the hold ends.
TEST(RelayServerCommandLine, AHostsGameThatNeverSpeaksHearsOnceTheHoldEnds) {
    RelayServer server;
    Peer host = server.host(false);
    Peer joiner = join(server.port);
    const std::string hello = mail::text(mail::DROP, "hello");
    ASSERT_TRUE(joiner.send(hello));
    const int limit = int(std::chrono::milliseconds(Clients::HOLD_LIMIT).count());
    EXPECT_EQ(host.next(limit + 30000), mail::bare(mail::ENTER, 1));
    EXPECT_EQ(host.next(), mail::stamped(hello, 1));
    EXPECT_EQ(server.waitExit(0), -1) << "the session ended";
}

// What is held for the host's game is bounded: past the bound it is cut
// off, which ends the session without her leave.
TEST(RelayServerCommandLine, AHostsGameIsCutOffPastWhatIsHeldForIt) {
    RelayServer server;
    Peer host = server.host(false);
    Peer joiner = join(server.port);
    ASSERT_EQ(joiner.next(), mail::bare(mail::ENTER, 0));
    const std::string big = mail::text(mail::DROP, std::string(65536 - 13, 'h'));
    const size_t count = Clients::HELD_LIMIT / big.size() + 2;
    for (size_t i = 0; i < count && joiner.send(big); ++i) server.takeOutput();
    EXPECT_EQ(server.waitExit(), 0);
    EXPECT_TRUE(server.waitLine("bye client 0", 0));
    EXPECT_EQ(joiner.next(), "") << "more than the end of the connection";
}

// Once it has spoken, a host's game that stops reading is cut off as any
// game is, and the session ends.
TEST(RelayServerCommandLine, AHostsGameThatStopsReadingOnceItSpokeIsCutOff) {
    RelayServer server;
    Peer host = server.host();
    Peer joiner = join(server.port);
    const std::string burst = mail::text(mail::DROP, std::string(2000, 'q'));
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(joiner.send(burst));
    EXPECT_TRUE(server.waitLine("bye client 0", 15000)) << "not dropped";
    EXPECT_EQ(server.waitExit(), 0);
}

}  // namespace
