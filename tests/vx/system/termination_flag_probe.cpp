// Catches termination requests as the game does, prints "ready", reads its
// standard input to the end and prints whether a request came: "requested"
// or "none".
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "vx/system/termination.hpp"

int main() {
    VxTermination_catch();
    std::printf("ready\n");
    std::fflush(stdout);
    char c;
    for (;;) {
        const ssize_t n = ::read(0, &c, 1);
        if (n == 0 || (n < 0 && errno != EINTR)) break;
    }
    std::printf(VxTermination_requested() ? "requested\n" : "none\n");
    return 0;
}
