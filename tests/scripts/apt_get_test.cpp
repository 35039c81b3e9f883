// scripts/apt-get.sh: apt-get with a wait for another apt's lock, over a
// stand-in apt-get that is locked for its first calls.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "support/process.hpp"
#include "support/tempdir.hpp"

namespace {

using testsupport::TempDir;

// An apt-get that fails with `failure` (its words and status) on its first
// `failing` calls, then succeeds, and logs each call's frontend and
// arguments to calls.txt.
void standIn(const TempDir& dir, int failing, const std::string& words, int status) {
    // The call count is kept in calls.txt across separate processes. Each call appends its line
    // and counts lines, so calls 1 to `failing` print `words` to stderr and exit with `status`,
    // and every later call prints "done".
    const std::string script = "#!/bin/sh\n"
                               "echo \"$DEBIAN_FRONTEND $*\" >> '" + dir.file("calls.txt") + "'\n"
                               "n=$(wc -l < '" + dir.file("calls.txt") + "')\n"
                               "if [ \"$n\" -le " + std::to_string(failing) + " ]; then\n"
                               "  echo '" + words + "' >&2\n"
                               "  exit " + std::to_string(status) + "\n"
                               "fi\n"
                               "echo done\n";
    testsupport::writeFile(dir.file("apt-get"), script);
    // It must be executable to be found through PATH under the name apt-get.
    ASSERT_EQ(chmod(dir.file("apt-get").c_str(), 0755), 0);
}

int lines(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// apt-get's message when another process holds the lock. The cases show the script retrying on it
// but not on other errors.
constexpr const char* LOCKED = "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4924 (apt-get)";

TEST(AptGet, WaitsForAnotherAptsLockAndGivesUpOnAnythingElse) {
    struct Case {
        const char* what;
        int failing;
        const char* words;
        const char* wait;  // ZARVIK_APT_WAIT
        int status;        // what the script ends with
        int calls;
    } cases[] = {
        {"locked once, then free: tried again", 1, LOCKED, "600", 0, 2},
        {"another failure: given up at once", 5, "E: Unable to locate package nothing", "600", 100, 1},
        {"locked past the wait: given up, saying why", 5, LOCKED, "0", 100, 1},
    };
    for (const Case& c : cases) {
        TempDir dir;
        standIn(dir, c.failing, c.words, 100);
        const std::string path = "PATH=" + dir.path() + ":" + std::getenv("PATH");
        // env -u drops DEBIAN_FRONTEND from the environment, so the "noninteractive" in the log
        // can only come from the script. The run is bounded at 60 s.
        const testsupport::ProcessResult r = testsupport::runProgram(
            {"/usr/bin/env", "-u", "DEBIAN_FRONTEND", path, std::string("ZARVIK_APT_WAIT=") + c.wait, "/bin/bash",
             APT_GET, "install", "-y", "pkg"},
            "", 60000);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
        const std::string calls = testsupport::readFile(dir.file("calls.txt"));
        EXPECT_EQ(lines(calls), c.calls) << c.what << "\n" << calls;
        // The first call must set the noninteractive frontend and a DPkg::Lock::Timeout equal to
        // ZARVIK_APT_WAIT, ahead of the caller's own arguments.
        EXPECT_EQ(calls.substr(0, calls.find('\n')),
                  std::string("noninteractive -o DPkg::Lock::Timeout=") + c.wait + " install -y pkg")
            << c.what;
        if (c.status != 0) {
            // On failure, apt-get's message must reach the script's stderr.
            EXPECT_NE(r.err.find(c.words), std::string::npos) << c.what << "\n" << r.err;
        } else {
            EXPECT_EQ(r.out, "done\n") << c.what;
        }
    }
}

}  // namespace
