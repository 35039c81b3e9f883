// Fuzzes the reader of net.txt: each item comes from its own line, trimmed,
// within MAX_VALUE_BYTES and never cut inside a UTF-8 character; an item no
// line reaches is the default; writing the settings out and reading them
// back gives them again.

#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz_support.hpp"
#include "launcher/net_settings.hpp"

namespace {

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Whether every character is a lead byte and as many continuation bytes as
// it announces.
bool isUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i++]);
        const size_t more = c < 0x80 ? 0 : c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xC0 && c < 0xE0 ? 1 : 4;
        if (more == 4) return false;
        for (size_t k = 0; k < more; ++k)
            if (i >= s.size() || !isContinuation(s[i++])) return false;
    }
    return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

SaveData read(const std::string& bytes) {
    std::istringstream in(bytes);
    return readNetSettings(in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using fuzz::require;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const SaveData got = read(bytes);

    size_t at = 0;  // start of the line of item i
    for (size_t i = 0; i < ITEM_COUNT; ++i) {
        const std::string& item = got.items[i];
        fuzz::touch(item.data(), item.size());
        if (at >= bytes.size()) {
            require(item == ITEMS[i], "an item no line reaches is the default");
            continue;
        }
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos) end = bytes.size();
        const std::string line = trimValue(bytes.substr(at, end - at));
        at = end + 1;
        require(item.size() <= MAX_VALUE_BYTES, "an item fits MAX_VALUE_BYTES");
        require(item.empty() || (!isBlank(item.front()) && !isBlank(item.back())), "an item is trimmed");
        require(line.compare(0, item.size(), item) == 0, "an item is the start of its line");
        if (line.size() <= MAX_VALUE_BYTES) require(item == line, "a line that fits is the whole item");
        require(item.size() == line.size() || !isContinuation(line[item.size()]) || !isUtf8(line),
                "a long line of UTF-8 is not cut inside a character");
        require(item.size() == line.size() || item.size() + 3 >= MAX_VALUE_BYTES || line.size() <= MAX_VALUE_BYTES ||
                    isBlank(line[item.size()]) || !isUtf8(line),
                "a long line of UTF-8 keeps all but its last bytes");
    }

    require(read(formatNetSettings(got)).items == got.items, "the saved settings read back");
    return 0;
}
