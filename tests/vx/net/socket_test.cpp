// The engine's sockets on 127.0.0.1: connecting and its errors, sends and
// receives, waiting, delivery, and a silent network's bound.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <cerrno>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback.hpp"
#include "support/private_network.hpp"
#include "support/process.hpp"
#include "vx/net/socket.hpp"
#include "vx/net/tcp_rto_max.hpp"

// A name the resolver of this test program fails for a system reason,
// as when the process is out of descriptors.
const char* const SYSTEM_FAILURE_NAME = "out-of-descriptors.invalid";

// A name whose lookup waits, as on a slow name server, until the test lets
// it go (or, should the test never do so, 20 s have passed), and then fails.
const char* const HELD_NAME = "slow-name-server.invalid";
struct HeldLookup {
    std::mutex m;
    std::condition_variable changed;
    bool letGo = false;     // the test lets it end
    bool finished = false;  // it has ended
};
HeldLookup held;

// Stands in for the C library's resolver in this program: any other name
// goes through to it.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** found) {
    if (node && std::strcmp(node, SYSTEM_FAILURE_NAME) == 0) {
        errno = EMFILE;
        return EAI_SYSTEM;
    }
    if (node && std::strcmp(node, HELD_NAME) == 0 && !(hints && (hints->ai_flags & AI_NUMERICHOST))) {
        std::unique_lock<std::mutex> lock(held.m);
        held.changed.wait_for(lock, std::chrono::seconds(20), [] { return held.letGo; });
        held.finished = true;
        held.changed.notify_all();
        return EAI_AGAIN;
    }
    using Resolver = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto real = reinterpret_cast<Resolver>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return real(node, service, hints, found);
}

namespace {

using namespace testsupport;

// A connected pair: the engine's client and a plain peer accepted on a
// loopback listener.
struct ClientPair {
    std::unique_ptr<TCPClient> client;
    Fd peer;
};

ClientPair connectPair(int listener, uint16_t port) {
    ClientPair p;
    p.client = std::make_unique<TCPClient>("127.0.0.1", port);
    p.peer = acceptOne(listener, 5000);
    return p;
}

class SocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Prove that sends never raise SIGPIPE: the default action ends the process.
        signal(SIGPIPE, SIG_DFL);
        listener = listenLoopback(&port);
    }
    Fd listener;
    uint16_t port = 0;
};

TEST_F(SocketTest, ConnectSendReceive) {
    int before = Socket::liveCount();
    {
        ClientPair p = connectPair(listener.get(), port);
        ASSERT_TRUE(p.peer.valid());
        EXPECT_EQ(Socket::liveCount(), before + 1);

        std::string hello = "hello, peer";
        EXPECT_EQ(p.client->send(hello.data(), hello.size()), hello.size());
        std::string got;
        ASSERT_TRUE(readExactly(p.peer.get(), hello.size(), got));
        EXPECT_EQ(got, hello);

        ASSERT_TRUE(writeAll(p.peer.get(), "reply"));
        Socket* s = p.client.get();
        ASSERT_EQ(Socket::select(&s, 1, 5000).size(), 1u);
        char buf[16];
        size_t n = p.client->receive(buf, sizeof buf);
        EXPECT_EQ(std::string(buf, n), "reply");

        // The peer's orderly close reads as 0 and leaves the socket open.
        p.peer.reset();
        ASSERT_EQ(Socket::select(&s, 1, 5000).size(), 1u);
        EXPECT_EQ(p.client->receive(buf, sizeof buf), 0u);
        EXPECT_TRUE(p.client->isOpen());
    }
    EXPECT_EQ(Socket::liveCount(), before);
}

