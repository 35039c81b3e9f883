#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/loopback.hpp"
#include "support/tempdir.hpp"

namespace relaytest {

// A copy of zarvik-server in a temporary folder (with the fake game beside
// it unless told otherwise), started on a free port and watched through its
// standard output. Killed when the object goes.
class RelayServer {
public:
    // fdLimit > 0 caps the server's open descriptors (RLIMIT_NOFILE).
    explicit RelayServer(bool withGame = true, const std::string& name = "zarvik-server", int fdLimit = 0);
    ~RelayServer();

    // True once the line has appeared on standard output (waiting up to timeoutMs).
    bool waitLine(const std::string& line, int timeoutMs = 10000) { return waitLines(line, 1, timeoutMs); }
    // True once the line has appeared at least n times.
    bool waitLines(const std::string& line, int n, int timeoutMs = 10000);
    // Reads what the server has written so far, without waiting: a test
    // that makes it write many lines calls this now and then, since a
    // server whose output is not read blocks.
    void takeOutput();
    // Lines seen so far.
    const std::vector<std::string>& lines() const { return seen; }
    // The exit status, or -1 when still running after timeoutMs.
    int waitExit(int timeoutMs = 10000);
    std::string errorText() const;
    // True when the server is blocked waiting for events (in poll) without
    // a time limit, now: only an event wakes it.
    bool waitsForEvents() const;
    // True when the server comes to wait for events without a time limit
    // and is found so at every look for a while: nothing wakes it.
    bool staysWaitingForEvents() const;

    testsupport::TempDir dir;
    uint16_t port = 0;
    pid_t pid = -1;

private:
    int out = -1;
    std::string pending;
    std::vector<std::string> seen;
    bool exited = false;
    int status = -1;
    void readSome(int timeoutMs);
    void start(const std::string& name, int fdLimit);
};

// A game's side of the protocol, on a plain socket.
struct Peer {
    testsupport::Fd fd;
    uint32_t id = 0;

    bool send(const std::string& mail);
    // The next whole mail, or "" on timeout or end of stream.
    std::string next(int timeoutMs = 10000);
    // The next mail that is not ENTER (late joiners' ENTERs are skipped).
    std::string nextNotEnter(int timeoutMs = 10000);
};

// Connects and reads the CONNECT mail that gives the id.
Peer join(uint16_t port);

}  // namespace relaytest
