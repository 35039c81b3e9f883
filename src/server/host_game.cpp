// The host's game: found beside the relay server and started for the host.
#include "host_game.hpp"

#include <cstdlib>

#include "vx/system/process.hpp"
#include "zarv/mail/host_connection.hpp"
#include "zarv/mail/relay_failure.hpp"

namespace {
const std::string SUFFIX = "-server";
}

std::string hostGamePath(const std::string& selfPath) {
    size_t slash = selfPath.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string name = selfPath.substr(nameStart);
    if (name.size() <= SUFFIX.size() || name.compare(name.size() - SUFFIX.size(), SUFFIX.size(), SUFFIX) != 0)
        return "";
    return selfPath.substr(0, selfPath.size() - SUFFIX.size());
}

int startHostGame(const std::string& game, const std::string& handleName, const std::string& port, int connection) {
    const VxProcess_HandDown handDown{connection, HOST_CONNECTION_VARIABLE};
    return VxProcess_start(game, {game, handleName, port, "127.0.0.1"}, &handDown);
}

void startHostGameToSay(const std::string& game, const std::string& handleName, const std::string& port,
                        const std::string& error) {
    // The relay server ends right after: its own environment may carry it.
    if (::setenv(RELAY_FAILURE_VARIABLE, error.c_str(), 1) == 0)
        VxProcess_start(game, {game, handleName, port, "127.0.0.1"});
}
