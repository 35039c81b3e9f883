// Processes: the running executable's path, starting another program and
// how the process keeps its heap.
#pragma once

#include <string>
#include <vector>

// The path of the running executable (the link "/proc/self/exe"); empty
// when it cannot be read.
std::string VxProcess_executablePath();

// A descriptor handed down to a started program: it is the program's
// descriptor VxProcess_HANDED, and the environment variable `variable`
// says so (its value is that number).
constexpr int VxProcess_HANDED = 3;
struct VxProcess_HandDown {
    int descriptor;
    std::string variable;
};

// Starts the program at `path` with the argument vector `args` (element 0
// is the program's path): no shell, the caller's environment and current
// folder, SIGPIPE and SIGCHLD at their defaults and no blocked signals, no
// descriptor beyond 0-2 inherited but the one handed down, if any. Never
// waits for it. Returns 0 or the error number.
int VxProcess_start(const std::string& path, const std::vector<std::string>& args,
                    const VxProcess_HandDown* handDown = nullptr);

// Keeps freed memory at the top of the heap (up to 16 MiB) instead of handing
// it back to the system at once, and serves blocks up to 4 MiB from the heap.
// The software GL driver takes and frees a vertex buffer on every draw from
// client arrays: given back each time, its pages fault in again on the next
// draw. Call it before anything large is allocated.
void VxProcess_keepHeapTop();
