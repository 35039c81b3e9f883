// Fuzzes the settings record reader: an accepted record holds only values
// the game can use, and writing it out and reading it back gives it again.

#include <cstdint>
#include <cstring>

#include "fuzz_support.hpp"
#include "zarv/input.hpp"
#include "zarv/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using fuzz::require;
    GameSettings s;
    const bool whole = size == GameSettings::FILE_SIZE && std::memcmp(data, "\0\0\0\0", 4) == 0;
    require(s.decode(data, size) == whole, "only a whole record whose first word is 0 is accepted");
    if (!whole) {
        require(s == GameSettings() && s.padding == 0, "a refused record leaves the defaults");
        return 0;
    }
    for (const InputSettings::Table& t : s.input.configOfJoysticks)
        for (int32_t v : t.table) require(v >= 0 && v < Input::JB_TOTAL, "joystick buttons name a function");

    unsigned char out[GameSettings::FILE_SIZE];
    s.encode(out);
    require(std::memcmp(out, data, 8) == 0 && out[8] == (data[8] ? 1 : 0) && std::memcmp(out + 9, data + 9, 3) == 0,
            "screen and volumes written back as read");
    GameSettings back;
    require(back.decode(out, sizeof out) && back == s && back.padding == s.padding, "the record reads back");
    return 0;
}
