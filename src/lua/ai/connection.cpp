// The line that says the connection to the relay server is gone, and the
// sessions heard of on the connections.
#include "lua/ai/connection.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "vx/net/socket.hpp"
#include "zarv/mail/mail.hpp"

namespace {

void sayLost(const std::string& reason) {
    std::fprintf(stderr, "connection to the relay server lost: %s\n", reason.c_str());
    std::fflush(stderr);
}

// Every connection a receiver has read, with its session; a connection
// that is gone leaves its entry to the next look-up.
std::vector<std::pair<std::weak_ptr<Socket>, std::shared_ptr<libai::Session>>> sessions;

}  // namespace

namespace libai {

void Session::note(uint32_t type, uint32_t from) {
    auto present = std::find(others.begin(), others.end(), from);
    if (type == MailHeader::CONNECT) {
        own = from;
    } else if (type == MailHeader::ENTER) {
        if (present == others.end() && int64_t(from) != own) others.push_back(from);
    } else if (type == MailHeader::LEAVE) {
        if (present != others.end()) others.erase(present);
    }
}

std::vector<uint32_t> Session::end() {
    std::vector<uint32_t> ids;
    if (ended) return ids;
    ended = true;
    if (own >= 0) ids.push_back(uint32_t(own));
    ids.insert(ids.end(), others.begin(), others.end());
    others.clear();
    return ids;
}

std::shared_ptr<Session> sessionOf(const std::shared_ptr<Socket>& connection) {
    sessions.erase(std::remove_if(sessions.begin(), sessions.end(), [](const auto& s) { return s.first.expired(); }),
                   sessions.end());
    for (auto& s : sessions)
        if (!s.first.owner_before(connection) && !connection.owner_before(s.first)) return s.second;
    sessions.emplace_back(connection, std::make_shared<Session>());
    return sessions.back().second;
}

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
