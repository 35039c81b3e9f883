// The line that says the connection to the relay server is gone.
#include "lua/ai/connection.hpp"

#include <cstdio>

#include "vx/net/socket.hpp"

namespace {

void sayLost(const std::string& reason) {
    std::fprintf(stderr, "connection to the relay server lost: %s\n", reason.c_str());
    std::fflush(stderr);
}

}  // namespace

namespace libai {

void endConnection(Socket& socket, const std::string& reason) {
    if (!socket.isOpen()) return;
    socket.close();
    sayLost(reason);
}

void checkSend(Socket& socket) {
    if (socket.isOpen()) return;
    // Handed out once: later sends on the closed socket find nothing.
    const std::string reason = socket.takeFailure();
    if (!reason.empty()) sayLost(reason);
}

void send(Socket& socket, const void* mail, size_t size) {
    // The receiver reads them first, and then finds the end itself.
    if (socket.hungUpWithUnreadBytes()) return;
    socket.send(mail, size);
    checkSend(socket);
}

}  // namespace libai
