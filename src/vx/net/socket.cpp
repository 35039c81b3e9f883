// TCP over IPv4 for the game and the relay server: sockets, waits, connect and listen.
#include "vx/net/socket.hpp"

#include "vx/net/tcp_rto_max.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Counts live sockets; the socket library needs no start-up or clean-up
// here, so the count is all there is.
int numSocketInstance = 0;

constexpr int SEND_BUDGET_MS = 1000;
constexpr size_t MAX_WATCHED = 64;

size_t checkSize(ssize_t n) {
    if (n < 0) {
        // Callers tell why from errno: keep it past the error's making.
        const int error = errno;
        std::out_of_range failure("size_t {anonymous}::checkSize(ssize_t)");
        errno = error;
        throw failure;
    }
    return size_t(n);
}

// Index of descriptor d among the first n watched, or n.
size_t findWatched(const pollfd* fds, size_t n, int d) {
    size_t i = 0;
    while (i < n && fds[i].fd != d) ++i;
    return i;
}

void setInt(int s, int level, int name, int value) { ::setsockopt(s, level, name, &value, sizeof value); }

// A game connection: mails are small and a late mail is worse than a small
// packet, so no coalescing (Nagle's algorithm); and its silence is bounded
// (see SILENCE_LIMIT_MS).
int gameConnection(int s) {
    if (s < 0) return s;
    setInt(s, IPPROTO_TCP, TCP_NODELAY, 1);
    setInt(s, IPPROTO_TCP, TCP_USER_TIMEOUT, SILENCE_LIMIT_MS);
    setInt(s, SOL_SOCKET, SO_KEEPALIVE, 1);
    setInt(s, IPPROTO_TCP, TCP_KEEPIDLE, KEEPALIVE_IDLE_S);
    setInt(s, IPPROTO_TCP, TCP_KEEPINTVL, KEEPALIVE_INTERVAL_S);
    // Where the limit above is not honoured for probes, the count ends it
    // at about the same time.
    setInt(s, IPPROTO_TCP, TCP_KEEPCNT, (SILENCE_LIMIT_MS / 1000 - KEEPALIVE_IDLE_S) / KEEPALIVE_INTERVAL_S);
    return s;
}

// Resends of a connection that is made come at most RESEND_PAUSE_MAX_MS
// apart. Not while connecting: the system gives a connect up after a count
// of resends, which short pauses would reach before the silence bound. A
// system without the option refuses it and keeps doubling its pauses.
int capResendPauses(int s) {
    if (s >= 0) setInt(s, IPPROTO_TCP, TCP_RTO_MAX_MS, RESEND_PAUSE_MAX_MS);
    return s;
}

// The buffers of a game's client: see TCPClient.
void clientBuffers(int s) {
    setInt(s, SOL_SOCKET, SO_RCVBUF, TCPClient::RECEIVE_BUFFER);
    setInt(s, SOL_SOCKET, SO_SNDBUF, TCPClient::SEND_BUFFER);
}

std::string withReason(const std::string& what, int error) { return what + ": " + std::strerror(error); }

int newStreamSocket() {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) throw std::out_of_range("Socket::Socket()");
    return s;
}

}  // namespace

Socket::Socket() : sock(newStreamSocket()) { ++numSocketInstance; }

Socket::Socket(int descriptor) : sock(descriptor) { ++numSocketInstance; }

Socket::~Socket() {
    close();
    --numSocketInstance;
}

void Socket::close() {
    if (sock != -1) {
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
    }
    sock = -1;
}

int Socket::release() {
    const int d = sock;
    sock = -1;
    return d;
}

namespace {

bool endOf(const sockaddr_in& a, socklen_t length, Socket::End& end) {
    if (length < socklen_t(sizeof a) || a.sin_family != AF_INET) return false;
    end.address = ntohl(a.sin_addr.s_addr);
    end.port = ntohs(a.sin_port);
    return true;
}

}  // namespace

bool Socket::ownEnd(End& end) const {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    return sock != -1 && ::getsockname(sock, reinterpret_cast<sockaddr*>(&a), &length) == 0 && endOf(a, length, end);
}

bool Socket::peerEndOf(int descriptor, End& end) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    return ::getpeername(descriptor, reinterpret_cast<sockaddr*>(&a), &length) == 0 && endOf(a, length, end);
}

