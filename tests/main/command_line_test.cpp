/*
 * Checks how the command line reads ports and arguments. A port must be plain decimal digits from
 * 1 to 65535; any other text, such as a minus sign, a leading space, a fraction, trailing letters
 * or a number too long for any integer, throws std::out_of_range whose message quotes the text and
 * names the range. CommandLine keeps each argument that is valid UTF-8 and turns each invalid one
 * into an empty string, so the count and the places of the others stay.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "main/command_line.hpp"

namespace {

TEST(CommandLine, Ports) {
    struct {
        const char* text;
        int port;  // -1: an error
    } cases[] = {
        {"1", 1},   {"80", 80},  {"65535", 65535}, {"0", -1},   {"65536", -1}, {"70000", -1},
        {"-1", -1}, {"", -1},    {"12a", -1},      {" 80", -1}, {"8.5", -1},   {"99999999999999999999", -1},
    };
    for (auto& c : cases) {
        if (c.port < 0) {
            try {
                parsePort(c.text);
                ADD_FAILURE() << c.text << " was accepted";
            } catch (const std::out_of_range& e) {
                EXPECT_NE(std::string(e.what()).find(std::string("\"") + c.text + "\""), std::string::npos);
                EXPECT_NE(std::string(e.what()).find("1..65535"), std::string::npos);
            }
        } else {
            EXPECT_EQ(parsePort(c.text), c.port) << c.text;
        }
    }
}

TEST(CommandLine, ArgumentsAreUtf8) {
    std::string name = "\xe5\xa4\xaa\xe9\x83\x8e";  // two CJK characters
    std::string bad = "ab\xff";
    std::string overlong = "\xc0\xaf";
    std::string surrogate = "\xed\xa0\x80";
    char* argv[] = {const_cast<char*>("zarvik"), &name[0], &bad[0], &overlong[0], &surrogate[0], nullptr};
    CommandLine line(5, argv);
    ASSERT_EQ(line.items.size(), 5u);
    EXPECT_EQ(line.items[0], "zarvik");
    EXPECT_EQ(line.items[1], name);
    EXPECT_EQ(line.items[2], "");
    EXPECT_EQ(line.items[3], "");
    EXPECT_EQ(line.items[4], "");
    EXPECT_TRUE(isUtf8("\xf0\x9f\x98\x80"));
    // Cut short by its last byte, the same sequence is no longer UTF-8.
    EXPECT_FALSE(isUtf8("\xf0\x9f\x98"));
}

}  // namespace