TEST_F(SocketTest, ServerAcceptsAndSendsWholeBuffer) {
    TCPServer server(0, 8);
    ASSERT_NE(server.getPort(), 0);
    Fd peer = connectLoopback(server.getPort());
    ASSERT_TRUE(peer.valid());
    Socket* ls = &server;
    ASSERT_EQ(Socket::select(&ls, 1, 5000).size(), 1u);
    TCPRequest request(server);

    // Far larger than the socket's send buffer: finished by many partial
    // sends while the peer reads.
    int sendBuffer = 65536;
    setsockopt(request.sock, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    std::string big(2 << 20, 'x');
    for (size_t i = 0; i < big.size(); i += 4096) big[i] = char('a' + (i / 4096) % 26);
    std::string got;
    std::thread reader([&] { readExactly(peer.get(), big.size(), got, 20000); });
    EXPECT_EQ(request.send(big.data(), big.size()), big.size());
    reader.join();
    EXPECT_EQ(got, big);
    EXPECT_TRUE(request.isOpen());
}

TEST_F(SocketTest, AcceptNowWithNothingWaiting) {
    TCPServer server(0, 8);
    int error = 0;
    EXPECT_EQ(server.acceptNow(&error), -1);
    EXPECT_EQ(error, EAGAIN);
    EXPECT_TRUE(acceptFailurePasses(error));
    EXPECT_FALSE(acceptFailurePasses(EBADF));

    Fd peer = connectLoopback(server.getPort());
    ASSERT_TRUE(peer.valid());
    Socket* ls = &server;
    ASSERT_EQ(Socket::select(&ls, 1, 5000).size(), 1u);
    TCPRequest request(server.acceptNow(&error));
    EXPECT_TRUE(request.isOpen());
    EXPECT_EQ(request.send("ok", 2), 2u);
}

TEST_F(SocketTest, SendToPeerThatStopsReadingGivesUpAndCloses) {
    ClientPair p = connectPair(listener.get(), port);
    ASSERT_TRUE(p.peer.valid());
    int small = 4096;
    setsockopt(p.peer.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::string chunk(1 << 20, 'y');
    size_t result = 1;
    for (int i = 0; i < 256 && result != 0; ++i) result = p.client->send(chunk.data(), chunk.size());
    EXPECT_EQ(result, 0u);
    EXPECT_FALSE(p.client->isOpen());
    EXPECT_EQ(p.client->sock, -1);
    // The reason is handed out once; no system error closed it.
    EXPECT_EQ(p.client->failureCode(), 0);
    EXPECT_EQ(p.client->takeFailure(), "a send did not finish within 1 s");
    EXPECT_EQ(p.client->takeFailure(), "");
    // A closed socket answers at once and is never watched.
    EXPECT_EQ(p.client->send("z", 1), 0u);
    EXPECT_EQ(p.client->takeFailure(), "");
    Socket* s = p.client.get();
    EXPECT_EQ(Socket::select(&s, 1, -1).size(), 0u);
}

// A send that does not wait: it takes what fits, gathers pieces in order,
// reports a full socket as 0 while staying open, and closes on a reset.
TEST_F(SocketTest, SendNowTakesWhatFits) {
    ClientPair p = connectPair(listener.get(), port);
    ASSERT_TRUE(p.peer.valid());
    std::string a = "first,", b, c = ",last";
    Socket::Piece pieces[] = {{a.data(), a.size()}, {b.data(), 0}, {c.data(), c.size()}};
    EXPECT_EQ(p.client->sendNow(pieces, 3), a.size() + c.size());
    std::string got;
    ASSERT_TRUE(readExactly(p.peer.get(), a.size() + c.size(), got));
    EXPECT_EQ(got, a + c);

    std::string chunk(1 << 20, 'n');
    size_t taken = 1, total = 0;
    for (int i = 0; i < 256 && taken != 0; ++i) total += taken = p.client->sendNow(chunk.data(), chunk.size());
    EXPECT_EQ(taken, 0u);
    EXPECT_TRUE(p.client->isOpen());
    Socket* s = p.client.get();
    Socket* ready = nullptr;
    EXPECT_EQ(Socket::selectWritable(&s, 1, &ready, 0), 0u);
    std::string drained;
    ASSERT_TRUE(readExactly(p.peer.get(), total, drained, 20000));
    EXPECT_EQ(Socket::selectWritable(&s, 1, &ready, 5000), 1u);
    EXPECT_EQ(ready, s);

    resetClose(p.peer);
    for (int i = 0; i < 64 && p.client->isOpen(); ++i) p.client->sendNow(chunk.data(), chunk.size());
    EXPECT_FALSE(p.client->isOpen());
}

// What the peer's machine has taken: acknowledged and waiting bytes add up
// to all that was sent; bytes wait while the peer reads nothing, with its
// window shut once its machine holds all it takes, and none once it has read
// them all.
TEST_F(SocketTest, DeliveryTellsWhatThePeerHasTaken) {
    ClientPair p = connectPair(listener.get(), port);
    ASSERT_TRUE(p.peer.valid());
    Socket::Delivery d;
    d.acknowledged = d.waiting = 1;
    ASSERT_TRUE(p.client->delivery(d));
    EXPECT_EQ(d.acknowledged, 0u);
    EXPECT_EQ(d.waiting, 0u);
    EXPECT_FALSE(d.windowShut());

    std::string chunk(1 << 16, 'd');
    size_t taken = 1, total = 0;
    for (int i = 0; i < 1024 && taken != 0; ++i) total += taken = p.client->sendNow(chunk.data(), chunk.size());
    ASSERT_EQ(taken, 0u);
    ASSERT_TRUE(p.client->delivery(d));
    EXPECT_EQ(d.acknowledged + d.waiting, total);
    EXPECT_GT(d.waiting, 0u);
    for (int i = 0; i < 500 && p.client->delivery(d) && !d.windowShut(); ++i) usleep(10000);
    EXPECT_TRUE(d.windowShut());

    std::string drained;
    ASSERT_TRUE(readExactly(p.peer.get(), total, drained, 20000));
    for (int i = 0; i < 500 && p.client->delivery(d) && d.waiting > 0; ++i) usleep(10000);
    EXPECT_EQ(d.waiting, 0u);
    EXPECT_EQ(d.acknowledged, total);
    EXPECT_FALSE(d.windowShut());

    p.client->close();
    EXPECT_FALSE(p.client->delivery(d));
}

TEST_F(SocketTest, PeerResetDoesNotEndTheProcess) {
    ClientPair p = connectPair(listener.get(), port);
    ASSERT_TRUE(p.peer.valid());
    resetClose(p.peer);
    std::string chunk(65536, 'r');
    size_t result = 1;
    for (int i = 0; i < 64 && result != 0; ++i) result = p.client->send(chunk.data(), chunk.size());
    EXPECT_EQ(result, 0u);
    EXPECT_FALSE(p.client->isOpen());
    const int code = p.client->failureCode();
    const std::string reason = p.client->takeFailure();
    EXPECT_TRUE(reason == "Connection reset by peer" || reason == "Broken pipe") << reason;
    EXPECT_TRUE(code == ECONNRESET || code == EPIPE) << code;

    // Receiving from a reset connection is an error with its text.
    ClientPair q = connectPair(listener.get(), port);
    ASSERT_TRUE(q.peer.valid());
    resetClose(q.peer);
    Socket* s = q.client.get();
    ASSERT_EQ(Socket::select(&s, 1, 5000).size(), 1u);
    char buf[64];
    try {
        q.client->receive(buf, sizeof buf);
        FAIL() << "receive after reset succeeded";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "size_t {anonymous}::checkSize(ssize_t)");
    }
}

// Whether the peer's hang-up reaches the socket within 5 s.
bool hangUpReaches(const Socket& s) {
    pollfd pfd{s.sock, POLLRDHUP, 0};
    return ::poll(&pfd, 1, 5000) == 1 && (pfd.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

// Bytes from the peer, waited for until the client can read them.
bool arrive(ClientPair& p, const std::string& bytes) {
    Socket* s = p.client.get();
    return writeAll(p.peer.get(), bytes) && Socket::select(&s, 1, 5000).size() == 1;
}

// Only a hang-up with bytes still unread counts, whether the peer closed
// or reset, and only until the bytes are read.
TEST_F(SocketTest, AHangUpWithBytesUnreadIsSeen) {
    ClientPair p = connectPair(listener.get(), port);
    ASSERT_TRUE(p.peer.valid());
    EXPECT_FALSE(p.client->hungUpWithUnreadBytes()) << "open";
    ASSERT_TRUE(arrive(p, "abc"));
    EXPECT_FALSE(p.client->hungUpWithUnreadBytes()) << "open, bytes unread";
    p.peer.reset();
    ASSERT_TRUE(hangUpReaches(*p.client));
    EXPECT_TRUE(p.client->hungUpWithUnreadBytes()) << "closed, bytes unread";
    char buf[8];
    EXPECT_EQ(p.client->receive(buf, sizeof buf), 3u);
    EXPECT_FALSE(p.client->hungUpWithUnreadBytes()) << "closed, all read";
    EXPECT_EQ(p.client->receive(buf, sizeof buf), 0u);
    p.client->close();
    EXPECT_FALSE(p.client->hungUpWithUnreadBytes()) << "closed here";

    // A peer that closes with bytes of ours unread resets.
    ClientPair q = connectPair(listener.get(), port);
    ASSERT_TRUE(q.peer.valid());
    ASSERT_EQ(q.client->send("x", 1), 1u);
    ASSERT_TRUE(readable(q.peer.get(), 5000));
    ASSERT_TRUE(arrive(q, "abc"));
    q.peer.reset();
    ASSERT_TRUE(hangUpReaches(*q.client));
    EXPECT_TRUE(q.client->hungUpWithUnreadBytes()) << "reset, bytes unread";
    EXPECT_TRUE(q.client->isOpen());
}

TEST_F(SocketTest, SelectReportsTheReadyOnes) {
    std::vector<ClientPair> pairs;
    for (int i = 0; i < 70; ++i) {
        pairs.push_back(connectPair(listener.get(), port));
        ASSERT_TRUE(pairs.back().peer.valid()) << i;
    }
    std::vector<Socket*> all;
    for (auto& p : pairs) all.push_back(p.client.get());

    EXPECT_TRUE(Socket::select(all.data(), all.size(), 0).empty());

    // Ready: 3, 40 and 63 among the watched; 65 is beyond the first 64.
    for (int i : {3, 40, 63, 65}) ASSERT_TRUE(writeAll(pairs[size_t(i)].peer.get(), "x"));
    std::vector<Socket*> ready;
    for (int tries = 0; tries < 100 && ready.size() < 3; ++tries) ready = Socket::select(all.data(), all.size(), 100);
    EXPECT_EQ(ready, (std::vector<Socket*>{all[3], all[40], all[63]}));

    // Closed sockets are skipped, so a later one moves into the first 64.
    for (int i : {0, 1}) {
        ClientPair& p = pairs[size_t(i)];
        resetClose(p.peer);
        for (int k = 0; k < 64 && p.client->send("abcdefgh", 8) != 0; ++k) {
        }
        ASSERT_FALSE(p.client->isOpen()) << i;
    }
    ready = Socket::select(all.data(), all.size(), 1000);
    EXPECT_EQ(ready, (std::vector<Socket*>{all[3], all[40], all[63], all[65]}));

    // The same socket twice is reported twice.
    Socket* twice[] = {all[3], all[5], all[3]};
    Socket* out[3];
    EXPECT_EQ(Socket::select(twice, 3, out, 1000), 2u);
    EXPECT_EQ(out[0], all[3]);
    EXPECT_EQ(out[1], all[3]);

    // Only closed sockets: no wait at all, even without a limit.
    Socket* closed[] = {all[1], all[1]};
    EXPECT_EQ(Socket::select(closed, 2, out, -1), 0u);
    EXPECT_EQ(Socket::select(nullptr, 0, out, -1), 0u);
}

TEST_F(SocketTest, ConnectFailuresNameTheHost) {
    uint16_t closedPort = 0;
    Fd closed = closedLoopbackPort(&closedPort);
    // A label longer than 63 bytes is refused by the resolver itself, so the
    // lookup fails without any query leaving the machine.
    std::string unresolvable = std::string(70, 'a') + ".invalid";
    int before = Socket::liveCount();
    struct {
        std::string host;
        uint16_t port;
        std::string reason;  // "" for the resolver's own words
    } cases[] = {{"127.0.0.1", closedPort, "Connection refused"},
                 {unresolvable, port, ""},
                 // A system reason is the system's words, not the resolver's "System error".
                 {SYSTEM_FAILURE_NAME, port, "Too many open files"}};
    for (auto& c : cases) {
        try {
            TCPClient client(c.host, c.port);
            FAIL() << c.host;
        } catch (const std::out_of_range& e) {
            const std::string what = e.what(), start = "couldn't connect to " + c.host + " port " +
                                                         std::to_string(c.port) + ": ";
            EXPECT_EQ(what.substr(0, start.size()), start);
            if (c.reason.empty())
                EXPECT_GT(what.size(), start.size()) << what;
            else
                EXPECT_EQ(what.substr(start.size()), c.reason);
        }
        EXPECT_EQ(Socket::liveCount(), before);
    }
}

// On a network that went silent (every packet lost, in a network of the
// test's own): bytes sent stay in flight, which is not a shut window; the
// connection ends with a timeout once the silence bound passes, and so does
// a connect to a port that never answers.
TEST(SocketNetwork, ASilentNetworkEndsConnectionsAtTheBound) {
    ENTER_PRIVATE_NETWORK();
    uint16_t port = 0;
    Fd listener = listenLoopback(&port);
    ClientPair p = connectPair(listener.get(), port);
    ASSERT_TRUE(p.peer.valid());

    const uint16_t silentPort = freePort();
    ASSERT_EQ(dropPackets(silentPort, Direction::TO_PORT), "");
    ASSERT_EQ(dropPackets(port, Direction::BOTH), "");
    // No assertion ends the test below while the connect runs beside it.
    std::string connectError;
    double connectSeconds = 0;
    std::thread connecting([&] {
        const auto start = std::chrono::steady_clock::now();
        try {
            TCPClient client("127.0.0.1", silentPort);
        } catch (const std::out_of_range& e) {
            connectError = e.what();
        }
        connectSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });

    EXPECT_EQ(p.client->send("lost", 4), 4u);
    Socket::Delivery d;
    EXPECT_TRUE(p.client->delivery(d));
    EXPECT_EQ(d.waiting, 4u);
    EXPECT_TRUE(d.inFlight);
    EXPECT_FALSE(d.windowShut());

    // Ended within the bound and a margin; the receive says why.
    Socket* s = p.client.get();
    const auto start = std::chrono::steady_clock::now();
    const bool ended = Socket::select(&s, 1, SILENCE_LIMIT_MS + 20000).size() == 1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(ended);
    if (ended) {
        char buf[8];
        errno = 0;
        EXPECT_THROW(p.client->receive(buf, sizeof buf), std::out_of_range);
        EXPECT_EQ(errno, ETIMEDOUT);
        std::printf("data unacknowledged: ended after %.1f s\n", seconds);
    }

    connecting.join();
    EXPECT_EQ(connectError,
              "couldn't connect to 127.0.0.1 port " + std::to_string(silentPort) + ": Connection timed out");
    // Not before the bound: the system's own count of resends comes later.
    EXPECT_GE(connectSeconds, SILENCE_LIMIT_MS / 1000.0 - 0.5);
}

// A connect that waits (a listener whose queue is full drops the new
// handshakes) asks its caller on and on, and gives up at its word, leaving
// no socket behind.
TEST_F(SocketTest, AWaitingConnectAsksItsCallerAndGivesUpAtItsWord) {
    Fd full(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(full.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(full.get(), 0), 0);
    ASSERT_EQ(::getsockname(full.get(), reinterpret_cast<sockaddr*>(&addr), &len), 0);
    std::vector<Fd> waiting;
    for (int i = 0; i < 3; ++i) {
        waiting.emplace_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        ::connect(waiting.back().get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    const int before = Socket::liveCount();
    int asked = 0;
    EXPECT_THROW(TCPClient("127.0.0.1", ntohs(addr.sin_port), [&] { return ++asked < 5; }), ConnectGivenUp);
    EXPECT_EQ(asked, 5);
    EXPECT_EQ(Socket::liveCount(), before);
}

// A name on a slow name server: a caller that gives up while it is being
// resolved has its answer then, not once the resolver is done.
TEST_F(SocketTest, ANameBeingResolvedIsGivenUpAtTheCallersWord) {
    {
        std::lock_guard<std::mutex> lock(held.m);
        held.letGo = held.finished = false;
    }
    const int before = Socket::liveCount();
    int asked = 0;
    bool stillResolving = false;
    try {
        TCPClient client(HELD_NAME, port, [&] { return ++asked < 3; });
        ADD_FAILURE() << "connected";
    } catch (const ConnectGivenUp&) {
        std::lock_guard<std::mutex> lock(held.m);
        stillResolving = !held.finished;
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    EXPECT_TRUE(stillResolving);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(Socket::liveCount(), before);

    // The lookup left behind ends on its own once the name server answers.
    std::unique_lock<std::mutex> lock(held.m);
    held.letGo = true;
    held.changed.notify_all();
    EXPECT_TRUE(held.changed.wait_for(lock, std::chrono::seconds(20), [] { return held.finished; }));
}

// Whether the system caps the pause between resends (Linux 6.15 on).
bool resendPausesCapped() {
    Fd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int cap = RESEND_PAUSE_MAX_MS;
    return ::setsockopt(s.get(), IPPROTO_TCP, TCP_RTO_MAX_MS, &cap, sizeof cap) == 0;
}

// A dropout longer than doubling pauses let pass (the last resend before
// the bound at about 12.6 s) ends nothing where the pauses are capped: the
// bytes sent meanwhile arrive once the link is back.
TEST(SocketNetwork, ADropoutUpToTheBoundPassesWhereResendPausesAreCapped) {
    if (!resendPausesCapped()) GTEST_SKIP() << "the system doubles its resend pauses without end";
    ENTER_PRIVATE_NETWORK();
    uint16_t port = 0;
    Fd listener = listenLoopback(&port);
    ClientPair p = connectPair(listener.get(), port);
    ASSERT_TRUE(p.peer.valid());
    ASSERT_EQ(dropPackets(port, Direction::BOTH), "");
    EXPECT_EQ(p.client->send("late", 4), 4u);
    ::sleep(15);
    ASSERT_EQ(dropPackets(port, Direction::BOTH, true), "");
    std::string got;
    EXPECT_TRUE(readExactly(p.peer.get(), 4, got, SILENCE_LIMIT_MS));
    EXPECT_EQ(got, "late");
    Socket::Delivery d;
    EXPECT_TRUE(within(SILENCE_LIMIT_MS, [&] { return p.client->delivery(d) && d.waiting == 0; }));
    EXPECT_TRUE(p.client->isOpen());
}

TEST_F(SocketTest, BindFailure) {
    TCPServer first(0, 8);
    // Another listener on the same port cannot bind while the first listens.
    try {
        TCPServer second(first.getPort(), 8);
        FAIL() << "bound twice";
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(std::string(e.what()),
                  "couldn't bind() to port " + std::to_string(first.getPort()) + ": Address already in use");
    }
}

TEST_F(SocketTest, DescriptorsAreCloseOnExec) {
    ClientPair p = connectPair(listener.get(), port);
    TCPServer server(0, 8);
    for (int fd : {p.client->sock, server.sock}) EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << fd;
}

// Small mails go out at once: game connections never wait for Nagle's
// algorithm to coalesce them. And their silence is bounded: unacknowledged
// data and unanswered keep-alive probes end them.
TEST_F(SocketTest, GameConnectionsSetNoDelayAndSilenceBounds) {
    ClientPair p = connectPair(listener.get(), port);
    TCPServer server(0, 8);
    Fd peer = connectLoopback(server.getPort());
    ASSERT_TRUE(peer.valid());
    Socket* ls = &server;
    ASSERT_EQ(Socket::select(&ls, 1, 5000).size(), 1u);
    TCPRequest blocking(server);
    Fd peer2 = connectLoopback(server.getPort());
    ASSERT_EQ(Socket::select(&ls, 1, 5000).size(), 1u);
    int error = 0;
    TCPRequest taken(server.acceptNow(&error));
    const struct {
        int level, name, value;
        const char* what;
    } options[] = {
        {IPPROTO_TCP, TCP_NODELAY, 1, "TCP_NODELAY"},
        {IPPROTO_TCP, TCP_USER_TIMEOUT, SILENCE_LIMIT_MS, "TCP_USER_TIMEOUT"},
        {SOL_SOCKET, SO_KEEPALIVE, 1, "SO_KEEPALIVE"},
        {IPPROTO_TCP, TCP_KEEPIDLE, KEEPALIVE_IDLE_S, "TCP_KEEPIDLE"},
        {IPPROTO_TCP, TCP_KEEPINTVL, KEEPALIVE_INTERVAL_S, "TCP_KEEPINTVL"},
    };
    for (int fd : {p.client->sock, blocking.sock, taken.sock}) {
        for (auto& o : options) {
            int value = 0;
            socklen_t len = sizeof value;
            ASSERT_EQ(getsockopt(fd, o.level, o.name, &value, &len), 0) << o.what;
            EXPECT_EQ(value, o.value) << o.what << " on " << fd;
        }
        int cap = 0;
        socklen_t len = sizeof cap;
        if (resendPausesCapped()) {
            EXPECT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_RTO_MAX_MS, &cap, &len), 0);
            EXPECT_EQ(cap, RESEND_PAUSE_MAX_MS) << "TCP_RTO_MAX_MS on " << fd;
        }
    }
}

// The connection a relay server hands its game is taken over only when the
// variable names a TCP connection to 127.0.0.1 on the game's port, with
// what a game's client has; the variable is gone afterwards either way,
// and a descriptor refused is left open.
TEST_F(SocketTest, AHandedConnectionIsTakenOverOnlyWhenItLeadsToTheRelay) {
    const char* const variable = "TEST_HANDED_CONNECTION";
    uint16_t otherPort = 0;
    Fd otherListener = listenLoopback(&otherPort);
    Fd elsewhere = connectLoopback(otherPort);
    Fd file(open("/dev/null", O_RDONLY | O_CLOEXEC));
    Fd datagram(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in relay{};
    relay.sin_family = AF_INET;
    relay.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    relay.sin_port = htons(port);
    ASSERT_EQ(connect(datagram.get(), reinterpret_cast<sockaddr*>(&relay), sizeof relay), 0);
    const auto number = [](const Fd& fd) { return std::to_string(fd.get()); };
    const struct {
        const char* what;
        std::string value;
        int descriptor;  // left open when refused; -1: none
    } refused[] = {
        {"empty", "", -1},
        {"not a number", "x4", -1},
        {"with a sign", "+" + number(file), file.get()},
        {"with a blank", number(file) + " ", file.get()},
        {"a standard stream", "1", 1},
        {"closed", "1000", -1},
        {"a file", number(file), file.get()},
        {"a datagram socket", number(datagram), datagram.get()},
        {"a listener", number(listener), listener.get()},
        {"a connection to another port", number(elsewhere), elsewhere.get()},
    };
    unsetenv(variable);
    EXPECT_EQ(TCPClient::inherited(variable, port), nullptr) << "unset";
    for (const auto& c : refused) {
        setenv(variable, c.value.c_str(), 1);
        EXPECT_EQ(TCPClient::inherited(variable, port), nullptr) << c.what;
        EXPECT_EQ(getenv(variable), nullptr) << c.what;
        if (c.descriptor >= 0) {
            EXPECT_GE(fcntl(c.descriptor, F_GETFD), 0) << c.what;
        }
    }

    Fd made = connectLoopback(port);
    Fd peer = acceptOne(listener.get(), 5000);
    ASSERT_TRUE(peer.valid());
    const int handed = dup(made.get());  // without close-on-exec, as handed down
    setenv(variable, std::to_string(handed).c_str(), 1);
    std::shared_ptr<TCPClient> client = TCPClient::inherited(variable, port);
    EXPECT_EQ(getenv(variable), nullptr);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->sock, handed);
    EXPECT_TRUE(fcntl(handed, F_GETFD) & FD_CLOEXEC);
    int value = 0;
    socklen_t length = sizeof value;
    ASSERT_EQ(getsockopt(handed, IPPROTO_TCP, TCP_NODELAY, &value, &length), 0);
    EXPECT_EQ(value, 1);
    ASSERT_EQ(getsockopt(handed, SOL_SOCKET, SO_RCVBUF, &value, &length), 0);
    EXPECT_EQ(value, 2 * TCPClient::RECEIVE_BUFFER);  // the system doubles it
    ASSERT_EQ(getsockopt(handed, IPPROTO_TCP, TCP_USER_TIMEOUT, &value, &length), 0);
    EXPECT_EQ(value, SILENCE_LIMIT_MS);
    EXPECT_EQ(client->send("mail", 4), 4u);
    std::string got;
    EXPECT_TRUE(readExactly(peer.get(), 4, got));
    EXPECT_EQ(got, "mail");
}

}  // namespace
