// A plain POSIX peer on 127.0.0.1, independent of the engine's sockets.
#include "support/loopback.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, so once the deadline passes, poll gets 0 and returns at once.
int msLeft(Clock::time_point deadline) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return ms > 0 ? int(ms) : 0;
}

// Port 0 lets bind pick an ephemeral port.
sockaddr_in loopbackAddress(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

}  // namespace

// A self-move changes nothing; otherwise this closes its own descriptor, takes o's and leaves o
// empty.
Fd& Fd::operator=(Fd&& o) noexcept {
    if (this != &o) {
        reset(o.fd);
        o.fd = -1;
    }
    return *this;
}

void Fd::reset(int f) {
    if (fd >= 0) ::close(fd);
    fd = f;
}

// getsockname reads back the port that bind chose. The port is written only when the pointer is
// not null.
Fd listenLoopback(uint16_t* port) {
    Fd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.valid()) throw std::runtime_error("socket failed");
    sockaddr_in a = loopbackAddress(0);
    if (::bind(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 || ::listen(s.get(), 64) < 0)
        throw std::runtime_error("listen on 127.0.0.1 failed");
    socklen_t len = sizeof a;
    ::getsockname(s.get(), reinterpret_cast<sockaddr*>(&a), &len);
    if (port) *port = ntohs(a.sin_port);
    return s;
}

// Bound without listen, so connections are refused while the Fd holds the port.
Fd closedLoopbackPort(uint16_t* port) {
    Fd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.valid()) throw std::runtime_error("socket failed");
    sockaddr_in a = loopbackAddress(0);
    if (::bind(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) < 0)
        throw std::runtime_error("bind on 127.0.0.1 failed");
    socklen_t len = sizeof a;
    ::getsockname(s.get(), reinterpret_cast<sockaddr*>(&a), &len);
    if (port) *port = ntohs(a.sin_port);
    return s;
}

uint16_t freePort() {
    uint16_t port = 0;
    // The returned listener is a temporary closed at the end of this statement, so the port is
    // free again before the function returns.
    listenLoopback(&port);
    return port;
}

Fd connectLoopback(uint16_t port, int receiveBuffer) {
    Fd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.valid()) throw std::runtime_error("socket failed");
    // Set before connect so the buffer applies from the connection's start; a setsockopt failure
    // is ignored.
    if (receiveBuffer > 0) ::setsockopt(s.get(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a = loopbackAddress(port);
    // A blocking connect; any failure, not only a refusal, gives an invalid Fd.
    if (::connect(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) return Fd();
    return s;
}

// Tries at least once, then again every 20 ms until a connect succeeds or the deadline passes,
// when the last invalid Fd is returned.
Fd connectLoopbackRetry(uint16_t port, int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Fd s = connectLoopback(port);
        if (s.valid() || msLeft(deadline) == 0) return s;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// poll bounds the wait, so accept4 does not block. A timeout or a poll error gives an invalid Fd.
Fd acceptOne(int listener, int timeoutMs) {
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return Fd();
    return Fd(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
}

// An empty string returns true at once. Each send is non-blocking and uses MSG_NOSIGNAL, so a
// closed peer gives an error instead of SIGPIPE. EINTR and EAGAIN retry within the same overall
// deadline.
bool writeAll(int fd, const std::string& bytes, int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t done = 0;
    while (done < bytes.size()) {
        pollfd p{fd, POLLOUT, 0};
        int r = ::poll(&p, 1, msLeft(deadline));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// Reads at most 64 KiB at a time and never past n, so bytes after the n-th stay in the socket; n =
// 0 returns true with out empty.
bool readExactly(int fd, size_t n, std::string& out, int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    out.clear();
    char buf[65536];
    while (out.size() < n) {
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, msLeft(deadline));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        size_t want = n - out.size();
        ssize_t got = ::recv(fd, buf, want < sizeof buf ? want : sizeof buf, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out.append(buf, size_t(got));
    }
    return true;
}

// Drains bytes until recv returns 0 (end of stream) or an error (such as a reset); both count as
// closed. Reaching the deadline gives false.
bool waitClosed(int fd, int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, msLeft(deadline));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        ssize_t got = ::recv(fd, buf, sizeof buf, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return true;
    }
}

// A poll error counts as not readable.
bool readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
}

void resetClose(Fd& fd) {
    // Lingering on with a zero timeout makes the close send a reset and drop any unsent data.
    linger l{1, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_LINGER, &l, sizeof l);
    fd.reset();
}

}  // namespace testsupport
