#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Blocking TCP over IPv4, shared by the game and the relay server. No framing
// or buffering here: callers cut mails from the received bytes themselves.
class Socket {
public:
    virtual ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // One receive call; 0 means the peer closed. A failure throws
    // std::out_of_range.
    size_t receive(void* buffer, size_t length);

    // Sends the whole buffer within one second. When that cannot be done
    // (the peer stopped reading, reset, any error) the socket is closed and
    // the result is 0; otherwise the result is length. Never throws.
    size_t send(const void* buffer, size_t length);

    // Why a failed send closed the socket (the system's message, or that the
    // send did not finish in time), handed out once: "" afterwards, and for
    // a socket that is open or was closed with close().
    std::string takeFailure();

    // Whether the peer has hung up (closed or reset) while bytes it sent are
    // still unread here. A send then is answered with a reset, and a send
    // that fails closes the socket and those bytes with it. One poll without
    // waiting (and a byte count once the peer has hung up); never throws.
    bool hungUpWithUnreadBytes() const;

    // One send without waiting: the bytes the socket takes now (0 when it is
    // full). A failure closes the socket and answers 0. Never throws.
    size_t sendNow(const void* buffer, size_t length);
    // The same for bytes gathered from several places, in order (at most
    // MAX_PIECES are looked at per call).
    struct Piece {
        const void* data;
        size_t size;
    };
    static constexpr size_t MAX_PIECES = 64;
    size_t sendNow(const Piece* pieces, size_t count);

    // What the peer's machine has taken of the bytes sent on this socket.
    struct Delivery {
        uint64_t acknowledged = 0;  // bytes acknowledged so far
        size_t waiting = 0;         // bytes not acknowledged yet (unsent, or sent)
        bool inFlight = false;      // some of them are out on the network
        // Bytes wait and none is out: the peer's machine has shut its
        // receive window (its program stopped reading). Bytes lost on a
        // silent network stay in flight instead.
        bool windowShut() const { return waiting > 0 && !inFlight; }
    };
    // False for a closed socket or when the system does not say. Never throws.
    bool delivery(Delivery& d) const;

    // The system's error number that closed the socket in a failed send
    // (ECONNRESET, ETIMEDOUT, ...); 0 while open, after close(), and when a
    // send did not finish in time.
    int failureCode() const { return failureError; }

    // Waits until some of the n sockets are readable (msec < 0: no limit,
    // 0: poll) and writes them to ready (room for n) in array order. Closed
    // sockets are skipped; only the first 64 distinct descriptors are
    // watched. Never throws.
    static size_t select(Socket* const* sockets, size_t n, Socket** ready, int msec);
    static std::vector<Socket*> select(Socket* const* sockets, size_t n, int msec);
    // The same for sockets that can take bytes to send (or have failed, which
    // the next send reports).
    static size_t selectWritable(Socket* const* sockets, size_t n, Socket** ready, int msec);

    // Caps what the system keeps queued to send on this socket (it counts
    // its own bookkeeping too, and may round up). Never throws.
    void limitSendBuffer(size_t bytes);

    bool isOpen() const { return sock != -1; }
    // Shuts the connection down and closes it now; the object stays as a
    // closed socket.
    void close();
    // Gives the descriptor up without shutting the connection down (another
    // process holds it too) and stays as a closed socket; the descriptor,
    // which the caller closes.
    int release();

    // An end of a connection: IPv4 address and port, in host byte order.
    struct End {
        uint32_t address = 0;
        uint16_t port = 0;
        bool operator==(const End& o) const { return address == o.address && port == o.port; }
    };
    // This socket's own end; false when the system does not say.
    bool ownEnd(End& end) const;
    // The peer's end of the connection on a descriptor; false when the
    // system does not say (not connected, not IPv4).
    static bool peerEndOf(int descriptor, End& end);

    // Number of live Socket objects of the process.
    static int liveCount();

    // The descriptor; -1 once a failed send has closed it.
    int sock;

protected:
    Socket();
    explicit Socket(int descriptor);

private:
    // Closes after a failure, keeping the reason for takeFailure.
    void closeNow(const char* reason, int error);
    std::string failure;
    int failureError = 0;
    uint64_t sent = 0;  // bytes the system has taken to send
};

