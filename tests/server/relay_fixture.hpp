#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/loopback.hpp"
#include "support/tempdir.hpp"

namespace relaytest {

// The game beside a relay server in a test: none; a fake game that hands
// the connection the server made for it to the test at once, or only once
// the test asks for it (host()); or one that ends without using it once
// the test lets it go on.
enum class Game { NONE, HANDS_OVER, LATE, ENDS };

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

// A copy of zarvik-server in a temporary folder (with a game beside it as
// told), started on a free port and watched through its standard output.
// Killed when the object goes.
class RelayServer {
public:
    // fdLimit > 0 caps the server's open descriptors (RLIMIT_NOFILE).
    explicit RelayServer(Game game = Game::HANDS_OVER, const std::string& name = "zarvik-server", int fdLimit = 0);
    ~RelayServer();

    // The host's game's side: the connection the server made for its game,
    // read up to its greeting (CONNECT). Throws when it does not come.
    // When it `speaks`, it then sends a mail that the server drops (a
    // CONNECT), as a game that is up sends its first mails, so that the
    // server sends it what it held for it.
    Peer host(bool speaks = true);
    // Lets a LATE or ENDS game go on.
    void letTheGameGoOn();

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
    testsupport::Fd handOver;  // where the fake game hands its connection on
    std::string pending;
    std::vector<std::string> seen;
    bool exited = false;
    int status = -1;
    void readSome(int timeoutMs);
    void start(const std::string& name, int fdLimit);
};

// Connects and reads the CONNECT mail that gives the id.
Peer join(uint16_t port);

}  // namespace relaytest
