// Processes: the running executable's path and starting another program.
#include "vx/system/process.hpp"

#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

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

int VxProcess_start(const std::string& path, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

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
    // Nothing but the standard streams reaches the program.
    if (!e) e = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid;
    if (!e) e = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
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
