// The real game in a folder on a FAT file system (fusefat on an image that
// mkfs.vfat made), which keeps no modes and no hard links: what the game
// saves is kept across runs. Skipped where FUSE cannot mount.
#include <gtest/gtest.h>

#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "script_text/codec.hpp"
#include "support/png_writer.hpp"
#include "support/private_display.hpp"
#include "support/process.hpp"
#include "support/tempdir.hpp"

namespace {

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::runProgram;
using testsupport::TempDir;
using testsupport::within;
using testsupport::xdotool;

// Each run adds an "x" to the script text file runs.txt, sets the music
// volume to (its length)/4 (saved in conf.dat at exit), and makes the file
// "running" once frames are drawn.
const std::string SCRIPT = testsupport::runningScene(
    "  local runs = widget.fileExists('runs.txt') and widget.readFile('runs.txt') or ''\n"
    "  runs = runs .. 'x'\n"
    "  widget.writeFile('runs.txt', runs)\n"
    "  action.setBGMVolume(#runs, 4)\n");

constexpr long FUSE_MAGIC = 0x65735546;

// A FAT image mounted with fusefat in a folder of its own, unmounted when
// the object goes. `folder` is empty when it could not be mounted, `why`
// then says why.
struct FatMount {
    FatMount() {
        const char* unmount[] = {"/usr/bin/fusermount", "/usr/bin/fusermount3"};
        for (const char* tool : unmount)
            if (access(tool, X_OK) == 0) unmounter = tool;
        for (const char* tool : {"/usr/bin/fusefat", "/usr/sbin/mkfs.vfat"})
            if (access(tool, X_OK) != 0) {
                why = std::string(tool) + " is not installed";
                return;
            }
        if (unmounter.empty()) {
            why = "fusermount is not installed";
            return;
        }
        if (access("/dev/fuse", R_OK | W_OK) != 0) {
            // Missing, or (on many machines) only root's.
            why = std::string("no usable /dev/fuse: ") + std::strerror(errno);
            return;
        }
        const std::string image = dir.file("fat.img");
        const std::string mnt = dir.file("mnt");
        std::filesystem::create_directory(mnt);
        testsupport::writeFile(image, "");
        std::filesystem::resize_file(image, 256 << 20);  // sparse; the sanitized game is large
        const auto made = runProgram({"/usr/sbin/mkfs.vfat", image});
        if (made.status != 0) {
            why = "mkfs.vfat: " + made.err;
            return;
        }
        const auto mounted = runProgram({"/usr/bin/fusefat", "-o", "rw+", image, mnt});
        struct statfs fs;
        if (mounted.status != 0 || statfs(mnt.c_str(), &fs) != 0 || fs.f_type != FUSE_MAGIC) {
            why = "fusefat could not mount: " + mounted.err;
            return;
        }
        folder = mnt;
    }
    ~FatMount() {
        if (!folder.empty()) runProgram({unmounter, "-u", folder});
    }
    FatMount(const FatMount&) = delete;
    FatMount& operator=(const FatMount&) = delete;

    TempDir dir;
    std::string folder, why, unmounter;
};

// The folder's entries, hidden ones included.
std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FatFolder, KeepsWhatTheGameSavesAcrossRuns) {
    FatMount fat;
    if (fat.folder.empty()) GTEST_SKIP() << fat.why;
    testsupport::PrivateDisplay display(800, 600);
    const std::string game = fat.folder + "/game";
    std::filesystem::create_directory(game);
    const std::string exe = testsupport::installGame(game, SCRIPT);

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        std::remove((game + "/running").c_str());
        testsupport::Running playing({exe}, game);
        ASSERT_TRUE(within(60000, [&] { return fileExists(game + "/running"); }))
            << "no frames: " << (fileExists(game + "/stderr.txt") ? readFile(game + "/stderr.txt") : "");
        // A screenshot while paused, then the end.
        char shot[16];
        std::snprintf(shot, sizeof shot, "/%03d.png", run - 1);
        const auto window = runProgram({"/usr/bin/xdotool", "search", "--name", "zarvik"}, "", 10000);
        ASSERT_FALSE(window.out.empty()) << "no game window";
        xdotool({"mousemove", "--window", window.out.substr(0, window.out.find('\n')), "320", "240"});
        xdotool({"key", "p"});
        xdotool({"key", "s"});
        EXPECT_TRUE(within(10000, [&] { return fileExists(game + shot); }));
        xdotool({"key", "p"});
        xdotool({"key", "Escape"});
        ASSERT_EQ(playing.wait(30000), 0) << readFile(game + "/stderr.txt");
        EXPECT_EQ(readFile(game + "/stderr.txt"), "");

        const scripttext::Decoded runs = scripttext::decode(readFile(game + "/runs.txt"));
        EXPECT_TRUE(runs.valid);
        EXPECT_EQ(runs.text, std::string(size_t(run), 'x'));
        const std::string conf = readFile(game + "/.zarvik/conf.dat");
        ASSERT_EQ(conf.size(), 4108u);
        EXPECT_EQ(uint8_t(conf[11]), run * 255 / 4) << "the music volume";
        EXPECT_EQ(testsupport::readPngRgb(readFile(game + shot)).width, 640);
    }
    // Nothing else is left: no temporary file, no reserved name.
    EXPECT_EQ(entries(game), (std::vector<std::string>{".zarvik", "000.png", "001.png", "bgm", "digit", "running",
                                                       "runs.txt", "scene.lua", "stderr.txt", "stdout.txt",
                                                       "zarvik"}));
    EXPECT_EQ(entries(game + "/.zarvik"), std::vector<std::string>{"conf.dat"});
}

}  // namespace
