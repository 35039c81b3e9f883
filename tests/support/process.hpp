// Programs started from tests (no shell), bounded waits, files that cannot
// grow, and the game installed into a folder of a test's own.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;  // standard output
    std::string err;  // standard error
    bool timedOut = false;
};

// Runs a program with an argument vector (no shell), optionally in a folder,
// and waits at most timeoutMs for it; a program still running then is killed.
ProcessResult runProgram(const std::vector<std::string>& argv, const std::string& cwd = "",
                         int timeoutMs = 30000, const std::string& input = "");

// A program running in the background (no shell) in a folder, with its
// standard output and error sent to files when named; killed and reaped
// when the object goes if it still runs.
class Running {
public:
    Running(const std::vector<std::string>& argv, const std::string& cwd, const std::string& outFile = "",
            const std::string& errFile = "");
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    // The exit status (128 + signal for a signal) once the program ended
    // within about ms; -1 while it runs.
    int wait(int ms);
    // Reaps the program when it has ended.
    bool alive();

    int status = -1;
    pid_t pid = -1;
};

// While it lives, no file of this process or of the programs it starts can
// grow: a write to a file fails with EFBIG (SIGXFSZ is ignored), for root
// too. Pipes and terminals are not files and stay writable.
class NoFileGrowth {
public:
    NoFileGrowth();
    ~NoFileGrowth();
    NoFileGrowth(const NoFileGrowth&) = delete;
    NoFileGrowth& operator=(const NoFileGrowth&) = delete;

private:
    rlim_t old;
    void (*oldHandler)(int);
};

// Copies a file, keeping it executable where the file system keeps modes
// (on FAT every file is).
void copyExecutable(const std::string& from, const std::string& to);

// Waits up to ms for the condition, looking every 20 ms.
template <class F>
bool within(int ms, F condition) {
    for (int i = 0; i <= ms / 20; ++i) {
        if (condition()) return true;
        usleep(20000);
    }
    return false;
}

// A scene.lua whose game_main runs `first` (Lua statements), then sets a
// scene that makes the file "running" in the current folder once it has
// been updated 20 times: frames are being drawn.
std::string runningScene(const std::string& first = "");

// The folder where the build puts the programs: $ZARVIK_BIN_DIR, else the
// folder of the build this test program belongs to.
std::string binDir();

// The game and the binary assets it loads at start in `folder` (the
// program and the title music copied from binDir(), plain digits written),
// with `script` as its scene.lua unless it is empty; the copied program's
// path. Sound goes to SDL's dummy driver from now on.
std::string installGame(const std::string& folder, const std::string& script = "");

}  // namespace testsupport
