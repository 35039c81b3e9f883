/*
 * Checks and parses command-line text: isUtf8 tests a byte string against strict UTF-8,
 * CommandLine keeps an argument only when it passes, and parsePort turns a port argument into a
 * number or throws.
 */
#include "main/command_line.hpp"

#include <stdexcept>

#include "vx/net/port.hpp"

bool isUtf8(const std::string& s) {
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A lead byte whose sequence would run past the end is rejected.
        if (n - i < len) return false;
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
        // For example, C0 80 decodes to 0, which is below least[2] = 0x80, so it is rejected as
        // overlong.
        if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

CommandLine::CommandLine(int argc, char** argv) {
    // The loop also stops at the first null argv entry, even before argc.
    for (int i = 0; i < argc && argv && argv[i]; ++i) {
        std::string a = argv[i];
        items.push_back(isUtf8(a) ? a : std::string());
    }
}

uint16_t parsePort(const std::string& text) {
    int port = 0;
    // A text with a NUL inside is no port either.
    if (text.find('\0') != std::string::npos || !VxPort_parse(text.c_str(), port))
        throw std::out_of_range("bad port \"" + text + "\": a port is a whole number in 1..65535");
    return uint16_t(port);
}
