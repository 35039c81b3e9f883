// The end of online play on the game's connection: one line on the error
// stream, written by whichever of the receivers and the senders notices it
// first. The game goes on offline.
#pragma once

#include <cstddef>
#include <string>

class Socket;

namespace libai {

// The connection was found ended while reading it: closes it and writes
// the line, unless it is closed already (then whoever closed it has
// spoken).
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
