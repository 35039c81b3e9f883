#include "host_game.hpp"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

extern char** environ;

namespace {
const std::string SUFFIX = "-server";
}

std::string selfExecutablePath() {
    std::vector<char> buf(4096);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return "";
        if (size_t(n) < buf.size()) return std::string(buf.data(), size_t(n));
        if (buf.size() >= (1u << 20)) return "";
        buf.resize(buf.size() * 2);
    }
}

std::string hostGamePath(const std::string& selfPath) {
    size_t slash = selfPath.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string name = selfPath.substr(nameStart);
    if (name.size() <= SUFFIX.size() || name.compare(name.size() - SUFFIX.size(), SUFFIX.size(), SUFFIX) != 0)
        return "";
    return selfPath.substr(0, selfPath.size() - SUFFIX.size());
}

int startHostGame(const std::string& game, const std::string& handleName, const std::string& port) {
    std::string host = "127.0.0.1";
    std::vector<char*> argv = {const_cast<char*>(game.c_str()), const_cast<char*>(handleName.c_str()),
                               const_cast<char*>(port.c_str()), const_cast<char*>(host.c_str()), nullptr};
    posix_spawnattr_t attr;
    if (int e = posix_spawnattr_init(&attr)) return e;
    // The server ignores SIGPIPE and SIGCHLD; the game starts with the
    // defaults and no blocked signals.
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid;
    int e = posix_spawn(&pid, game.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    return e;
}
