// Sessions on a network that loses packets: dropouts, dead links in either
// direction and a host whose link dies. Each test plays in a network of its
// own, where firewall rules drop the packets of one game's connection.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "relay_fixture.hpp"
#include "support/mail_builder.hpp"
#include "support/private_network.hpp"
#include "vx/net/socket.hpp"

namespace {

using namespace relaytest;
using namespace testsupport;
namespace mail = testsupport::mail;
using Clock = std::chrono::steady_clock;

constexpr auto FRAME = std::chrono::microseconds(1000000 / 30);

// A game in a session, on the game's own connection: each frame it may send
// an update numbered by its frame, and it reads whatever has come without
// waiting, on one thread, as the game does.
class Player {
public:
    explicit Player(uint16_t port) : link(std::make_shared<TCPClient>("127.0.0.1", port)) {
        std::string m;
        for (int i = 0; i < 100 && m.empty() && !ended(); ++i) {
            frame(false);
            if (!mails.empty()) m = mails.front();
            usleep(10000);
        }
        if (m.empty() || mail::typeOf(m) != mail::CONNECT) throw std::runtime_error("no CONNECT mail");
        id = mail::fromOf(m);
    }
    // The host's game: the connection the relay server made for it, taken
    // over as the game takes it.
    Player(const Peer& host, uint16_t port) : id(host.id) {
        ::setenv("TEST_HOST_CONNECTION", std::to_string(::dup(host.fd.get())).c_str(), 1);
        link = TCPClient::inherited("TEST_HOST_CONNECTION", port);
        if (!link) throw std::runtime_error("the host's connection was not taken over");
    }

    // One frame: an update out (when sending), then what has come in.
    void frame(bool send = true) {
        if (ended()) return;
        if (send) {
            mail::RemoteState s;
            s.time = sent;
            const std::string update = mail::playerUpdate(s);
            if (link->send(update.data(), update.size()) == update.size()) {
                ++sent;
            } else {
                end(link->takeFailure());
                return;
            }
        }
        char chunk[4096];
        for (;;) {
            pollfd p{link->sock, POLLIN, 0};
            if (::poll(&p, 1, 0) != 1) break;
            ssize_t n = ::recv(link->sock, chunk, sizeof chunk, 0);
            if (n <= 0) {
                end(n == 0 ? "closed" : std::strerror(errno));
                return;
            }
            pending.append(chunk, size_t(n));
            cut();
        }
    }

    bool ended() const { return !why.empty(); }
    uint16_t localPort() const {
        sockaddr_in a{};
        socklen_t length = sizeof a;
        ::getsockname(link->sock, reinterpret_cast<sockaddr*>(&a), &length);
        return ntohs(a.sin_port);
    }
    bool heardLeave(uint32_t from) const {
        for (uint32_t l : leaves)
            if (l == from) return true;
        return false;
    }

    uint32_t id = 0;
    int sent = 0;                      // updates sent
    std::map<uint32_t, int> updates;   // updates heard, by sender
    bool inOrder = true;               // each sender's updates came in order
    std::vector<uint32_t> leaves;      // the LEAVE mails heard, by id
    std::vector<std::string> mails;    // the other mails heard
    std::string why;                   // how its connection ended, once it has
    Clock::time_point endedAt;

private:
    std::shared_ptr<TCPClient> link;
    std::string pending;

