// The port rule of every command line.
#include "vx/net/port.hpp"

bool VxPort_parse(const char* text, int& port) {
    if (!text) return false;
    int value = 0;
    int digits = 0;
    for (const char* c = text; *c; ++c) {
        // Capping the text at five digits keeps the value from overflowing int; a sign, a space or
        // empty text fails, while "08080" still passes as 8080.
        if (*c < '0' || *c > '9' || ++digits > 5) return false;
        value = value * 10 + (*c - '0');
    }
    if (digits == 0 || value < 1 || value > 65535) return false;
    port = value;
    return true;
}
