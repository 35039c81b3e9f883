// The end of online play on the game's connection: one line on the error
// stream, written by whichever of the receiver and the senders notices it
// first, and the session the receivers have heard of on it. The game goes
// on offline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Socket;

namespace libai {

// What the receivers of one connection have heard of the session: kept
// with the connection, so a scene's new receiver knows what the last one
// heard.
struct Session {
    int64_t own = -1;              // this game's client id, once connected
    std::vector<uint32_t> others;  // the other games present, oldest first
    bool ended = false;            // the end has been told to a script

    // Notes a connect, enter or leave mail.
    void note(uint32_t type, uint32_t from);
    // The ids a script hears leave at the end: this game's own first (when
    // known), then the others. Empty once told.
    std::vector<uint32_t> end();
};

// The session of a connection, shared by every receiver reading it.
std::shared_ptr<Session> sessionOf(const std::shared_ptr<Socket>& connection);

// The receiver found the connection ended: closes it and writes the line,
// unless it is closed already (then whoever closed it has spoken).
void endConnection(Socket& socket, const std::string& reason);

// After a send: writes the line when that send failed and closed the
// connection.
void checkSend(Socket& socket);

// Sends a whole mail and checks it, unless the relay server has hung up
// while mails of its are still unread here: the send would be answered
// with a reset and, failing, close the connection before the receiver had
// handed those mails out. Costs one poll per mail.
void send(Socket& socket, const void* mail, size_t size);

}  // namespace libai
