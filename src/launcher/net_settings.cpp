// The network settings file: reading, writing and its defaults.
#include "launcher/net_settings.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "vx/file/path.hpp"

const std::array<const char*, ITEM_COUNT> ITEMS = {"Mr.X", "30000", "127.0.0.1"};

namespace {

bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Cuts `text` to at most MAX_VALUE_BYTES without splitting a character.
void cutToLimit(std::string& text) {
    if (text.size() <= MAX_VALUE_BYTES) return;
    size_t n = MAX_VALUE_BYTES;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    text.resize(n);
}

// One line without its LF; false when the stream had no character left.
// Leading white space is skipped and at most MAX_VALUE_BYTES + 1 bytes are
// kept: enough to find where a longer value is cut.
bool readLine(std::istream& in, std::string& line) {
    line.clear();
    bool any = false;
    for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
        any = true;
        if (c == '\n') break;
        if (line.empty() && isBlank(c)) continue;
        if (line.size() <= MAX_VALUE_BYTES) line.push_back(char(c));
    }
    return any;
}

}  // namespace

std::string trimValue(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && isBlank(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && isBlank(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

SaveData readNetSettings(std::istream& in) {
    SaveData data;
    std::string line;
    for (size_t i = 0; i < ITEM_COUNT; ++i) {
        if (!readLine(in, line)) {
            data.items[i] = ITEMS[i];
            continue;
        }
        cutToLimit(line);
        data.items[i] = trimValue(line);
    }
    return data;
}

SaveData loadNetSettings(const std::string& folder) {
    std::ifstream in(netSettingsPath(folder), std::ios::binary);
    return readNetSettings(in);
}

std::string formatNetSettings(const SaveData& data) {
    std::string text;
    for (const std::string& item : data.items) text += item + "\r\n";
    return text;
}

std::string netSettingsPath(const std::string& folder) { return folder + "/.zarvik/net.txt"; }

std::string saveNetSettings(const std::string& folder, const SaveData& data) {
    std::string path = netSettingsPath(folder);
    std::string dir = folder + "/.zarvik";
    std::string text = formatNetSettings(data);
    int error = 0;
    if (!VxPath_mkdir(dir.c_str()))
        error = errno;
    else if (!VxPath_write(path.c_str(), text.data(), text.size()))
        error = errno;
    if (error == 0) return "";
    return "couldn't save " + path + ": " + std::strerror(error);
}
