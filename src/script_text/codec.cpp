/*
 * Stores script text in a checked, scrambled form. encode prefixes a sampled hash as a
 * little-endian word and scrambles each byte, and decode reverses this and checks the word. repair
 * replaces one stored function reference with nil.
 */
#include "script_text/codec.hpp"

#include <cstring>

namespace scripttext {

namespace {

const char MARKER[] = "= function: ";
const size_t MARKER_SIZE = sizeof MARKER - 1;

bool isAddressChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

uint32_t hash(const unsigned char* p, size_t n) {
    uint32_t h = uint32_t(n);
    const size_t s = (n >> 5) + 1;
    // For n = 40, s = 2, and m runs 40, 38, ..., 2, so bytes 39, 37, ..., 1 are mixed in. For n =
    // 0, the loop never runs and the word is 0.
    for (size_t m = n; m >= s; m -= s) h ^= (h << 5) + (h >> 2) + p[m - 1];
    return h;
}

std::string encode(const char* text, size_t n) {
    std::string out(CHECK_SIZE + n, '\0');
    const uint32_t h = hash(reinterpret_cast<const unsigned char*>(text), n);
    for (size_t i = 0; i < CHECK_SIZE; ++i) out[i] = char(h >> (8 * i));
    for (size_t i = 0; i < n; ++i) out[CHECK_SIZE + i] = char(text[i] ^ SCRAMBLE);
    return out;
}

Decoded decode(const unsigned char* data, size_t size) {
    Decoded d;
    // Fewer than CHECK_SIZE bytes: present and valid both stay false.
    if (size < CHECK_SIZE) return d;
    d.present = true;
    std::string plain(size - CHECK_SIZE, '\0');
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = char(data[CHECK_SIZE + i] ^ SCRAMBLE);
    const uint32_t stored = uint32_t(data[0]) | (uint32_t(data[1]) << 8) | (uint32_t(data[2]) << 16) |
                            (uint32_t(data[3]) << 24);
    d.valid = stored == hash(reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
    // c_str makes the text stop at the first zero byte.
    if (d.valid) d.text.assign(plain.c_str());
    return d;
}

bool repair(std::string& text) {
    const size_t at = text.find(MARKER, 0, MARKER_SIZE);
    if (at == std::string::npos) return false;
    size_t rest = at + MARKER_SIZE;
    while (rest < text.size() && isAddressChar(text[rest])) ++rest;
    // Only the first marker is replaced, so "x = function: 0a1b, y" becomes "x = nil, y".
    text = text.substr(0, at) + "= nil" + text.substr(rest);
    return true;
}

}  // namespace scripttext
