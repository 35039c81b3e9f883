#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Joystick button tables: 32 joysticks by 32 physical buttons, each entry an
// Input::JoystickButtons value.
struct InputSettings {
    struct Table {
        int32_t table[32];
    };

    InputSettings();
    bool operator==(const InputSettings& o) const;
    bool operator!=(const InputSettings& o) const { return !(*this == o); }
    // Hands joystick j its table when that joystick exists.
    void apply(int j) const;

    Table configOfJoysticks[32];
};

// The settings record kept in "$HOME/.zarvik/conf.dat".
struct GameSettings {
    struct Screen {
        uint16_t width = 640;
        uint16_t height = 480;
        bool fullscreen = false;
    };
    struct Mixer {
        uint8_t volumeOfSE = 64;
        uint8_t volumeOfMusic = 64;
    };

    static constexpr size_t FILE_SIZE = 4108;

    bool operator==(const GameSettings& o) const;
    bool operator!=(const GameSettings& o) const { return !(*this == o); }

    // The record as the file holds it (little-endian), and back. decode
    // accepts only a whole record whose first word is 0.
    void encode(unsigned char* out) const;
    bool decode(const unsigned char* in, size_t length);

    uint32_t ver = 0;
    Screen screen;
    uint8_t padding = 0;  // the file's byte 9: kept, never compared
    Mixer mixer;
    InputSettings input;
};

// Reads "$HOME/.zarvik/conf.dat". False (and the defaults) when the file is
// short or foreign; false with the record untouched when there is no file.
bool loadSettings(GameSettings* s);
// Rewrites the file when it is missing, invalid or different, making its
// folder when it is gone. "" when the file holds the record; otherwise
// "<file>: couldn't write the settings: <reason>" (the reason after
// "couldn't make the folder <folder>: " when that failed), and the old file
// is left as it was.
std::string saveSettings(const GameSettings* s);

extern GameSettings settings;
// Set by the scripts to ask for a new cycle of the game.
extern bool restarts;
