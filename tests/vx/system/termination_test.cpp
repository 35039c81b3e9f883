// Termination requests as the game takes them: caught when their handling
// was left at the default, left alone when the game was started ignoring
// them (a background job, nohup).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/loopback.hpp"
#include "support/process.hpp"

namespace {

using testsupport::Fd;

// The probe, started with the given signals ignored (which the started
// program inherits) and with pipes for its input and output.
struct Probe {
    explicit Probe(const std::vector<int>& ignored) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        char* const argv[] = {const_cast<char*>(TERMINATION_FLAG_PROBE), nullptr};
        pid = ::fork();
        if (pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            for (int sig : ignored) ::signal(sig, SIG_IGN);
            ::execv(argv[0], argv);
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        input.reset(in[1]);
        output.reset(out[0]);
    }
    ~Probe() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // What it printed until the output holds `until` or ends (20 s at most).
    std::string read(const std::string& until = "") {
        for (int i = 0; i < 200 && (until.empty() || text.find(until) == std::string::npos); ++i) {
            pollfd p{output.get(), POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[64];
            const ssize_t n = ::read(output.get(), buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, size_t(n));
        }
        return text;
    }

    // Its exit status (128 + signal), or -1 when it has not ended within 20 s.
    int wait() {
        int status = 0;
        for (int i = 0; i < 2000; ++i) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            ::usleep(10000);
        }
        return -1;
    }

    pid_t pid = -1;
    Fd input, output;
    std::string text;
};

// The signal is sent before the probe's input ends, and a caught one is
// handled before its read returns: the probe's answer tells whether it
// counted.
TEST(Termination, ASignalStartedIgnoredStaysIgnored) {
    const struct {
        const char* what;
        std::vector<int> ignored;
        int sent;
        const char* outcome;
    } cases[] = {
        {"SIGINT", {}, SIGINT, "requested"},
        {"SIGTERM", {}, SIGTERM, "requested"},
        {"SIGINT started ignored", {SIGINT}, SIGINT, "none"},
        {"SIGTERM started ignored", {SIGTERM}, SIGTERM, "none"},
        {"SIGTERM, SIGINT started ignored", {SIGINT}, SIGTERM, "requested"},
    };
    for (const auto& c : cases) {
        Probe probe(c.ignored);
        ASSERT_GT(probe.pid, 0) << c.what;
        ASSERT_EQ(probe.read("ready\n"), "ready\n") << c.what;
        ASSERT_EQ(::kill(probe.pid, c.sent), 0) << c.what;
        probe.input.reset();
        EXPECT_EQ(probe.read(), std::string("ready\n") + c.outcome + "\n") << c.what;
        EXPECT_EQ(probe.wait(), 0) << c.what;
    }
}

}  // namespace
