// A termination request ends a paused game loop (a program of its own, since
// the request cannot be taken back).
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <string>

#include "support/process.hpp"
#include "support/tempdir.hpp"

namespace {

using testsupport::readFile;

TEST(Termination, ARequestEndsAPausedLoop) {
    testsupport::TempDir dir;
    const std::string out = dir.file("out.txt"), err = dir.file("err.txt");
    testsupport::Running probe({TERMINATION_PROBE}, dir.path(), out, err);
    ASSERT_GT(probe.pid, 0);
    for (int i = 0; i < 2000 && readFile(out).empty() && probe.alive(); ++i) ::usleep(10000);
    ASSERT_EQ(readFile(out), "pausing\n") << readFile(err);
    ::usleep(300000);  // well inside the pause
    ASSERT_EQ(::kill(probe.pid, SIGTERM), 0);
    EXPECT_EQ(probe.wait(20000), 0) << readFile(err);
    EXPECT_EQ(readFile(out), "pausing\nended\n");
}

}  // namespace
