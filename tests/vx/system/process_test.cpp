// Starting a program: its argument vector, no inherited descriptors and
// default signal handling; the executable's own path.
#include <gtest/gtest.h>

#include <fcntl.h>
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
