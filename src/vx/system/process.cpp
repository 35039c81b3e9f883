// Processes: the running executable's path and starting another program.
#include "vx/system/process.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

std::string VxProcess_executablePath() {
    std::vector<char> buf(4096);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return "";
        if (size_t(n) < buf.size()) return std::string(buf.data(), size_t(n));
        if (buf.size() >= (1u << 20)) return "";
        buf.resize(buf.size() * 2);
    }
}

namespace {

// The caller's environment, with `variable` set to `value` in place of
// any value it had.
std::vector<std::string> environmentWith(const std::string& variable, const std::string& value) {
    std::vector<std::string> env;
    const std::string prefix = variable + "=";
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) env.push_back(*e);
    env.push_back(prefix + value);
    return env;
}

}  // namespace

int VxProcess_start(const std::string& path, const std::vector<std::string>& args,
                    const VxProcess_HandDown* handDown) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    std::vector<std::string> env;
    std::vector<char*> envp;
    char** environment = environ;
    if (handDown) {
        if (::fcntl(handDown->descriptor, F_GETFD) < 0) return EBADF;
        env = environmentWith(handDown->variable, std::to_string(VxProcess_HANDED));
        for (std::string& e : env) envp.push_back(&e[0]);
        envp.push_back(nullptr);
        environment = envp.data();
    }

    posix_spawnattr_t attr;
    if (int e = posix_spawnattr_init(&attr)) return e;
    posix_spawn_file_actions_t actions;
    if (int e = posix_spawn_file_actions_init(&actions)) {
        posix_spawnattr_destroy(&attr);
        return e;
    }
    // A caller may ignore SIGPIPE and SIGCHLD (the relay server does); the
    // program starts with the defaults and no blocked signals.
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    sigemptyset(&none);
    int e = posix_spawnattr_setsigdefault(&attr, &defaults);
    if (!e) e = posix_spawnattr_setsigmask(&attr, &none);
    if (!e) e = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // Nothing but the standard streams (and what is handed down: put on its
    // own number, it loses its close-on-exec too) reaches the program.
    if (handDown && !e) e = posix_spawn_file_actions_adddup2(&actions, handDown->descriptor, VxProcess_HANDED);
    if (!e) e = posix_spawn_file_actions_addclosefrom_np(&actions, handDown ? VxProcess_HANDED + 1 : 3);
    pid_t pid;
    if (!e) e = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return e;
}

void VxProcess_keepHeapTop() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 16 << 20);
#endif
}
