// Script text files: the check word, the scrambled form and the repair of a
// stored function reference. Pure functions over bytes; no file access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace scripttext {

// Every stored text byte is combined with this one by exclusive or.
constexpr unsigned char SCRAMBLE = 0xA5;

// The size of the check word that starts every file.
constexpr size_t CHECK_SIZE = 4;

// The check word of n bytes: visited from the last byte backwards, every
// s-th byte with s = (n >> 5) + 1, so a long text is only sampled.
uint32_t hash(const unsigned char* p, size_t n);

// The whole file for a text: the check word (little-endian), then the text
// scrambled.
std::string encode(const char* text, size_t n);
inline std::string encode(const std::string& text) { return encode(text.data(), text.size()); }

struct Decoded {
    // Fewer than four bytes: no text at all.
    bool present = false;
    // The check word matches the descrambled bytes (all of them, zero bytes
    // included).
    bool valid = false;
    // The descrambled bytes up to the first zero byte; empty unless valid.
    std::string text;
};
Decoded decode(const unsigned char* data, size_t size);
inline Decoded decode(const std::string& file) {
    return decode(reinterpret_cast<const unsigned char*>(file.data()), file.size());
}

// The text a stored function reference turns into "= nil": the first
// "= function: " and the run of ASCII letters and digits behind it. False
// (and the text untouched) when there is none.
bool repair(std::string& text);

}  // namespace scripttext
