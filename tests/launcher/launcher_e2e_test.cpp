// The launcher's window on a display of its own, driven through XTEST.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/process.hpp"
#include "support/tempdir.hpp"

// posix_spawn is given the test's own environment, which includes the DISPLAY that Display sets.
extern char** environ;

namespace {

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempDir;
using Clock = std::chrono::steady_clock;

// A started program that is killed when the test leaves it running.
class Child {
public:
    // args[0] is passed as the path with no PATH search, so callers give absolute paths. On
    // failure, posix_spawn's error code becomes the exception text.
    Child(const std::vector<std::string>& argv, const posix_spawn_file_actions_t* actions) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (int e = posix_spawn(&pid, args[0], actions, nullptr, args.data(), environ))
            throw std::runtime_error(argv[0] + ": " + std::strerror(e));
    }
    // Asked to end first, so an X server removes its socket and lock file.
    ~Child() {
        if (!running()) return;
        ::kill(pid, SIGTERM);
        // After SIGTERM the child has 5 s; then SIGKILL and a blocking waitpid reap it.
        if (waitExit(5) < 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // A copy would signal and reap a pid that the other copy also owns.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // waitpid with WNOHANG returns 0 while the child runs. Once it has been reaped, pid becomes 0,
    // so later calls do not wait on it again and `status` keeps the reaped value.
    bool running() {
        if (pid <= 0) return false;
        if (::waitpid(pid, &status, WNOHANG) == 0) return true;
        pid = 0;
        return false;
    }
    // The exit status, or -1 when it is still running after `seconds`.
    int waitExit(int seconds) {
        auto deadline = Clock::now() + std::chrono::seconds(seconds);
        while (running()) {
            if (Clock::now() > deadline) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // A signal death is reported as 128 plus the signal number, as shells do; SIGTERM gives
        // 143.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid = 0;
    int status = 0;
};

// An X server of the test's own, so no other window takes the focus.
class Display {
public:
    // The pipe is close-on-exec, but dup2 onto descriptor 3 gives Xvfb a copy without that flag.
    // This is the descriptor `-displayfd 3` writes to. Xvfb's stderr goes to /dev/null.
    Display() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        server = std::make_unique<Child>(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0",
                                                                  "1024x768x24", "-nolisten", "tcp", "-noreset"},
                                         &actions);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        auto deadline = Clock::now() + std::chrono::seconds(20);
        char c;
        // The display number is read one byte at a time until a line end, end of file or 20 s. The
        // parent has closed its write end, so a dead Xvfb gives end of file. The 100 ms poll lets
        // the deadline be checked.
        while (Clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        ::close(fds[0]);
        // Throwing here fails the fixture's construction before any test body runs.
        if (number.empty()) throw std::runtime_error("Xvfb gave no display");
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
    }

private:
    std::unique_ptr<Child> server;
};

// Members are built in order, so DISPLAY is set before the launcher starts. They are destroyed in
// reverse, so the launcher is stopped before its folder goes and before the X server ends.
class LauncherWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The copy lives in the temporary folder, which is where it looks for zarvik, as the
        // missing-game test's message shows.
        testsupport::copyExecutable(testsupport::binDir() + "/zarvik-launcher", dir.file("zarvik-launcher"));
    }

    // Starts the launcher with its error stream in a file and waits for its
    // window to show and take the focus.
    void start() {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, dir.file("launcher.err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        launcher = std::make_unique<Child>(std::vector<std::string>{dir.file("zarvik-launcher")}, &actions);
        posix_spawn_file_actions_destroy(&actions);
        // `search --sync` blocks until a matching visible window exists. The first output line is
        // the window id.
        auto found = xdotool({"search", "--sync", "--onlyvisible", "--classname", "zarvik-launcher"});
        std::string window = found.substr(0, found.find('\n'));
        ASSERT_FALSE(window.empty());
        // Focusing the window makes the later `key` and `type` commands reach the launcher.
        xdotool({"windowfocus", "--sync", window});
    }

    std::string xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "/usr/bin/xdotool");
        auto r = testsupport::runProgram(args, "", 20000);
        EXPECT_FALSE(r.timedOut) << args[1];
        EXPECT_EQ(r.status, 0) << args[1] << ": " << r.err;
        return r.out;
    }

    std::string errors() const { return readFile(dir.file("launcher.err")); }

    // Waits a bounded time for a file to appear.
    bool appears(const std::string& path) const {
        auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!fileExists(path) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return fileExists(path);
    }

    Display display;
    TempDir dir;
    std::unique_ptr<Child> launcher;
};

// ctrl+a selects a field's text so typing replaces it. Emptying the host with BackSpace makes
// Return start zarvik-server rather than zarvik.
TEST_F(LauncherWindow, TypedSettingsStartTheServerAndAreSaved) {
    testsupport::copyExecutable(FAKE_GAME, dir.file("zarvik"));
    testsupport::copyExecutable(FAKE_GAME, dir.file("zarvik-server"));
    start();
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "Mr.Y"});
    xdotool({"key", "Tab", "ctrl+a"});
    xdotool({"type", "30001"});
    xdotool({"key", "Tab", "ctrl+a", "BackSpace", "Return"});
    EXPECT_EQ(launcher->waitExit(20), 0) << errors();
    ASSERT_TRUE(appears(dir.file("args.txt")));
    // Because the host is empty, the server gets only the handle and port.
    EXPECT_EQ(readFile(dir.file("args.txt")), dir.file("zarvik-server") + "\nMr.Y\n30001\n");
    EXPECT_EQ(readFile(dir.file(".zarvik/net.txt")), "Mr.Y\r\n30001\r\n\r\n");
}

// With no program in the folder, Return reports to stderr and leaves the window open. Escape then
// saves the default values and the launcher exits 0.
TEST_F(LauncherWindow, MissingGameKeepsTheWindowAndEscapeSaves) {
    start();
    xdotool({"key", "Return"});
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (errors().find("couldn't start") == std::string::npos && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(errors(), "couldn't start " + dir.file("zarvik") + ": No such file or directory\n");
    EXPECT_TRUE(launcher->running());

    xdotool({"key", "Escape"});
    EXPECT_EQ(launcher->waitExit(20), 0) << errors();
    EXPECT_EQ(readFile(dir.file(".zarvik/net.txt")), "Mr.X\r\n30000\r\n127.0.0.1\r\n");
}

}  // namespace
