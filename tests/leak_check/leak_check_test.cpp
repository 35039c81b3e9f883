// The leak check of sanitizer builds: a system library's leak stays
// suppressed when the library was unloaded before exit, and a leak in our
// own code still fails the run, also on a thread a system library started,
// with the project's own suppressions.
#include "support/process.hpp"
#include "support/tempdir.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::readFile;
using testsupport::runProgram;
using testsupport::TempDir;

struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* ours;  // the function of ours the report must name; null: no report
};

TEST(LeakCheck, SystemLibrariesAreSuppressedEvenUnloadedAndOurLeaksStillFail) {
    TempDir dir;
    // The project's suppressions, with the stand-in library as one more
    // system library.
    const std::string supp = dir.put(
        "lsan.supp", readFile(SUPPRESSIONS) + "leak:libleaky_library.so\n");

    const Case cases[] = {
        {"a library's leak, the library unloaded", {"library", LEAKY_LIBRARY}, nullptr},
        {"a leak in our own code", {"own"}, "leakInOwnCode"},
        {"our own leak beside a library's", {"library", LEAKY_LIBRARY, "own"}, "leakInOwnCode"},
        // SDL calls our code on threads of its own: the mixer on its audio
        // thread, timers on its timer thread.
        {"SDL's audio and timer threads, nothing of ours leaked", {"sdl"}, nullptr},
        {"our leak on SDL's audio thread", {"audio"}, "leakOnSdlsThread"},
        {"our leak in an SDL timer", {"timer"}, "leakOnSdlsThread"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv = {"/usr/bin/env", "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=1",
                                         "LSAN_OPTIONS=suppressions=" + supp + ":print_suppressions=0",
                                         LEAK_PROBE};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto run = runProgram(argv, "", 60000);
        ASSERT_FALSE(run.timedOut);
        if (c.ours) {
            EXPECT_NE(run.status, 0);
            EXPECT_NE(run.err.find("LeakSanitizer: detected memory leaks"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(c.ours), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find("leaky_library_keep"), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
        }
    }
}

}  // namespace
