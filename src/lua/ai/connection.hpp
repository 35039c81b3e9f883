// The end of online play on the game's connection: one line on the error
// stream, written by whichever of the receiver and the senders notices it
// first. The game goes on offline.
#pragma once

#include <string>

class Socket;

namespace libai {

// The receiver found the connection ended: closes it and writes the line,
// unless it is closed already (then whoever closed it has spoken).
void endConnection(Socket& socket, const std::string& reason);

// After a send: writes the line when that send failed and closed the
// connection.
void checkSend(Socket& socket);

}  // namespace libai
