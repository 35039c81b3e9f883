#pragma once

// The network settings of online play and their file ".zarvik/net.txt".

#include <array>
#include <cstddef>
#include <istream>
#include <string>

enum SaveItem { ITEM_HANDLE_NAME, ITEM_PORT, ITEM_HOST, ITEM_COUNT };

// Handle name, port and host, each trimmed of white space at both ends.
struct SaveData {
    std::array<std::string, ITEM_COUNT> items;
};

// The value of an item that net.txt does not reach: "Mr.X", "30000", "127.0.0.1".
extern const std::array<const char*, ITEM_COUNT> ITEMS;

// A value is at most this many bytes of UTF-8.
constexpr size_t MAX_VALUE_BYTES = 255;

// White space is ASCII space, tab, CR, LF, VT and FF.
std::string trimValue(const std::string& text);

// Reads three lines (LF or CR LF ends one). An item that no character
// reaches takes its default; a line longer than MAX_VALUE_BYTES keeps its
// first bytes up to a UTF-8 character boundary and the rest is skipped.
SaveData readNetSettings(std::istream& in);

// The settings in net.txt of `folder`; defaults when there is none.
SaveData loadNetSettings(const std::string& folder);

// "<handle>\r\n<port>\r\n<host>\r\n".
std::string formatNetSettings(const SaveData& data);

// "<folder>/.zarvik/net.txt".
std::string netSettingsPath(const std::string& folder);

// Makes "<folder>/.zarvik" when missing and replaces net.txt there as a
// whole. Empty on success, else "couldn't save <path>: <reason>"; a failed
// save leaves the old file as it was.
std::string saveNetSettings(const std::string& folder, const SaveData& data);
