/*
 * Holds the game's settings record and moves it to and from a fixed 4108-byte little-endian file.
 * encode and decode map the record to bytes field by field, and decode refuses any buffer that is
 * not whole or whose first word is not 0. loadSettings reads the file through decode, and
 * saveSettings rewrites it only when the stored record differs. InputSettings keeps a button table
 * per joystick and hands one to a connected joystick through apply.
 */
#include "zarv/settings.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "vx/file/path.hpp"
#include "zarv/input.hpp"

GameSettings settings;
bool restarts = false;

namespace {

const char* const CONF_DIR = "$HOME/.zarvik";
const char* const CONF_PATH = "$HOME/.zarvik/conf.dat";

// Little-endian: byte 0 is the low byte, so the bytes 0x34 0x12 read as 0x1234.
uint16_t get16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t get32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void put16(unsigned char* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

// Default table: button b gets function b % JB_TOTAL, so buttons past the last function wrap round
// to the first ones.
InputSettings::InputSettings() {
    for (Table& t : configOfJoysticks)
        for (int b = 0; b < 32; ++b) t.table[b] = b % Input::JB_TOTAL;
}

// Comparing the tables bytewise works because they hold only int32_t arrays, with no padding
// between entries.
bool InputSettings::operator==(const InputSettings& o) const {
    return std::memcmp(configOfJoysticks, o.configOfJoysticks, sizeof configOfJoysticks) == 0;
}

// j is checked against the table array first and then against the joysticks connected now. An
// entry outside 0..JB_TOTAL-1 gets the constructor's default, so every button still gets a
// function.
void InputSettings::apply(int j) const {
    if (j < 0 || j >= 32) return;
    InputList list;
    if (j >= list.countJoysticks()) return;
    Input::JoystickButtons a[32];
    for (int b = 0; b < 32; ++b) {
        int v = configOfJoysticks[j].table[b];
        a[b] = Input::JoystickButtons(v >= 0 && v < Input::JB_TOTAL ? v : b % Input::JB_TOTAL);
    }
    if (auto joystick = list.getJoystickOf(j)) joystick->assignButtons(a, 32);
}

// padding is left out, so records that differ only in byte 9 compare equal, and saveSettings does
// not rewrite the file for that.
bool GameSettings::operator==(const GameSettings& o) const {
    return ver == o.ver && screen.width == o.screen.width && screen.height == o.screen.height &&
           screen.fullscreen == o.screen.fullscreen && mixer.volumeOfSE == o.mixer.volumeOfSE &&
           mixer.volumeOfMusic == o.mixer.volumeOfMusic && input == o.input;
}

// Layout: bytes 0-3 ver, 4-5 width, 6-7 height, 8 fullscreen, 9 padding, 10-11 volumes, then 32
// tables of 32 four-byte entries from byte 12. Joystick 1's button 2 sits at 12 + 128 + 8 = 148,
// and the last entry ends at 4108 (FILE_SIZE), so out must hold that many bytes.
void GameSettings::encode(unsigned char* out) const {
    put32(out, ver);
    put16(out + 4, screen.width);
    put16(out + 6, screen.height);
    out[8] = screen.fullscreen ? 1 : 0;
    out[9] = padding;
    out[10] = mixer.volumeOfSE;
    out[11] = mixer.volumeOfMusic;
    for (int j = 0; j < 32; ++j)
        for (int b = 0; b < 32; ++b)
            put32(out + 12 + 128 * j + 4 * b, uint32_t(input.configOfJoysticks[j].table[b]));
}

bool GameSettings::decode(const unsigned char* in, size_t length) {
    // A rejected buffer resets the whole record to defaults, so it is never left half-read.
    if (length != FILE_SIZE || get32(in) != 0) {
        *this = GameSettings();
        return false;
    }
    ver = 0;
    screen.width = get16(in + 4);
    screen.height = get16(in + 6);
    screen.fullscreen = in[8] != 0;
    padding = in[9];
    mixer.volumeOfSE = in[10];
    mixer.volumeOfMusic = in[11];
    for (int j = 0; j < 32; ++j) {
        for (int b = 0; b < 32; ++b) {
            int32_t v = int32_t(get32(in + 12 + 128 * j + 4 * b));
            // A value no joystick function has falls back to the default.
            if (v < 0 || v >= Input::JB_TOTAL) v = b % Input::JB_TOTAL;
            input.configOfJoysticks[j].table[b] = v;
        }
    }
    return true;
}

bool loadSettings(GameSettings* s) {
    // With no file, *s stays unchanged. A shorter file gives fewer bytes in n, which decode
    // rejects and turns into defaults.
    std::FILE* f = std::fopen(VxPath_realPath(CONF_PATH).c_str(), "rb");
    if (!f) return false;
    unsigned char buffer[GameSettings::FILE_SIZE];
    size_t n = std::fread(buffer, 1, sizeof buffer, f);
    std::fclose(f);
    return s->decode(buffer, n);
}

std::string saveSettings(const GameSettings* s) {
    GameSettings stored;
    // An unreadable or different stored record falls through to the write. An equal one returns at
    // once without writing.
    if (loadSettings(&stored) && stored == *s) return "";
    unsigned char buffer[GameSettings::FILE_SIZE];
    s->encode(buffer);
    const std::string failed = VxPath_realPath(CONF_PATH) + ": couldn't write the settings: ";
    // The folder made at start may be gone, or could not be made then.
    if (!VxPath_mkdir(CONF_DIR)) {
        // errno is saved before the message is built, because the string work and VxPath_realPath
        // may change it.
        const int error = errno;
        return failed + "couldn't make the folder " + VxPath_realPath(CONF_DIR) + ": " + std::strerror(error);
    }
    if (VxPath_write(CONF_PATH, buffer, sizeof buffer)) return "";
    return failed + std::strerror(errno);
}
