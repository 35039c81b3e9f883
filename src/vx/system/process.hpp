// Processes: the running executable's path and starting another program.
#pragma once

#include <string>
#include <vector>

// The path of the running executable (the link "/proc/self/exe"); empty
// when it cannot be read.
std::string VxProcess_executablePath();

// Starts the program at `path` with the argument vector `args` (element 0
// is the program's path): no shell, the caller's environment and current
// folder, SIGPIPE and SIGCHLD at their defaults and no blocked signals, no
// descriptor beyond 0-2 inherited. Never waits for it. Returns 0 or the
// error number.
int VxProcess_start(const std::string& path, const std::vector<std::string>& args);
