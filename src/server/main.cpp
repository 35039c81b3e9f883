#include <signal.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "host_game.hpp"
#include "relay.hpp"
#include "vx/net/socket.hpp"

namespace {

constexpr unsigned BACKLOG = 8;

// A port is a whole number in 1..65535 written with digits only.
uint16_t parsePort(const char* text) {
    std::string s = text;
    bool digits = !s.empty() && s.size() <= 5;
    for (char ch : s) digits = digits && ch >= '0' && ch <= '9';
    unsigned long value = digits ? std::stoul(s) : 0;
    if (!digits || value < 1 || value > 65535)
        throw std::out_of_range("zarv-server: bad port \"" + s + "\": a whole number in 1..65535 is needed");
    return uint16_t(value);
}

int serve(const char* handleName, const char* portText) {
    uint16_t port = parsePort(portText);
    TCPServer listener(port, BACKLOG);

    std::string self = selfExecutablePath();
    std::string game = hostGamePath(self);
    if (game.empty()) throw std::runtime_error("zarv-server: couldn't create command");
    std::printf("%p, %p\n", static_cast<const void*>(self.c_str()),
                static_cast<const void*>(self.c_str() + game.size()));
    if (int e = startHostGame(game, handleName, portText))
        std::fprintf(stderr, "zarv-server: couldn't start %s: %s\n", game.c_str(), std::strerror(e));

    Clients clients(listener);
    clients.run();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Each line reaches a host watching through a pipe as it happens.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // A peer that resets never ends the server; the game started for the
    // host is never waited for and leaves no zombie.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGCHLD, SIG_IGN);
    if (argc < 3) return 0;
    try {
        return serve(argv[1], argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return -1;
    }
}