int Socket::liveCount() { return numSocketInstance; }

void Socket::closeNow(const char* reason, int error) {
    if (sock == -1) return;
    ::close(sock);
    sock = -1;
    failure = reason;
    failureError = error;
}

std::string Socket::takeFailure() {
    std::string reason;
    reason.swap(failure);
    return reason;
}

bool Socket::hungUpWithUnreadBytes() const {
    if (sock == -1) return false;
    pollfd pfd{sock, POLLRDHUP, 0};
    int r;
    do {
        r = ::poll(&pfd, 1, 0);
    } while (r < 0 && errno == EINTR);
    if (r <= 0 || !(pfd.revents & (POLLRDHUP | POLLHUP | POLLERR))) return false;
    int unread = 0;
    return ::ioctl(sock, FIONREAD, &unread) == 0 && unread > 0;
}

size_t Socket::receive(void* buffer, size_t length) {
    ssize_t n;
    do {
        n = ::recv(sock, buffer, length, 0);
    } while (n < 0 && errno == EINTR);
    return checkSize(n);
}

size_t Socket::send(const void* buffer, size_t length) {
    if (sock == -1) return 0;
    if (length == 0) return 0;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(SEND_BUDGET_MS);
    const char* p = static_cast<const char*>(buffer);
    size_t left = length;
    bool mayBeFull = false;  // try at once; wait only when the socket is full
    while (left > 0) {
        if (mayBeFull) {
            auto remaining =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (remaining < 0) remaining = 0;
            pollfd pfd{sock, POLLOUT, 0};
            int r = ::poll(&pfd, 1, int(remaining));
            if (r < 0) {
                if (errno == EINTR) continue;
                closeNow(std::strerror(errno), errno);
                return 0;
            }
            if (r == 0) {
                closeNow("a send did not finish within 1 s", 0);
                return 0;
            }
        }
        size_t n = sendNow(p, left);
        if (sock == -1) return 0;
        p += n;
        left -= n;
        mayBeFull = left > 0;
    }
    return length;
}

namespace {

// Waits for `events` on the sockets; see Socket::select.
size_t pollSockets(Socket* const* sockets, size_t n, Socket** ready, int msec, short events) {
    if (n == 0 || sockets == nullptr) return 0;
    pollfd fds[MAX_WATCHED];
    size_t watched = 0;
    for (size_t i = 0; i < n && watched < MAX_WATCHED; ++i) {
        Socket* s = sockets[i];
        if (s == nullptr || s->sock == -1 || findWatched(fds, watched, s->sock) < watched) continue;
        fds[watched++] = pollfd{s->sock, events, 0};
    }
    if (watched == 0) return 0;

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(msec > 0 ? msec : 0);
    int r;
    for (;;) {
        int wait = msec < 0 ? -1 : 0;
        if (msec > 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = left > 0 ? int(left) : 0;
        }
        r = ::poll(fds, nfds_t(watched), wait);
        if (r >= 0 || errno != EINTR) break;
    }
    if (r <= 0) return 0;  // timeout, or the wait failed: nothing is reported

    size_t count = 0;
    for (size_t i = 0; i < n; ++i) {
        Socket* s = sockets[i];
        if (s == nullptr || s->sock == -1) continue;
        size_t k = findWatched(fds, watched, s->sock);
        if (k == watched) continue;
        // Ready, or a pending error / hang-up that the next call will report.
        if (fds[k].revents & (events | POLLHUP | POLLERR | POLLNVAL)) ready[count++] = s;
    }
    return count;
}

}  // namespace

size_t Socket::sendNow(const void* buffer, size_t length) {
    Piece piece{buffer, length};
    return sendNow(&piece, 1);
}

