// Starting a program: its argument vector, no inherited descriptors but
// one handed down, and default signal handling; the executable's own path.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "support/tempdir.hpp"
#include "vx/system/process.hpp"

namespace {

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempDir;

// Reaps the probe; it was never waited for by the code under test.
void reapChildren() {
    for (int i = 0; i < 500; ++i) {
        if (waitpid(-1, nullptr, WNOHANG) != 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST(Process, StartsWithTheArgumentVectorCleanDescriptorsAndDefaultSignals) {
    TempDir dir;
    const std::string report = dir.file("report.txt");
    // What a caller like the relay server has: SIGPIPE ignored, a blocked
    // signal and a descriptor open without close-on-exec.
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    sigset_t usr1, oldMask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigprocmask(SIG_BLOCK, &usr1, &oldMask);
    const int leaked = open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);

    const int e = VxProcess_start(PROCESS_PROBE, {PROCESS_PROBE, report, "two words", "", "\xe5\xa4\xaa"});

    close(leaked);
    sigprocmask(SIG_SETMASK, &oldMask, nullptr);
    sigaction(SIGPIPE, &old, nullptr);
    ASSERT_EQ(e, 0);
    for (int i = 0; i < 1000 && !fileExists(report); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    reapChildren();
    ASSERT_TRUE(fileExists(report));
    EXPECT_EQ(readFile(report), std::string("arg ") + PROCESS_PROBE + "\narg " + report +
                                    "\narg two words\narg \narg \xe5\xa4\xaa\n"
                                    "fd 0\nfd 1\nfd 2\n"
                                    "sigpipe default\nusr1 open\n");
}

// A descriptor handed down is the program's descriptor 3, named in its
// environment in place of any value the variable had; whatever number it
// has here (3 included), nothing else goes with it.
TEST(Process, HandsDownOneDescriptorNamedInTheEnvironment) {
    for (const bool onThree : {false, true}) {
        SCOPED_TRACE(onThree ? "on descriptor 3" : "on another descriptor");
        TempDir dir;
        const std::string report = dir.file("report.txt");
        int pipeFds[2];
        ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
        int readEnd = pipeFds[0], writeEnd = pipeFds[1];
        // What this process has on descriptor 3 (if anything) is put aside
        // meanwhile.
        const int aside = onThree ? fcntl(3, F_DUPFD_CLOEXEC, 10) : -1;
        if (onThree) {
            ASSERT_EQ(dup3(writeEnd, 3, O_CLOEXEC), 3);
            close(writeEnd);
            writeEnd = 3;
        }
        const int other = open("/dev/null", O_RDONLY);  // not handed down
        setenv("PROBE_HANDED", "41", 1);

        const VxProcess_HandDown handDown{writeEnd, "PROBE_HANDED"};
        const int e = VxProcess_start(PROCESS_PROBE, {PROCESS_PROBE, report}, &handDown);

        unsetenv("PROBE_HANDED");
        close(other);
        close(writeEnd);
        if (aside >= 0) {
            dup3(aside, 3, O_CLOEXEC);
            close(aside);
        }
        ASSERT_EQ(e, 0);
        std::string through;
        char buf[16];
        pollfd p{readEnd, POLLIN, 0};
        for (ssize_t n = 1; n > 0 && poll(&p, 1, 10000) == 1;)
            if ((n = read(readEnd, buf, sizeof buf)) > 0) through.append(buf, size_t(n));
        close(readEnd);
        EXPECT_EQ(through, "through");
        for (int i = 0; i < 1000 && !fileExists(report); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        reapChildren();
        EXPECT_EQ(readFile(report), std::string("arg ") + PROCESS_PROBE + "\narg " + report +
                                        "\nfd 0\nfd 1\nfd 2\nfd 3\nsigpipe default\nusr1 open\nenv PROBE_HANDED=3\n");
    }
}

TEST(Process, AClosedDescriptorIsNotHandedDown) {
    TempDir dir;
    const VxProcess_HandDown handDown{1000, "PROBE_HANDED"};
    EXPECT_EQ(VxProcess_start(PROCESS_PROBE, {PROCESS_PROBE, dir.file("report.txt")}, &handDown), EBADF);
}

TEST(Process, AMissingProgramGivesTheErrorNumber) {
    TempDir dir;
    const std::string missing = dir.file("nothing-here");
    EXPECT_EQ(VxProcess_start(missing, {missing}), ENOENT);
}

TEST(Process, ExecutablePathIsThisProgram) {
    const std::string self = VxProcess_executablePath();
    ASSERT_FALSE(self.empty());
    EXPECT_EQ(self[0], '/');
    EXPECT_EQ(self.substr(self.rfind('/') + 1), "test_vx_system");
}

}  // namespace
