// A plain POSIX peer on 127.0.0.1 for socket and server tests, independent
// of the engine's socket layer. Every wait is bounded by a timeout.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

// An owned descriptor, closed when it goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    ~Fd() { reset(); }
    Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
    Fd& operator=(Fd&& o) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd; }
    bool valid() const { return fd >= 0; }
    void reset(int f = -1);

private:
    int fd = -1;
};

// A listener on 127.0.0.1 and an ephemeral port.
Fd listenLoopback(uint16_t* port);
// A port bound but never listening, held while the Fd lives: connecting to
// it is refused, and nothing else can bind it meanwhile.
Fd closedLoopbackPort(uint16_t* port);
// A port that was free a moment ago (bound, then released); another program
// may take it before the caller binds it.
uint16_t freePort();
// Connects to 127.0.0.1:port; an invalid Fd when refused. receiveBuffer > 0
// sets SO_RCVBUF before connecting.
Fd connectLoopback(uint16_t port, int receiveBuffer = 0);
// Connects, retrying for up to timeoutMs while the port refuses.
Fd connectLoopbackRetry(uint16_t port, int timeoutMs);
// Accepts one connection, waiting at most timeoutMs; invalid on timeout.
Fd acceptOne(int listener, int timeoutMs);

// Writes all bytes; false on error or when timeoutMs passes.
bool writeAll(int fd, const std::string& bytes, int timeoutMs = 5000);
// Reads exactly n bytes into out; false on timeout, error or end of stream.
bool readExactly(int fd, size_t n, std::string& out, int timeoutMs = 5000);
// True when the peer closes (end of stream or reset) within timeoutMs,
// discarding any bytes that come before.
bool waitClosed(int fd, int timeoutMs = 5000);
// True when something (bytes or end of stream) is readable within timeoutMs.
bool readable(int fd, int timeoutMs);
// Closes with a reset instead of an orderly close.
void resetClose(Fd& fd);

}  // namespace testsupport