size_t Socket::sendNow(const Piece* pieces, size_t count) {
    iovec iov[MAX_PIECES];
    size_t n = 0;
    for (size_t i = 0; i < count && n < MAX_PIECES; ++i)
        if (pieces[i].size > 0) iov[n++] = iovec{const_cast<void*>(pieces[i].data), pieces[i].size};
    if (sock == -1 || n == 0) return 0;
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = n;
    ssize_t taken;
    do {
        taken = ::sendmsg(sock, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (taken < 0 && errno == EINTR);
    if (taken >= 0) {
        sent += uint64_t(taken);
        return size_t(taken);
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) closeNow(std::strerror(errno), errno);
    return 0;
}

void Socket::limitSendBuffer(size_t bytes) {
    int size = int(bytes);
    if (sock != -1) ::setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
}

bool Socket::delivery(Delivery& d) const {
    int queued = 0;
    tcp_info info{};
    socklen_t length = sizeof info;
    if (sock == -1 || ::ioctl(sock, SIOCOUTQ, &queued) != 0 || queued < 0 || uint64_t(queued) > sent ||
        ::getsockopt(sock, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_unacked) + sizeof info.tcpi_unacked)
        return false;
    d.waiting = size_t(queued);
    d.acknowledged = sent - d.waiting;
    d.inFlight = info.tcpi_unacked > 0;  // segments sent and not acknowledged
    return true;
}

size_t Socket::select(Socket* const* sockets, size_t n, Socket** ready, int msec) {
    return pollSockets(sockets, n, ready, msec, POLLIN);
}

size_t Socket::selectWritable(Socket* const* sockets, size_t n, Socket** ready, int msec) {
    return pollSockets(sockets, n, ready, msec, POLLOUT);
}

std::vector<Socket*> Socket::select(Socket* const* sockets, size_t n, int msec) {
    std::vector<Socket*> ready(n);
    ready.resize(select(sockets, n, ready.data(), msec));
    return ready;
}

namespace {

// The first IPv4 address of a host, or the resolver's code (and errno for
// EAI_SYSTEM).
struct Resolved {
    int code = 0;
    int error = 0;
    sockaddr_in addr{};
};

Resolved resolveNow(const std::string& host, int flags) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* found = nullptr;
    Resolved r;
    r.code = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (r.code == EAI_SYSTEM) r.error = errno;
    if (r.code == 0 && found == nullptr) r.code = EAI_NONAME;
    if (r.code == 0) std::memcpy(&r.addr, found->ai_addr, sizeof r.addr);
    if (found) ::freeaddrinfo(found);
    return r;
}

// A name resolved on a thread of its own, which a caller that gives up
// leaves behind: the thread holds the state until it ends.
struct Resolution {
    std::mutex m;
    std::condition_variable finished;
    bool done = false;
    Resolved result;
};

// A dotted address at once; a name beside the caller, asking goOn meanwhile.
Resolved resolve(const std::string& host, const std::function<bool()>& goOn) {
    Resolved numeric = resolveNow(host, AI_NUMERICHOST);
    if (numeric.code == 0) return numeric;
    if (!goOn) return resolveNow(host, 0);
    auto r = std::make_shared<Resolution>();
    try {
        std::thread([r, host] {
            const Resolved got = resolveNow(host, 0);
            std::lock_guard<std::mutex> lock(r->m);
            r->result = got;
            r->done = true;
            r->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return resolveNow(host, 0);  // no thread to be had: resolve here
    }
    std::unique_lock<std::mutex> lock(r->m);
    while (!r->finished.wait_for(lock, std::chrono::milliseconds(TCPClient::WAIT_SLICE_MS), [&] { return r->done; })) {
        lock.unlock();
        if (!goOn()) throw ConnectGivenUp();
        lock.lock();
    }
    return r->result;
}

void setBlocking(int s, bool blocking) {
    const int flags = ::fcntl(s, F_GETFL);
    if (flags >= 0) ::fcntl(s, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

// Connects s without blocking and waits in slices, asking goOn after each;
// 0 or the error number (ETIMEDOUT once SILENCE_LIMIT_MS has passed).
int connectInSlices(int s, const sockaddr_in& addr, const std::function<bool()>& goOn) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(SILENCE_LIMIT_MS);
    setBlocking(s, false);
    int r;
    do {
        r = ::connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (r < 0 && errno == EINTR);
    int error = r == 0 ? 0 : errno;
    if (error == EINPROGRESS) {
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                error = ETIMEDOUT;
                break;
            }
            const int wait = goOn ? int(std::min<long long>(left, TCPClient::WAIT_SLICE_MS)) : int(left);
            pollfd pfd{s, POLLOUT, 0};
            const int ready = ::poll(&pfd, 1, wait);
            if (ready > 0) {
                socklen_t len = sizeof error;
                if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
                break;
            }
            if (ready < 0 && errno != EINTR) {
                error = errno;
                break;
            }
            if (goOn && !goOn()) throw ConnectGivenUp();
        }
    }
    setBlocking(s, true);
    return error;
}

}  // namespace

ConnectGivenUp::ConnectGivenUp() : std::runtime_error("the connect was given up") {}

TCPClient::TCPClient(const std::string& host, uint16_t port, const std::function<bool()>& goOn) {
    const std::string what = "couldn't connect to " + host + " port " + std::to_string(port);
    const Resolved found = resolve(host, goOn);
    if (found.code != 0)
        throw std::out_of_range(what + ": " +
                                (found.code == EAI_SYSTEM ? std::strerror(found.error) : ::gai_strerror(found.code)));
    sockaddr_in addr = found.addr;
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // Before connecting: the window the peer is offered follows from the
    // buffer, and the silence bound covers the connecting too.
    clientBuffers(sock);
    gameConnection(sock);
    if (const int error = connectInSlices(sock, addr, goOn)) throw std::out_of_range(withReason(what, error));
    capResendPauses(sock);
}

TCPClient::TCPClient(int connectedDescriptor) : Socket(connectedDescriptor) {}

std::shared_ptr<TCPClient> TCPClient::inherited(const char* variable, uint16_t port) {
    const char* value = std::getenv(variable);
    const std::string text = value ? value : "";
    ::unsetenv(variable);
    // A descriptor number beyond the standard streams, nothing else.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return nullptr;
    const int d = std::atoi(text.c_str());
    struct stat st;
    int type = 0;
    socklen_t length = sizeof type;
    End peer;
    if (d < 3 || ::fstat(d, &st) != 0 || !S_ISSOCK(st.st_mode) ||
        ::getsockopt(d, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM ||
        !peerEndOf(d, peer) || !(peer == End{INADDR_LOOPBACK, port}))
        return nullptr;
    ::fcntl(d, F_SETFD, FD_CLOEXEC);
    clientBuffers(d);
    capResendPauses(gameConnection(d));
    return std::shared_ptr<TCPClient>(new TCPClient(d));
}

TCPServer::TCPServer(uint16_t port, unsigned backlog) {
    int on = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Non-blocking, so an accept whose peer gave up in the meantime
    // never blocks a caller that waited for readiness first.
    int flags = ::fcntl(sock, F_GETFL);
    if (flags >= 0) ::fcntl(sock, F_SETFL, flags | O_NONBLOCK);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(port);
    // Named after the failing call; the relay server prints these as they are.
    if (::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
        const int error = errno;
        throw std::out_of_range(withReason("couldn't bind() to port " + std::to_string(port), error));
    }
    if (::listen(sock, int(backlog)) < 0) {
        const int error = errno;
        throw std::out_of_range(withReason("couldn't listen() on port " + std::to_string(port), error));
    }
}

uint16_t TCPServer::getPort() const {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (sock == -1 || ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len) < 0) return 0;
    return ntohs(addr.sin_port);
}

AcceptError::AcceptError(int c) : std::out_of_range("int {anonymous}::myaccept(int)"), code(c) {}

bool acceptFailurePasses(int code) {
    switch (code) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
    case EPERM:
    // Network errors that Linux passes on from the new connection.
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
        return true;
    default:
        return false;
    }
}

namespace {

int myaccept(int server) {
    for (;;) {
        int s = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        if (s >= 0) return s;
        int e = errno;
        if (e != EINTR && e != EAGAIN && e != EWOULDBLOCK && e != ECONNABORTED) throw AcceptError(e);
        pollfd pfd{server, POLLIN, 0};
        if (::poll(&pfd, 1, -1) < 0 && errno != EINTR) throw AcceptError(errno);
    }
}

}  // namespace

int TCPServer::acceptNow(int* error) const {
    int s;
    do {
        s = ::accept4(sock, nullptr, nullptr, SOCK_CLOEXEC);
    } while (s < 0 && errno == EINTR);
    if (s < 0 && error) *error = errno;
    return s;
}

TCPRequest::TCPRequest(const TCPServer& server)
    : Socket(capResendPauses(gameConnection(myaccept(server.getHandle())))) {}

TCPRequest::TCPRequest(int acceptedDescriptor) : Socket(capResendPauses(gameConnection(acceptedDescriptor))) {}
