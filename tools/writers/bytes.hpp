#pragma once

// Little-endian pieces of the file formats the writers make.

#include <cstdint>
#include <cstring>
#include <string>

namespace writers {

inline void put16(std::string& s, uint32_t v) {
    s += char(v & 0xff);
    s += char((v >> 8) & 0xff);
}
inline void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xff);
}
inline void putf(std::string& s, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put32(s, v);
}

}  // namespace writers
