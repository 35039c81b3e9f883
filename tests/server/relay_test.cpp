// The relay's seating of its own connection (Clients::admitOwn), driven in
// the test's own process: which connection is its host's, and its errors.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <fstream>
#include <string>
#include <thread>

#include "server/relay.hpp"
#include "support/loopback.hpp"
#include "support/mail_builder.hpp"
#include "vx/net/socket.hpp"

namespace {

using namespace testsupport;

// The greeting's first mail on a connection, as (type, from); {-1, -1} when
// none comes.
std::pair<int64_t, int64_t> firstMail(int fd) {
    std::string m;
    if (!readExactly(fd, 12, m, 10000)) return {-1, -1};
    return {mail::typeOf(m), mail::fromOf(m)};
}

Socket::End endOf(const TCPClient& c) {
    Socket::End end;
    if (!c.ownEnd(end)) throw std::runtime_error("no own end");
    return end;
}

// A joiner that connects between the relay's listen() and its own connect
// is accepted first, yet the relay's own connection is its host's: id 0.
TEST(RelayClients, AJoinerWhoConnectsBeforeTheOwnConnectionIsNotSeatedAsTheHost) {
    TCPServer listener(0, 8);
    Fd joiner = connectLoopback(listener.getPort());
    ASSERT_TRUE(joiner.valid());
    TCPClient own("127.0.0.1", listener.getPort());
    Clients clients(listener);
    clients.admitOwn(endOf(own), true);
    EXPECT_EQ(firstMail(own.sock), std::make_pair(int64_t(mail::CONNECT), int64_t(0)));
    EXPECT_EQ(firstMail(joiner.get()), std::make_pair(int64_t(mail::CONNECT), int64_t(1)));
    EXPECT_EQ(firstMail(joiner.get()), std::make_pair(int64_t(mail::ENTER), int64_t(0)));
}

// Connections the listener still holds (the system's count of them).
int waitingOn(const TCPServer& listener) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(listener.getHandle(), IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return -1;
    return int(info.tcpi_unacked);  // a listener's accept queue
}

// An accept that fails for good ends the wait for the own connection, and
// the connections taken before it are closed, not left open unseen.
TEST(RelayClients, AFailedAcceptClosesTheConnectionsTakenBeforeTheOwn) {
    TCPServer listener(0, 8);
    Fd joiner = connectLoopback(listener.getPort());
    ASSERT_TRUE(joiner.valid());
    Clients clients(listener);
    int code = 0;
    // An own connection that never comes: the joiner is taken, then the
    // wait goes on.
    std::thread admitting([&] {
        try {
            clients.admitOwn(Socket::End{}, true);
        } catch (const AcceptError& e) {
            code = e.code;
        } catch (const std::exception&) {
            code = -1;  // gave up waiting
        }
    });
    for (int i = 0; i < 1000 && waitingOn(listener) != 0; ++i) usleep(10000);
    EXPECT_EQ(waitingOn(listener), 0);
    // A listener shut down accepts nothing more (EINVAL).
    ::shutdown(listener.getHandle(), SHUT_RDWR);
    admitting.join();
    EXPECT_EQ(code, EINVAL);
    EXPECT_TRUE(waitClosed(joiner.get(), 10000));
}

// The state letter of a process ('R' running or runnable, 'S' asleep, ...).
char stateOf(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(f, line);
    const size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

// Out of descriptors, the own connection cannot be accepted for now and
// keeps the listener ready: the wait rests between tries instead of
// spinning (a process that spins is never found asleep).
TEST(RelayClients, OutOfDescriptorsTheWaitForTheOwnConnectionRests) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TCPServer listener(0, 8);
        TCPClient own("127.0.0.1", listener.getPort());
        const Socket::End end = endOf(own);
        Clients clients(listener);
        // No descriptor is left for the accepted end.
        const int next = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (next < 0) _exit(1);
        ::close(next);
        rlimit l{};
        ::getrlimit(RLIMIT_NOFILE, &l);
        l.rlim_cur = rlim_t(next);
        ::setrlimit(RLIMIT_NOFILE, &l);
        try {
            clients.admitOwn(end, true);
        } catch (const std::exception&) {
        }
        _exit(0);
    }
    usleep(300000);  // settled in its wait
    int asleep = 0;
    const int looks = 100;
    for (int i = 0; i < looks; ++i) {
        asleep += stateOf(child) == 'S';
        usleep(5000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_GT(asleep, looks / 2);
}

}  // namespace
