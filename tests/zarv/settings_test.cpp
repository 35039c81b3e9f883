/*
 * Checks how GameSettings is encoded to bytes, read back by loadSettings and written by
 * saveSettings, using a temporary game folder. Each test points the executable folder at a TempDir
 * and makes ".zarvik" inside it, so the settings live in ".zarvik/conf.dat". loadSettings reports
 * whether the file was accepted. saveSettings returns an empty string on success, or otherwise a
 * message that names the file and the reason. Support helpers make file-system calls fail, stop
 * files from growing, or log calls, to cover the failure paths.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>

#include <cstdint>
#include <string>
#include <vector>

#include "support/fs_refusals.hpp"
#include "support/process.hpp"
#include "support/tempdir.hpp"
#include "vx/file/path.hpp"
#include "zarv/input.hpp"
#include "zarv/settings.hpp"

namespace {

using testsupport::TempDir;

// A record as the file holds it.
std::string recordBytes(const GameSettings& s) {
    // The buffer is exactly FILE_SIZE bytes, and encode fills it in place.
    std::string bytes(GameSettings::FILE_SIZE, '\0');
    s.encode(reinterpret_cast<unsigned char*>(&bytes[0]));
    return bytes;
}

void put32(std::string& bytes, size_t at, uint32_t v) {
    // Writes v least significant byte first: put32(b, 0, 1) makes bytes 0 to 3 read 01 00 00 00.
    for (int i = 0; i < 4; ++i) bytes[at + i] = char(v >> (8 * i));
}

class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        // Redirects the folder that settings paths resolve against. The mkdir result is ignored,
        // since the folder only has to exist, as if an earlier run had made it.
        VxPath_setExeDirForTesting(dir.path());
        ::mkdir(dir.file(".zarvik").c_str(), 0777);
    }
    std::string conf() const { return dir.file(".zarvik/conf.dat"); }
    TempDir dir;
};

// Differs from the defaults in every screen and mixer field and in one joystick entry, joystick 3
// button 7.
GameSettings changed() {
    GameSettings s;
    s.screen.width = 1024;
    s.screen.height = 768;
    s.screen.fullscreen = true;
    s.mixer.volumeOfSE = 200;
    s.mixer.volumeOfMusic = 10;
    s.input.configOfJoysticks[3].table[7] = Input::JB_SNIPE;
    return s;
}

TEST_F(Settings, Defaults) {
    GameSettings s;
    EXPECT_EQ(s.ver, 0u);
    EXPECT_EQ(s.screen.width, 640);
    EXPECT_EQ(s.screen.height, 480);
    EXPECT_FALSE(s.screen.fullscreen);
    EXPECT_EQ(s.mixer.volumeOfSE, 64);
    EXPECT_EQ(s.mixer.volumeOfMusic, 64);
    EXPECT_EQ(s.input.configOfJoysticks[0].table[0], Input::JB_ATTACK);
    EXPECT_EQ(s.input.configOfJoysticks[31].table[19], Input::JB_RIGHT);
    EXPECT_EQ(s.input.configOfJoysticks[5].table[31], 1);
}

TEST_F(Settings, FileLayoutIsLittleEndian) {
    std::string b = recordBytes(changed());
    // 4108 = a 12-byte header + 32 joysticks × 128 bytes, with each joystick holding 32 four-byte
    // entries.
    ASSERT_EQ(b.size(), 4108u);
    EXPECT_EQ(b.substr(0, 12), std::string("\0\0\0\0\x00\x04\x00\x03\x01\x00\xc8\x0a", 12));
    // Joystick 3, button 7 at 12 + 128*3 + 4*7.
    EXPECT_EQ(b.substr(12 + 128 * 3 + 28, 4), std::string("\x05\0\0\0", 4));
    // Joystick 0, button 9: an entry that changed() leaves at its default.
    EXPECT_EQ(b.substr(12 + 4 * 9, 4), std::string("\x09\0\0\0", 4));
}

TEST_F(Settings, LoadTable) {
    const GameSettings stored = changed();
    std::string valid = recordBytes(stored);
    std::string ver1 = valid;
    put32(ver1, 0, 1);
    std::string padded = valid;
    padded[9] = '\x7f';
    std::string fullscreen2 = recordBytes(GameSettings());
    // A full-screen byte other than 0 or 1 is still accepted, and reads as true.
    fullscreen2[8] = '\x02';
    std::string badJoystick = valid;
    put32(badJoystick, 12 + 4 * 2, 10);             // joystick 0, button 2
    put32(badJoystick, 12 + 128 * 31 + 4 * 13, uint32_t(-1));  // joystick 31, button 13
    put32(badJoystick, 12 + 128 * 1 + 4 * 4, 0x80000000u);

    // The entries made invalid are all ones that changed() never alters, so reverting them to
    // defaults gives back exactly stored.
    GameSettings withDefaultsBack = stored;  // what badJoystick loads as

    struct Case {
        const char* name;
        bool present;
        std::string bytes;
        bool accepted;
        GameSettings expected;
    } cases[] = {
        {"missing", false, "", false, GameSettings()},
        {"4107 bytes", true, valid.substr(0, 4107), false, GameSettings()},
        {"empty", true, "", false, GameSettings()},
        {"valid", true, valid, true, stored},
        {"5000 bytes", true, valid + std::string(5000 - 4108, '\x55'), true, stored},
        {"first word 1", true, ver1, false, GameSettings()},
        {"padding differs", true, padded, true, stored},
        {"full screen 2", true, fullscreen2, true, [] {
             GameSettings s;
             s.screen.fullscreen = true;
             return s;
         }()},
        {"bad joystick values", true, badJoystick, true, withDefaultsBack},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.present)
            testsupport::writeFile(conf(), c.bytes);
        else
            std::remove(conf().c_str());
        // Every run starts from a non-default record. A present but rejected file is expected to
        // leave the defaults; a missing file leaves the record untouched.
        GameSettings s = changed();
        s.mixer.volumeOfSE = 1;  // differs from every file
        EXPECT_EQ(loadSettings(&s), c.accepted);
        if (!c.present) {
            EXPECT_EQ(s.mixer.volumeOfSE, 1) << "a missing file leaves the record as it was";
            continue;
        }
        EXPECT_TRUE(s == c.expected);
        // The stored version word must always come back as 0.
        EXPECT_EQ(s.ver, 0u);
    }
}

TEST_F(Settings, BadJoystickValuesReadAsDefaults) {
    std::string b = recordBytes(GameSettings());
    put32(b, 12 + 4 * 2, 10);
    put32(b, 12 + 128 * 31 + 4 * 13, uint32_t(-1));
    put32(b, 12 + 4 * 5, Input::JB_UP);
    testsupport::writeFile(conf(), b);
    GameSettings s;
    ASSERT_TRUE(loadSettings(&s));
    EXPECT_EQ(s.input.configOfJoysticks[0].table[2], 2);
    // Invalid values revert per entry: joystick 31 button 13 reads 3, while a valid JB_UP nearby
    // in joystick 0 survives.
    EXPECT_EQ(s.input.configOfJoysticks[31].table[13], 3);
    EXPECT_EQ(s.input.configOfJoysticks[0].table[5], Input::JB_UP);
}

TEST_F(Settings, PaddingIsKeptButNotCompared) {
    GameSettings a, b;
    // Padding is ignored by ==, yet a loaded byte 9 is kept and encoded again unchanged.
    b.padding = 9;
    EXPECT_TRUE(a == b);
    std::string bytes = recordBytes(GameSettings());
    bytes[9] = '\x33';
    testsupport::writeFile(conf(), bytes);
    GameSettings s;
    ASSERT_TRUE(loadSettings(&s));
    EXPECT_EQ(s.padding, 0x33);
    EXPECT_EQ(recordBytes(s), bytes);
}

TEST_F(Settings, Equality) {
    GameSettings a;
    EXPECT_TRUE(a == GameSettings());
    GameSettings b;
    // Only the very last entry of the last joystick differs, so equality must compare all the way
    // to the end of the table.
    b.input.configOfJoysticks[31].table[31] = 0;
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a.input == b.input);
    GameSettings c;
    c.screen.fullscreen = true;
    EXPECT_FALSE(a == c);
}

// The file is rewritten only when its first 4108 bytes do not already hold the record being saved.
// A longer file that matches keeps its extra tail.
TEST_F(Settings, SaveWritesOnlyWhenNeeded) {
    struct Case {
        const char* name;
        bool present;
        std::string before;
        GameSettings toSave;
        bool rewritten;
    } cases[] = {
        {"missing", false, "", GameSettings(), true},
        {"unchanged", true, recordBytes(changed()), changed(), false},
        {"padding differs", true,
         [] {
             std::string b = recordBytes(changed());
             b[9] = 1;
             return b;
         }(),
         changed(), false},
        {"5000 bytes unchanged", true, recordBytes(changed()) + std::string(892, 'x'), changed(), false},
        {"5000 bytes changed", true, recordBytes(changed()) + std::string(892, 'x'), GameSettings(), true},
        {"changed", true, recordBytes(GameSettings()), changed(), true},
        {"first word 1", true,
         [] {
             std::string b = recordBytes(GameSettings());
             b[0] = 1;
             return b;
         }(),
         GameSettings(), true},
        {"4107 bytes", true, recordBytes(GameSettings()).substr(1), GameSettings(), true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.present)
            testsupport::writeFile(conf(), c.before);
        else
            std::remove(conf().c_str());
        EXPECT_EQ(saveSettings(&c.toSave), "");
        std::string after = testsupport::readFile(conf());
        if (c.rewritten) {
            // A rewrite replaces the whole file, so any tail beyond the record is gone.
            EXPECT_EQ(after.size(), 4108u);
            EXPECT_EQ(after, recordBytes(c.toSave));
        } else {
            EXPECT_EQ(after, c.before);
        }
    }
}

TEST_F(Settings, AFailedWriteKeepsTheOldFileAndSaysWhy) {
    const std::string old = recordBytes(GameSettings());
    struct Case {
        const char* what;
        std::string reason;
    } cases[] = {
        {"a full disk", "File too large"},
        {"a folder", "Is a directory"},
        {"no permission", "Permission denied"},
    };
    for (const Case& c : cases) {
        // Clears whatever the previous case left at the path, whether a file or a folder.
        std::filesystem::remove_all(conf());
        const std::string what = c.what;
        if (what == "a folder") {
            std::filesystem::create_directory(conf());
        } else {
            testsupport::writeFile(conf(), old);
            if (what == "no permission") ::chmod(conf().c_str(), 0444);  // refused even for root
        }
        const GameSettings s = changed();
        std::string message;
        if (what == "a full disk") {
            // File growth is blocked only while this object lives, that is, for this one save.
            testsupport::NoFileGrowth full;
            message = saveSettings(&s);
        } else {
            message = saveSettings(&s);
        }
        EXPECT_EQ(message, ".zarvik/conf.dat: couldn't write the settings: " + c.reason) << c.what;
        // In the folder case the path has no file contents to compare.
        if (what != "a folder") {
            EXPECT_EQ(testsupport::readFile(conf()), old) << c.what;
        }
        std::set<std::string> names;
        // Whatever the failure, only conf.dat may remain in the folder.
        for (const auto& e : std::filesystem::directory_iterator(dir.file(".zarvik"))) names.insert(e.path().filename());
        EXPECT_EQ(names, std::set<std::string>{"conf.dat"}) << c.what << ": no temporary file is left";
    }
}

TEST_F(Settings, AFolderThatCannotBeMadeIsTheReason) {
    // A read-only game folder: ".zarvik" cannot be made, at start or now.
    std::filesystem::remove_all(dir.file(".zarvik"));
    // Every mkdir fails with EROFS. The message nests the folder's reason inside the settings
    // message.
    testsupport::FsRefusal readOnly(testsupport::FsCall::MKDIR, EROFS);
    const GameSettings s = changed();
    EXPECT_EQ(saveSettings(&s),
              ".zarvik/conf.dat: couldn't write the settings: couldn't make the folder .zarvik: Read-only file system");
}

TEST_F(Settings, ASaveSyncsTheGameFolderThatHoldsTheFolder) {
    // ".zarvik" was made by an earlier run (SetUp), which may have been
    // killed, or failed to sync, before its name reached the disk.
    const std::string game = std::filesystem::canonical(dir.path());
    testsupport::FsCallLog log;
    const GameSettings s = changed();
    ASSERT_EQ(saveSettings(&s), "");
    std::vector<std::string> folders;
    for (const std::string& call : log.calls())
        if (call.rfind("fsync ", 0) == 0 && call.find(".tmp-") == std::string::npos) folders.push_back(call);
    EXPECT_EQ(folders, (std::vector<std::string>{"fsync " + game, "fsync " + game + "/.zarvik"}));
}

TEST_F(Settings, AFolderRemovedDuringTheGameIsMadeAgain) {
    std::filesystem::remove_all(dir.file(".zarvik"));
    const GameSettings s = changed();
    // A missing ".zarvik" is made again, and the full record is written into it.
    EXPECT_EQ(saveSettings(&s), "");
    EXPECT_EQ(testsupport::readFile(conf()), recordBytes(s));
}

}  // namespace
