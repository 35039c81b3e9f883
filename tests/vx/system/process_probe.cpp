// Writes what it was started with into the file named by argument 1: its
// arguments, its open descriptors, SIGPIPE's handling, the blocked signals
// and every value of PROBE_HANDED in its environment; with that variable,
// it writes "through" to the descriptor it names. Written under another
// name and renamed, so a reader never sees half of it.
#include <dirent.h>
#include <signal.h>
#include <stdio.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string text;
    for (int i = 0; i < argc; ++i) text += std::string("arg ") + argv[i] + "\n";
    if (DIR* d = opendir("/proc/self/fd")) {
        const int own = dirfd(d);
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.' || std::atoi(e->d_name) == own) continue;
            text += std::string("fd ") + e->d_name + "\n";
        }
        closedir(d);
    }
    struct sigaction pipe;
    sigaction(SIGPIPE, nullptr, &pipe);
    text += pipe.sa_handler == SIG_DFL ? "sigpipe default\n" : "sigpipe changed\n";
    sigset_t blocked;
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    text += sigismember(&blocked, SIGUSR1) ? "usr1 blocked\n" : "usr1 open\n";
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "PROBE_HANDED=", 13) == 0) text += std::string("env ") + *e + "\n";
    if (const char* handed = std::getenv("PROBE_HANDED")) {
        if (write(std::atoi(handed), "through", 7) != 7) return 1;
    }

    const std::string part = std::string(argv[1]) + ".part";
    FILE* f = fopen(part.c_str(), "w");
    if (!f) return 1;
    fputs(text.c_str(), f);
    if (fclose(f) != 0) return 1;
    return rename(part.c_str(), argv[1]) == 0 ? 0 : 1;
}
