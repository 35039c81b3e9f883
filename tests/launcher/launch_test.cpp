// The launcher's checks, the program it picks and what its buttons do.
#include "launcher/launch.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "support/process.hpp"
#include "support/tempdir.hpp"

namespace {

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
using Fields = std::array<std::string, ITEM_COUNT>;

const std::string PORT_MESSAGE = "ポート番号: a whole number in 1..65535 is needed";

SaveData trimmed(const Fields& fields) {
    SaveData d;
    for (size_t i = 0; i < ITEM_COUNT; ++i) d.items[i] = trimValue(fields[i]);
    return d;
}

// Records what the dialog would show.
struct Shown : LauncherView {
    std::vector<std::string> messages, alerts;
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void alert(const std::string& text) override { alerts.push_back(text); }
};

// The lines a started fake wrote, waiting for them a bounded time.
std::vector<std::string> linesOf(const std::string& path) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fileExists(path) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> lines;
    std::istringstream in(fileExists(path) ? readFile(path) : "");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Each case names the first fault in tab order: handle, then port, then host. Within one field,
// length is checked before line breaks, so the port of 300 line ends and 301 digits is reported as
// too long. With `starting` false the port rule is skipped, but the length and line-break rules
// still apply.
TEST(LauncherChecks, FirstFaultInTabOrder) {
    // 256 bytes is one over the 255-byte limit; the 255-byte handle case is the largest that
    // passes.
    const std::string long256(256, 'a');
    struct Case {
        const char* what;
        Fields fields;
        bool starting;
        std::string message;
    } cases[] = {
        {"defaults", {"Mr.X", "30000", "127.0.0.1"}, true, ""},
        {"port 0", {"A", "0", "h"}, true, PORT_MESSAGE},
        {"port 65536", {"A", "65536", "h"}, true, PORT_MESSAGE},
        {"port letters", {"A", "abc", "h"}, true, PORT_MESSAGE},
        {"port empty", {"A", "", "h"}, true, PORT_MESSAGE},
        {"port with a sign", {"A", "+80", "h"}, true, PORT_MESSAGE},
        {"port of six digits", {"A", "030000", "h"}, true, PORT_MESSAGE},
        {"port in blanks", {"A", " 80 ", "h"}, true, ""},
        {"port 65535", {"A", "65535", ""}, true, ""},
        {"bad port kept on cancel", {"A", "abc", "h"}, false, ""},
        {"handle of 255 bytes", {std::string(255, 'a'), "1", "h"}, true, ""},
        {"handle of 85 three-byte characters", {[] {
             // 85 × 3 bytes of UTF-8 is exactly 255 bytes, so the limit counts bytes, not
             // characters.
             std::string s;
             for (int i = 0; i < 85; ++i) s += "太";
             return s;
         }(), "1", "h"}, true, ""},
        {"handle of 256 bytes", {long256, "1", "h"}, true, "ハンドルネーム: too long (at most 255 bytes)"},
        {"too long on cancel too", {"A", "1", long256}, false, "接続先IPアドレス: too long (at most 255 bytes)"},
        {"line break", {"a\nb", "1", "h"}, true, "ハンドルネーム: line breaks are not allowed"},
        {"CR is a line break", {"A", "1", "h\rx"}, false, "接続先IPアドレス: line breaks are not allowed"},
        {"length before line breaks", {"A", std::string(300, '\n') + "1" + std::string(300, '1'), "h"}, true,
         "ポート番号: too long (at most 255 bytes)"},
        {"handle before port", {long256, "abc", "h\nx"}, true, "ハンドルネーム: too long (at most 255 bytes)"},
        {"port before host", {"A", "abc", "h\nx"}, true, PORT_MESSAGE},
        {"host when the port is not checked", {"A", "abc", "h\nx"}, false,
         "接続先IPアドレス: line breaks are not allowed"},
    };
    // An empty string from checkSettings means no fault was found.
    for (const Case& c : cases) EXPECT_EQ(checkSettings(trimmed(c.fields), c.starting), c.message) << c.what;
}

// A host that is empty after trimming ("" or "   ") selects zarvik-server and leaves the host out
// of its arguments. Any other host selects zarvik. Each value is its own argv entry, so a quote or
// space in the handle stays one argument.
TEST(LauncherProgram, HostPicksTheProgramAndArgumentsStayWhole) {
    struct Case {
        Fields fields;
        std::string path;
        std::vector<std::string> args;
    } cases[] = {
        {{"Mr.X", "30000", "127.0.0.1"}, "/d/zarvik", {"/d/zarvik", "Mr.X", "30000", "127.0.0.1"}},
        {{"Mr.X", "30000", ""}, "/d/zarvik-server", {"/d/zarvik-server", "Mr.X", "30000"}},
        {{"Mr.X", "30000", "   "}, "/d/zarvik-server", {"/d/zarvik-server", "Mr.X", "30000"}},
        {{"a\" b", "1", "h"}, "/d/zarvik", {"/d/zarvik", "a\" b", "1", "h"}},
        {{" 太郎 ", "1", ""}, "/d/zarvik-server", {"/d/zarvik-server", "太郎", "1"}},
    };
    for (const Case& c : cases) {
        Program p = programFor(trimmed(c.fields), "/d");
        EXPECT_EQ(p.path, c.path);
        EXPECT_EQ(p.args, c.args);
    }
}

// Each test gets a fresh temporary folder to act as the game folder, and a recorder for what the
// dialog would show.
class LauncherButtons : public ::testing::Test {
protected:
    // The fake writes its argv, one per line, to args.txt beside itself; the tests and linesOf
    // read that file.
    void putFake(const std::string& name) { testsupport::copyExecutable(FAKE_GAME, dir.file(name)); }
    std::string netText() const { return readFile(dir.file(".zarvik/net.txt")); }

