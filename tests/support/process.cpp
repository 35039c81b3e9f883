// Programs started from tests, and the game installed for them.
#include "support/process.hpp"

#include "support/tempdir.hpp"
#include "writers/digit_model.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

// Passed to posix_spawn so a Running child inherits this process's current environment, including
// variables set with setenv.
extern char** environ;

namespace testsupport {

ProcessResult runProgram(const std::vector<std::string>& argv, const std::string& cwd, int timeoutMs,
                         const std::string& input) {
    int outPipe[2], errPipe[2], inPipe[2];
    // O_CLOEXEC keeps every pipe end out of the executed program. dup2 clears that flag on the
    // copies at 0, 1 and 2, so only those stay open.
    if (pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC) || pipe2(inPipe, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        // 126 when the directory cannot be entered and 127 when exec fails, the shell's
        // conventions. The caller sees these as ordinary exit statuses.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execv does no PATH search, so argv[0] must be a path to the program.
        execv(args[0], args.data());
        _exit(127);
    }
    // The parent closes the child's ends, so its reads see EOF once the child side closes them.
    close(outPipe[1]);
    close(errPipe[1]);
    close(inPipe[0]);
    // SIGPIPE is ignored so that writing input to a child that has already exited gives an error
    // instead of ending the test process. It stays ignored afterwards.
    signal(SIGPIPE, SIG_IGN);
    if (!input.empty()) {
        // Input goes in one write call, and its result is ignored.
        ssize_t n = write(inPipe[1], input.data(), input.size());
        (void)n;
    }
    // Closing the write end gives the child EOF on its standard input.
    close(inPipe[1]);

    ProcessResult r;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool outOpen = true, errOpen = true;
    char buf[4096];
    while (outOpen || errOpen) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                           deadline - std::chrono::steady_clock::now())
                           .count());
        // When time runs out, the child gets SIGKILL. The waitpid below reaps it, so status
        // becomes 128 + 9 = 137.
        if (left <= 0) {
            r.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
        // poll ignores negative descriptors, so a stream already at EOF is no longer watched.
        if (!outOpen) fds[0].fd = -1;
        if (!errOpen) fds[1].fd = -1;
        int n = poll(fds, 2, left);
        if (n < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                ssize_t got = read(fds[i].fd, buf, sizeof buf);
                // A read of 0 (EOF) or an error marks that stream closed. The loop ends when both
                // are closed.
                if (got <= 0) {
                    (i == 0 ? outOpen : errOpen) = false;
                } else {
                    (i == 0 ? r.out : r.err).append(buf, size_t(got));
                }
            }
        }
    }
    close(outPipe[0]);
    close(errPipe[0]);
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal reports 128 + the signal number, as a shell does.
    if (WIFEXITED(st))
        r.status = WEXITSTATUS(st);
    else if (WIFSIGNALED(st))
        r.status = 128 + WTERMSIG(st);
    return r;
}

Running::Running(const std::vector<std::string>& argv, const std::string& cwd, const std::string& outFile,
                 const std::string& errFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    if (!outFile.empty()) posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!errFile.empty()) posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // pid -1 on failure means alive() returns false and the destructor does nothing.
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
}

Running::~Running() {
    // A child still tracked is killed with SIGKILL and reaped, so no zombie outlives the object.
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

int Running::wait(int ms) {
    // Checks every 10 ms, up to ms / 10 times, so wait(5000) makes at most 500 checks. Returns -1
    // while the child still runs.
    for (int i = 0; i < ms / 10 && alive(); ++i) usleep(10000);
    return alive() ? -1 : status;
}

bool Running::alive() {
    if (pid <= 0) return false;
    int s = 0;
    // Any waitpid result other than pid, including 0 while the child runs, counts as alive.
    if (waitpid(pid, &s, WNOHANG) != pid) return true;
    // pid is cleared so the exit status is collected only once, and later calls return false and
    // keep that status.
    pid = -1;
    status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
    return false;
}

NoFileGrowth::NoFileGrowth() {
    // SIGXFSZ is ignored, so a write past the limit fails with an error instead of killing the
    // process. The old handler is kept so the destructor can restore it.
    oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit r;
    getrlimit(RLIMIT_FSIZE, &r);
    old = r.rlim_cur;
    // Only the soft limit drops to 0, leaving the hard limit, so the destructor can raise it back
    // to the saved value. Any write that grows a file fails meanwhile.
    r.rlim_cur = 0;
    if (setrlimit(RLIMIT_FSIZE, &r) != 0) throw std::runtime_error("setrlimit failed");
}

NoFileGrowth::~NoFileGrowth() {
    rlimit r;
    getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = old;
    setrlimit(RLIMIT_FSIZE, &r);
    signal(SIGXFSZ, oldHandler);
}

void copyExecutable(const std::string& from, const std::string& to) {
    // Streamed, never whole in memory: the sanitized game is large, and on
    // a busy machine many tests copy it at once.
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    // Streams through rdbuf and checks the open, copy and flush steps, throwing on any failure.
    if (!in || !out || !(out << in.rdbuf()) || !out.flush())
        throw std::runtime_error("cannot copy " + from + " to " + to);
    out.close();
    // Marks the copy executable (0755) so it can be run directly.
    chmod(to.c_str(), 0755);
}

std::string installGame(const std::string& folder, const std::string& script) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string exe = folder + "/zarvik";
    // The game is copied into folder next to the data written there below, and the path of the
    // copy is returned for starting it.
    copyExecutable(binDir() + "/zarvik", exe);
    const std::string music = binDir() + "/bgm/title.ogg";
    if (fileExists(music)) {
        std::filesystem::create_directories(folder + "/bgm");
        writeFile(folder + "/bgm/title.ogg", readFile(music));
    }
    // The plain digits, untextured (the demo's outlined ones need their ink
    // texture beside them).
    std::filesystem::create_directories(folder + "/digit");
    writeFile(folder + "/digit/digit.qdm", writers::writeDigitModel());
    // scene.lua is written only for a non-empty script.
    if (!script.empty()) writeFile(folder + "/scene.lua", script);
    return exe;
}

std::string runningScene(const std::string& first) {
    // Wraps the caller's Lua lines in game_main. The animator ignores calls with a nil td and
    // creates an empty file named running in the game's working directory on the 20th update,
    // which shows the scene is updating.
    return "local action, ai, commands, commands2, enemy, machine, particle, terrain, widget = ...\n"
           "function game_main()\n" +
           first +
           "  local updates = 0\n"
           "  action.setNextScene(function()\n"
           "    return widget.createLuaAnimator(function(td)\n"
           "      if td == nil then return end\n"
           "      updates = updates + 1\n"
           "      if updates == 20 then io.open('running', 'w'):close() end\n"
           "    end)\n"
           "  end)\n"
           "end\n";
}

std::string binDir() {
    // CTest sets it; a test program started by hand uses its own build's.
    const char* d = std::getenv("ZARVIK_BIN_DIR");
    // An unset or empty ZARVIK_BIN_DIR falls back to the build's directory.
    return d && *d ? d : ZARVIK_BUILT_BIN_DIR;
}

}  // namespace testsupport