// Every game connection (a client, and each connection a server accepts)
// bounds its silence with the system's own means, without a mail of its
// own: data that stays unacknowledged for SILENCE_LIMIT_MS ends it, and so
// does a connection on which nothing is heard for that long while it is
// idle (keep-alive probes go out after KEEPALIVE_IDLE_S of quiet, then
// every KEEPALIVE_INTERVAL_S, and are answered by the peer's machine even
// when its program is paused or stopped), and one whose peer's machine
// keeps its receive window shut for that long. A receive or send on a
// connection so ended fails with ETIMEDOUT.
//
// The system resends lost data after pauses that double (0.2, 0.4, 0.8 ...
// s on a near network); from Linux 6.15 on they stop growing at
// RESEND_PAUSE_MAX_MS once the connection is made, so a dropout up to
// about the silence bound passes and the game catches up within about that
// pause of the link's return.
// Older systems keep doubling: a dropout passes up to about 12 s, when the
// last resend before the bound goes out.
constexpr int SILENCE_LIMIT_MS = 20000;
constexpr int KEEPALIVE_IDLE_S = 10;
constexpr int KEEPALIVE_INTERVAL_S = 2;
constexpr int RESEND_PAUSE_MAX_MS = 1000;

class TCPClient : public Socket {
public:
    // What the system may hold received and unread for a client. A game
    // reads every frame and needs little; a small fixed buffer (the system
    // doubles the figure for its bookkeeping) lets the relay server see
    // within seconds that a game has stopped reading, where a growing one
    // would take in its mails for minutes.
    static constexpr int RECEIVE_BUFFER = 16 << 10;
    // What the system may hold for a client to send: enough for the
    // updates of a host with many enemies through a dropout up to the
    // silence bound, where the system's own sizing (a few dozen KiB on a
    // real network) would fill within seconds and fail the game's sends.
    // The system doubles the figure for its bookkeeping, within twice
    // net.core.wmem_max, and no longer sizes the buffer itself.
    static constexpr int SEND_BUFFER = 512 << 10;

    // Connects to host (a name or a dotted IPv4 address) and port, with
    // TCP_NODELAY, the silence bounds and the buffers fixed at
    // RECEIVE_BUFFER and SEND_BUFFER. A failure throws std::out_of_range
    // "couldn't connect to <host> port <port>: <reason>" (the resolver's
    // reason for a name it cannot resolve). An address where nothing
    // answers fails after SILENCE_LIMIT_MS ("Connection timed out").
    //
    // While it waits (the name being resolved, the connection being made)
    // it asks goOn at least every WAIT_SLICE_MS, on the calling thread; an
    // answer false gives the connect up at once: ConnectGivenUp. A name
    // given up on is resolved on to its end beside the caller, unseen.
    TCPClient(const std::string& host, uint16_t port, const std::function<bool()>& goOn = nullptr);
    static constexpr int WAIT_SLICE_MS = 50;

    // The connection that the program which started this one made for it
    // and handed down (the descriptor that the environment variable
    // `variable` names), when it is a TCP connection to 127.0.0.1 port
    // `port`: taken over, close-on-exec, with TCP_NODELAY, the silence
    // bounds and the buffers as above. Null when there is none; the
    // variable is removed from the environment either way (call it before
    // any thread starts), and a descriptor that is no such connection is
    // left alone.
    static std::shared_ptr<TCPClient> inherited(const char* variable, uint16_t port);

private:
    explicit TCPClient(int connectedDescriptor);
};

// A connect that its caller gave up (TCPClient's goOn answered false).
class ConnectGivenUp : public std::runtime_error {
public:
    ConnectGivenUp();
};

class TCPServer : public Socket {
public:
    // Listens on any local IPv4 address; port 0 picks a free port. A
    // failure throws std::out_of_range "couldn't bind() to port <port>:
    // <reason>" (or "couldn't listen() on port ...").
    TCPServer(uint16_t port, unsigned backlog);
    int getHandle() const { return sock; }
    // The port actually bound.
    uint16_t getPort() const;
    // Accepts a waiting connection without blocking: its descriptor, or -1
    // with the error number in *error (EAGAIN when none is waiting).
    int acceptNow(int* error) const;
};

// Whether an accept failure passes (the peer gave up, an interrupted call,
// no connection waiting, out of descriptors or memory): a server goes on.
bool acceptFailurePasses(int code);

// A failed accept; code is the system's error number.
class AcceptError : public std::out_of_range {
public:
    explicit AcceptError(int code);
    int code;
    bool passing() const { return acceptFailurePasses(code); }
};

// An accepted connection, with TCP_NODELAY and the silence bounds set.
class TCPRequest : public Socket {
public:
    // Accepts the next connection on the server, blocking until one comes;
    // a failure throws AcceptError.
    explicit TCPRequest(const TCPServer& server);
    // Takes over a descriptor from TCPServer::acceptNow.
    explicit TCPRequest(int acceptedDescriptor);
};
