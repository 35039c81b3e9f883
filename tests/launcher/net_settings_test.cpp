// Reading and writing the network settings file.
#include "launcher/net_settings.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <sstream>

#include "support/tempdir.hpp"

namespace {

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// Parses settings from in-memory bytes, with no file involved.
SaveData read(const std::string& bytes) {
    std::istringstream in(bytes);
    return readNetSettings(in);
}

SaveData make(const std::string& handle, const std::string& port, const std::string& host) {
    SaveData d;
    d.items = {handle, port, host};
    return d;
}

// Counts the folder's entries, to show that a save leaves only net.txt behind.
int entriesIn(const std::string& folder) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        (void)e;
        ++n;
    }
    return n;
}

// Lines are handle, port and host, in that order. A missing line keeps its default, while a blank
// one becomes empty. Long lines are cut to 255 bytes at a character boundary: 254 a's plus "あ" (3
// bytes) is 257 bytes, and 255 would split the character, so 254 remain. The cut-off tail is not
// read as the next line.
TEST(NetSettingsRead, LinesTrimsAndDefaults) {
    const std::string a255(255, 'a');
    struct Case {
        const char* what;
        std::string bytes;
        std::array<std::string, ITEM_COUNT> items;
    } cases[] = {
        {"empty file", "", {"Mr.X", "30000", "127.0.0.1"}},
        {"one line", "A\r\n", {"A", "30000", "127.0.0.1"}},
        {"LF only", "A\nB\n", {"A", "B", "127.0.0.1"}},
        {"blanks trimmed, blank line is empty", "  A \r\n 8080\t\r\n   \r\n", {"A", "8080", ""}},
        {"empty line is empty", "A\r\n\r\n", {"A", "", "127.0.0.1"}},
        {"no final line end", "A\r\nB\r\nC", {"A", "B", "C"}},
        {"long line cut, rest skipped", std::string(300, 'a') + "\nB\nC\n", {a255, "B", "C"}},
        {"255 bytes and CR LF", a255 + "\r\nB\r\nC\r\n", {a255, "B", "C"}},
        {"cut at a character boundary", std::string(254, 'a') + "あ\r\nB\r\n", {std::string(254, 'a'), "B", "127.0.0.1"}},
        {"leading blanks do not count", std::string(400, ' ') + a255 + "\r\n", {a255, "30000", "127.0.0.1"}},
        {"extra lines ignored", "A\nB\nC\nD\n", {"A", "B", "C"}},
        {"VT and FF are blanks", "\v\fA\f\v\r\n", {"A", "30000", "127.0.0.1"}},
    };
    for (const Case& c : cases) EXPECT_EQ(read(c.bytes).items, c.items) << c.what;
}

TEST(NetSettingsFile, MissingFileGivesDefaults) {
    TempDir dir;
    SaveData d = loadNetSettings(dir.path());
    EXPECT_EQ(d.items, make("Mr.X", "30000", "127.0.0.1").items);
}

TEST(NetSettingsFile, WritesExactBytesAndMakesItsFolder) {
    TempDir dir;
    EXPECT_EQ(saveNetSettings(dir.path(), make("太郎", "30001", "")), "");
    EXPECT_EQ(readFile(dir.file(".zarvik/net.txt")), "太郎\r\n30001\r\n\r\n");
    EXPECT_EQ(loadNetSettings(dir.path()).items, make("太郎", "30001", "").items);

    // A second save replaces the file and leaves nothing else beside it.
    EXPECT_EQ(saveNetSettings(dir.path(), make("a\" b", "1", "example.org")), "");
    EXPECT_EQ(readFile(dir.file(".zarvik/net.txt")), "a\" b\r\n1\r\nexample.org\r\n");
    // One entry means the second save replaced net.txt and left no other file beside it.
    EXPECT_EQ(entriesIn(dir.file(".zarvik")), 1);
}

TEST(NetSettingsFile, FileWhereTheFolderShouldBeIsReported) {
    TempDir dir;
    writeFile(dir.file(".zarvik"), "x");
    EXPECT_EQ(saveNetSettings(dir.path(), make("A", "1", "h")),
              "couldn't save " + dir.path() + "/.zarvik/net.txt: Not a directory");
    // The blocking file must be left exactly as it was.
    EXPECT_EQ(readFile(dir.file(".zarvik")), "x");
}

TEST(NetSettingsFile, FailedWriteKeepsTheOldFile) {
    TempDir dir;
    ASSERT_EQ(saveNetSettings(dir.path(), make("A", "1", "h")), "");
    std::string old = readFile(dir.file(".zarvik/net.txt"));
    // A file size limit below the text makes the write fail, even for root.
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored so the oversized write fails with EFBIG instead of killing the test
    // process.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Four bytes is smaller than the text, so the write cannot complete.
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error = saveNetSettings(dir.path(), make("a long handle name", "30000", "127.0.0.1"));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(error, "couldn't save " + dir.path() + "/.zarvik/net.txt: File too large");
    EXPECT_EQ(readFile(dir.file(".zarvik/net.txt")), old);
    // The failed save leaves the old contents and no stray file.
    EXPECT_EQ(entriesIn(dir.file(".zarvik")), 1);
}

}  // namespace