    void end(const std::string& reason) {
        why = reason.empty() ? "?" : reason;
        endedAt = Clock::now();
        link->close();
    }
    void cut() {
        while (pending.size() >= 12 && mail::sizeOf(pending) <= pending.size()) {
            const std::string m = pending.substr(0, mail::sizeOf(pending));
            pending.erase(0, m.size());
            const uint32_t from = mail::fromOf(m);
            if (mail::typeOf(m) == mail::UPDATE_PLAYER) {
                inOrder = inOrder && mail::getF64(m, 32) == double(updates[from]);
                ++updates[from];
            } else if (mail::typeOf(m) == mail::LEAVE) {
                leaves.push_back(from);
            } else {
                mails.push_back(m);
            }
        }
    }
};

// Plays frames at 30 a second (players sending or not) until `done` says
// so or `seconds` pass; whether `done` said so.
template <class Done>
bool play(std::vector<Player*> players, bool sending, double seconds, Done done) {
    const auto start = Clock::now();
    for (int frame = 0; frame < int(seconds * 30); ++frame) {
        std::this_thread::sleep_until(start + frame * FRAME);
        for (Player* p : players) p->frame(sending);
        if (done()) return true;
    }
    return false;
}

double secondsSince(Clock::time_point start, Clock::time_point t) {
    return std::chrono::duration<double>(t - start).count();
}

// A dropout of a few seconds on a joiner's link, both ways, while both
// games play: nobody is cut off, and every update arrives once the link is
// back, in order.
TEST(RelayNetwork, AThreeSecondDropoutCutsNobodyOff) {
    ENTER_PRIVATE_NETWORK();
    RelayServer server;
    Player host(server.host(), server.port), joiner(server.port);
    std::vector<Player*> both{&host, &joiner};
    auto never = [] { return false; };
    play(both, true, 1.0, never);
    ASSERT_EQ(dropPackets(joiner.localPort(), Direction::BOTH), "");
    play(both, true, 3.0, never);
    ASSERT_EQ(dropPackets(joiner.localPort(), Direction::BOTH, true), "");
    // The system resends with growing pauses: the link is in use again
    // within a few seconds.
    play(both, true, 10.0, never);
    const bool caughtUp = play(both, false, 20.0, [&] {
        return host.updates[joiner.id] == joiner.sent && joiner.updates[host.id] == host.sent;
    });
    EXPECT_TRUE(caughtUp) << "host heard " << host.updates[joiner.id] << " of " << joiner.sent << ", joiner "
                          << joiner.updates[host.id] << " of " << host.sent;
    EXPECT_EQ(host.why, "");
    EXPECT_EQ(joiner.why, "");
    EXPECT_TRUE(host.leaves.empty());
    EXPECT_TRUE(host.inOrder && joiner.inOrder);
    server.takeOutput();
    for (auto& line : server.lines()) EXPECT_EQ(line.find("bye"), std::string::npos) << line;
}

// A dead link, in each direction, while the games play: each joiner on a
// dead link finds its connection ended, the relay drops it and the host
// hears its leave; the host plays on.
TEST(RelayNetwork, ADeadLinkIsToldToEachPlayerWhicheverWayItFails) {
    ENTER_PRIVATE_NETWORK();
    RelayServer server;
    Player host(server.host(), server.port), both(server.port), fromJoiner(server.port), toJoiner(server.port);
    std::vector<Player*> all{&host, &both, &fromJoiner, &toJoiner};
    play(all, true, 1.0, [] { return false; });
    const struct {
        Player* player;
        Direction lost;
        const char* name;
    } links[] = {{&both, Direction::BOTH, "both ways"},
                 {&fromJoiner, Direction::FROM_PORT, "joiner to relay"},
                 {&toJoiner, Direction::TO_PORT, "relay to joiner"}};
    for (auto& l : links) ASSERT_EQ(dropPackets(l.player->localPort(), l.lost), "") << l.name;
    const auto start = Clock::now();
    std::map<uint32_t, Clock::time_point> heardAtHost;
    const bool told = play(all, true, 120.0, [&] {
        for (auto& l : links)
            if (host.heardLeave(l.player->id) && !heardAtHost.count(l.player->id))
                heardAtHost[l.player->id] = Clock::now();
        for (auto& l : links)
            if (!l.player->ended() || !host.heardLeave(l.player->id)) return false;
        return true;
    });
    EXPECT_TRUE(told);
    for (auto& l : links) {
        EXPECT_TRUE(l.player->ended()) << l.name;
        EXPECT_TRUE(host.heardLeave(l.player->id)) << l.name;
        if (l.player->ended() && heardAtHost.count(l.player->id))
            std::printf("%s: the joiner was told after %.1f s (%s), the host after %.1f s\n", l.name,
                        secondsSince(start, l.player->endedAt), l.player->why.c_str(),
                        secondsSince(start, heardAtHost[l.player->id]));
    }
    EXPECT_EQ(host.why, "");
    for (auto& l : links) EXPECT_TRUE(server.waitLine("bye client " + std::to_string(l.player->id), 1000)) << l.name;
    EXPECT_EQ(server.waitExit(0), -1) << "the relay ended";
}

// A dead link while nobody sends anything: the keep-alive probes find it at
// both ends.
TEST(RelayNetwork, ADeadLinkOnAQuietSessionIsFound) {
    ENTER_PRIVATE_NETWORK();
    RelayServer server;
    Player host(server.host(), server.port), joiner(server.port);
    std::vector<Player*> both{&host, &joiner};
    play(both, false, 0.5, [] { return false; });
    ASSERT_EQ(dropPackets(joiner.localPort(), Direction::BOTH), "");
    const auto start = Clock::now();
    const bool told = play(both, false, 120.0, [&] { return joiner.ended() && host.heardLeave(joiner.id); });
    EXPECT_TRUE(told) << "joiner: " << joiner.why;
    if (told)
        std::printf("quiet: the joiner was told after %.1f s (%s)\n", secondsSince(start, joiner.endedAt),
                    joiner.why.c_str());
    EXPECT_EQ(host.why, "");
    EXPECT_EQ(joiner.updates.size() + host.updates.size(), 0u);
}

// The host's link dies: every game's connection ends, and no joiner hears
// that the host left (she was cut off; she did not leave).
TEST(RelayNetwork, AHostOnADeadLinkEndsTheSessionAsALostConnection) {
    ENTER_PRIVATE_NETWORK();
    RelayServer server;
    Player host(server.host(), server.port), first(server.port), second(server.port);
    std::vector<Player*> all{&host, &first, &second};
    play(all, true, 1.0, [] { return false; });
    ASSERT_EQ(dropPackets(host.localPort(), Direction::BOTH), "");
    const auto start = Clock::now();
    const bool over = play(all, true, 120.0, [&] { return host.ended() && first.ended() && second.ended(); });
    EXPECT_TRUE(over) << host.why << ", " << first.why << ", " << second.why;
    for (Player* p : {&first, &second}) {
        EXPECT_FALSE(p->heardLeave(host.id)) << p->id;
        if (p->ended())
            std::printf("host's link dead: joiner %u told after %.1f s (%s)\n", p->id,
                        secondsSince(start, p->endedAt), p->why.c_str());
    }
    if (host.ended())
        std::printf("host's link dead: the host told after %.1f s (%s)\n", secondsSince(start, host.endedAt),
                    host.why.c_str());
    EXPECT_EQ(server.waitExit(10000), 0);
}

}  // namespace
