// The game's entry on Linux: termination requests are caught from the
// start, the heap keeps its top, standard output and error go to
// "stdout.txt" and "stderr.txt" beside the executable, then the shell runs.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "main/command_line.hpp"
#include "main/shell.hpp"
#include "vx/file/path.hpp"
#include "vx/system/process.hpp"
#include "vx/system/termination.hpp"

namespace {

// Points descriptor fd at the file; a file that cannot be made leaves the
// stream as it was.
void redirect(const char* path, std::FILE* stream, int fd) {
    int file = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file < 0) return;
    std::fflush(stream);
    ::dup2(file, fd);
    ::close(file);
}

}  // namespace

int main(int argc, char** argv) {
    VxTermination_catch();
    VxProcess_keepHeapTop();
    const std::string& dir = VxPath_exeDir();
    redirect((dir + "/stdout.txt").c_str(), stdout, 1);
    redirect((dir + "/stderr.txt").c_str(), stderr, 2);
    CommandLine line(argc, argv);
    return shellMain(line.items);
}
