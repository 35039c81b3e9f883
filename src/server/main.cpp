#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "host_game.hpp"
#include "relay.hpp"
#include "vx/net/port.hpp"
#include "vx/net/socket.hpp"
#include "vx/system/process.hpp"

namespace {

constexpr unsigned BACKLOG = 8;
constexpr const char* USAGE =
    "usage: zarvik-server <handle name> <port>: hosts online play on the port (1..65535) and starts the "
    "host's game beside it";

uint16_t parsePort(const char* text) {
    int port = 0;
    if (!VxPort_parse(text, port))
        throw std::out_of_range(std::string("zarv-server: bad port \"") + text +
                                "\": a whole number in 1..65535 is needed");
    return uint16_t(port);
}

int serve(const char* handleName, const char* portText) {
    uint16_t port = parsePort(portText);
    std::string self = VxProcess_executablePath();
    std::string game = hostGamePath(self);
    std::unique_ptr<TCPServer> opened;
    try {
        opened = std::make_unique<TCPServer>(port, BACKLOG);
    } catch (const std::out_of_range& e) {
        // Said on the host's screen too, where a host started from the
        // launcher looks.
        if (!game.empty()) startHostGameToSay(game, handleName, portText, e.what());
        throw;
    }
    TCPServer& listener = *opened;
    if (game.empty()) throw std::runtime_error("zarv-server: couldn't create command");
    // Id 0 is the host's game's, whoever connects first: the relay makes
    // its connection and hands it down as it starts the game.
    TCPClient own("127.0.0.1", listener.getPort());
    Socket::End ownEnd;
    if (!own.ownEnd(ownEnd)) throw std::runtime_error("zarv-server: couldn't connect the host's game");
    // The start line: two addresses. Hosts' scripts watching the output wait
    // for it to know the listener is open, so its form stays as it is.
    std::printf("%p, %p\n", static_cast<const void*>(self.c_str()),
                static_cast<const void*>(self.c_str() + game.size()));
    const int e = startHostGame(game, handleName, portText, own.sock);
    if (e) std::fprintf(stderr, "zarv-server: couldn't start %s: %s\n", game.c_str(), std::strerror(e));
    // The game's copy alone keeps the connection open from now on.
    ::close(own.release());

    Clients clients(listener);
    clients.admitOwn(ownEnd, e == 0);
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
    // The launcher passes a handle name, a port and possibly an empty host.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("%s\n", USAGE);
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "%s\n", USAGE);
        return 2;
    }
    try {
        return serve(argv[1], argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return -1;
    }
}
