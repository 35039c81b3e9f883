// An Xvfb of the test's own, found through the number it writes when ready.
#include "support/private_display.hpp"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace testsupport {

PrivateDisplay::PrivateDisplay(int width, int height) {
    if (const char* d = std::getenv("DISPLAY")) {
        hadDisplay = true;
        oldDisplay = d;
    }
    const std::string numberFile = dir.file("display");
    server.reset(new Running({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0",
                              std::to_string(width) + "x" + std::to_string(height) + "x24", "-bs",
                              "-nolisten", "tcp", "-noreset"},
                             dir.path(), numberFile, dir.file("xvfb.txt")));
    // The number comes with a line end once the server takes connections.
    for (int i = 0; i < 1000; ++i) {
        const std::string text = fileExists(numberFile) ? readFile(numberFile) : std::string();
        if (!text.empty() && text.back() == '\n') {
            name = ":" + text.substr(0, text.size() - 1);
            setenv("DISPLAY", name.c_str(), 1);
            return;
        }
        if (!server->alive()) break;
        usleep(10000);
    }
    throw std::runtime_error("Xvfb did not start: " + readFile(dir.file("xvfb.txt")));
}

PrivateDisplay::~PrivateDisplay() {
    if (hadDisplay)
        setenv("DISPLAY", oldDisplay.c_str(), 1);
    else
        unsetenv("DISPLAY");
    // Asked first, so it removes its lock files.
    if (server->alive()) kill(server->pid, SIGTERM);
    server->wait(5000);
}

void xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = runProgram(argv, "", 10000);
    if (r.status != 0) throw std::runtime_error("xdotool " + args.front() + " failed: " + r.err);
}

}  // namespace testsupport