    TempDir dir;
    Shown shown;
};

// Each case uses its own folder, so the first run's args.txt cannot satisfy the second. Saved
// lines end in CR LF, and a blank host is stored as an empty line.
TEST_F(LauncherButtons, StartSavesAndStartsTheGameOrTheServer) {
    struct Case {
        const char* program;
        Fields fields;
        std::vector<std::string> args;
        std::string saved;
    } cases[] = {
        {"zarvik", {" a\" b ", "30000", "127.0.0.1"}, {"a\" b", "30000", "127.0.0.1"},
         "a\" b\r\n30000\r\n127.0.0.1\r\n"},
        {"zarvik-server", {"太郎", " 8080\t", "  "}, {"太郎", "8080"}, "太郎\r\n8080\r\n\r\n"},
    };
    for (const Case& c : cases) {
        TempDir folder;
        testsupport::copyExecutable(FAKE_GAME, folder.file(c.program));
        EXPECT_TRUE(pressStart(folder.path(), c.fields, shown));
        std::vector<std::string> expected = c.args;
        // The program's first argument is its full path in the folder.
        expected.insert(expected.begin(), folder.file(c.program));
        EXPECT_EQ(linesOf(folder.file("args.txt")), expected);
        EXPECT_EQ(readFile(folder.file(".zarvik/net.txt")), c.saved);
    }
    EXPECT_TRUE(shown.messages.empty());
    EXPECT_TRUE(shown.alerts.empty());
}

// pressStart returns false when the program cannot be started. It reports that in messages, not
// alerts.
TEST_F(LauncherButtons, MissingProgramKeepsTheDialogOpen) {
    EXPECT_FALSE(pressStart(dir.path(), {"A", "1", "h"}, shown));
    EXPECT_EQ(shown.messages, std::vector<std::string>{"couldn't start " + dir.file("zarvik") +
                                                       ": No such file or directory"});
    // What was typed is saved all the same.
    EXPECT_EQ(netText(), "A\r\n1\r\nh\r\n");
}

// The 100 ms pause gives a wrongly started fake time to write args.txt, so its absence means
// something.
TEST_F(LauncherButtons, BadFieldOnStartShowsItAndNeitherSavesNorStarts) {
    putFake("zarvik");
    EXPECT_FALSE(pressStart(dir.path(), {"A", "abc", "h"}, shown));
    EXPECT_EQ(shown.messages, std::vector<std::string>{PORT_MESSAGE});
    EXPECT_FALSE(fileExists(dir.file(".zarvik/net.txt")));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fileExists(dir.file("args.txt")));
}

TEST_F(LauncherButtons, FailedSaveIsAlertedAndTheGameStillStarts) {
    putFake("zarvik");
    // A plain file named .zarvik means the folder cannot be made, giving ENOTDIR. The save failure
    // goes to alerts and does not stop the start.
    writeFile(dir.file(".zarvik"), "x");
    EXPECT_TRUE(pressStart(dir.path(), {"A", "1", "h"}, shown));
    EXPECT_EQ(shown.alerts, std::vector<std::string>{"couldn't save " + dir.file(".zarvik/net.txt") +
                                                     ": Not a directory"});
    EXPECT_EQ(linesOf(dir.file("args.txt")), (std::vector<std::string>{dir.file("zarvik"), "A", "1", "h"}));
}

// On cancel the handle is trimmed and the bad port "abc" is stored unchanged.
TEST_F(LauncherButtons, CancelSavesWithoutThePortRuleAndStartsNothing) {
    putFake("zarvik");
    pressCancel(dir.path(), {" B ", "abc", "h"}, shown);
    EXPECT_EQ(netText(), "B\r\nabc\r\nh\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fileExists(dir.file("args.txt")));
    EXPECT_TRUE(shown.messages.empty());
}

// The second cancel breaks the length rule and the third the line-break rule. Both are dropped
// with no message or alert, so the first cancel's file survives.
TEST_F(LauncherButtons, CancelWithABadValueKeepsTheOldFile) {
    pressCancel(dir.path(), {"A", "1", "h"}, shown);
    pressCancel(dir.path(), {std::string(256, 'x'), "2", "h"}, shown);
    pressCancel(dir.path(), {"B", "2", "h\ni"}, shown);
    EXPECT_EQ(netText(), "A\r\n1\r\nh\r\n");
    EXPECT_TRUE(shown.messages.empty());
    EXPECT_TRUE(shown.alerts.empty());
}

TEST_F(LauncherButtons, NoDescriptorBeyondTheStandardOnesReachesTheProgram) {
    // The probe writes its arguments and descriptors to the file its first
    // argument (here the handle name) names.
    testsupport::copyExecutable(PROCESS_PROBE, dir.file("zarvik"));
    const std::string report = dir.file("report.txt");
    // This descriptor lacks close-on-exec, so the probe would inherit it unless the launcher shuts
    // extra descriptors. Being 3 or above puts it beyond the standard three.
    int fd = ::open("/dev/null", O_RDONLY);  // without close-on-exec
    ASSERT_GE(fd, 3);
    bool started = pressStart(dir.path(), {report, "1", "h"}, shown);
    ::close(fd);
    EXPECT_TRUE(started);
    std::vector<std::string> lines = linesOf(report);
    std::vector<std::string> fds;
    for (const std::string& line : lines)
        if (line.rfind("fd ", 0) == 0) fds.push_back(line);
    EXPECT_EQ(fds, (std::vector<std::string>{"fd 0", "fd 1", "fd 2"}));
}

}  // namespace
