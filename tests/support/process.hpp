#pragma once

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

// Copies a file, keeping it executable.
void copyExecutable(const std::string& from, const std::string& to);

// The folder where the build puts the programs ($ZARVIK_BIN_DIR).
std::string binDir();

}  // namespace testsupport
