// The script text file format: check word, scramble, decoding and repair.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script_text/codec.hpp"

namespace {

std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s += char(c);
    return s;
}

// Writes each byte as two upper-case hex digits with single spaces between them, so bytes 0x0A and
// 0xFF give "0A FF" and a failing comparison shows readable bytes.
std::string hex(const std::string& s) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (!out.empty()) out += ' ';
        // The high nibble comes first, then the low one: for 0xAB, c >> 4 is 10 and gives 'A', and
        // c & 15 is 11 and gives 'B'.
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Passes the bytes as unsigned char, so bytes above 127 are hashed the same whether plain char is
// signed or not.
uint32_t hashOf(const std::string& s) {
    return scripttext::hash(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

TEST(ScriptText, KnownFiles) {
    // The check word is the first four bytes and the scrambled text follows. Whole files are
    // pinned here, so any change to the hash or the scramble shows.
    EXPECT_EQ(hex(scripttext::encode("")), "00 00 00 00");
    EXPECT_EQ(hex(scripttext::encode("a")), "80 00 00 00 C4");
    EXPECT_EQ(hex(scripttext::encode("x = 1")), "96 2E 58 0E DD 85 98 85 94");
    EXPECT_EQ(hashOf("x = nil\ny = 1"), 0x967D7E5Cu);
}

TEST(ScriptText, RoundTrips) {
    std::string everyByte;
    // Zero is left out because a zero byte ends the decoded text, so this text round-trips only
    // without it.
    for (int c = 1; c < 256; ++c) everyByte += char(c);
    std::string long100k;
    for (int i = 0; i < 100000; ++i) long100k += char('a' + i % 26);
    // The 40-byte text has the length that LongTextsAreSampled shows being sampled. The
    // 100000-byte text exercises a long file.
    const std::vector<std::string> texts = {"", everyByte, std::string(40, 'q'), long100k, "x = nil\ny = 1"};
    for (const std::string& text : texts) {
        const std::string file = scripttext::encode(text);
        // encode adds exactly the four-byte check word whatever the length, including for the
        // empty text.
        ASSERT_EQ(file.size(), text.size() + 4);
        const scripttext::Decoded d = scripttext::decode(file);
        EXPECT_TRUE(d.present);
        // The text's size is streamed so a failure names which text broke.
        EXPECT_TRUE(d.valid) << text.size();
        EXPECT_EQ(d.text, text);
    }
}

TEST(ScriptText, DamagedFiles) {
    const std::string file = scripttext::encode("x = 1");
    // From the cases: fewer than four bytes means not present; a check word that does not match
    // means not valid; and text is "" in every invalid case.
    struct Case {
        const char* what;
        std::string bytes;
        bool present, valid;
        std::string text;
    } cases[] = {
        {"no bytes", "", false, false, ""},
        {"3 bytes", file.substr(0, 3), false, false, ""},
        {"check word alone", file.substr(0, 4), true, false, ""},
        {"cut inside the text", file.substr(0, 7), true, false, ""},
        {"check word altered", bytes({0x97}) + file.substr(1), true, false, ""},
        {"text altered", file.substr(0, 8) + char(file[8] ^ 1), true, false, ""},
        // The empty text's check word is 0: four zero bytes read as "".
        {"empty text", bytes({0, 0, 0, 0}), true, true, ""},
    };
    for (const Case& c : cases) {
        const scripttext::Decoded d = scripttext::decode(c.bytes);
        EXPECT_EQ(d.present, c.present) << c.what;
        EXPECT_EQ(d.valid, c.valid) << c.what;
        EXPECT_EQ(d.text, c.text) << c.what;
    }
}

TEST(ScriptText, LongTextsAreSampled) {
    // 40 bytes: stride 2, so bytes 39, 37, ..., 1 are hashed, the even ones
    // are not.
    std::string text;
    for (int i = 0; i < 40; ++i) text += char('A' + i % 26);
    std::string file = scripttext::encode(text);
    // Index 4 + 10 skips the check word. Flipping one bit of the file flips the same bit of
    // decoded byte 10, turning 'K' into 'k' without touching any hashed byte.
    file[4 + 10] = char(file[4 + 10] ^ ('K' ^ 'k'));
    scripttext::Decoded d = scripttext::decode(file);
    EXPECT_TRUE(d.valid);
    EXPECT_EQ(d.text[10], 'k');
    // Byte 11 is odd and so is among the hashed ones; one flipped bit makes the file invalid.
    file[4 + 11] = char(file[4 + 11] ^ 1);
    EXPECT_FALSE(scripttext::decode(file).valid);
}

TEST(ScriptText, ZeroBytesAreCheckedButEndTheText) {
    const std::string plain = std::string("ab") + '\0' + "cd";
    const scripttext::Decoded d = scripttext::decode(scripttext::encode(plain));
    EXPECT_TRUE(d.valid);
    // decode still reports valid, so the check covered all five bytes, yet the text stops at the
    // zero.
    EXPECT_EQ(d.text, "ab");
}

// Per the cases, only the first "function: " and the address after it, up to a comma or line end,
// become nil. A later one is kept, one without the space is not matched, and the result says
// whether anything changed.
TEST(ScriptText, RepairReplacesTheFirstReference) {
    struct Case {
        std::string text, repaired;
        bool changed;
    } cases[] = {
        {"x = function: 0042F0A8\ny = 1", "x = nil\ny = 1", true},
        {"t = {f = function: 0042F0A8, 2}", "t = {f = nil, 2}", true},
        {"a = function: ", "a = nil", true},
        {"a = function: 0x55d1c0\nb = function: 1234", "a = nil\nb = function: 1234", true},
        {"a = function:0042", "a = function:0042", false},
        {"x = 1", "x = 1", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        // repair edits its argument in place, hence the copy.
        EXPECT_EQ(scripttext::repair(text), c.changed) << c.text;
        EXPECT_EQ(text, c.repaired);
    }
}

}  // namespace
