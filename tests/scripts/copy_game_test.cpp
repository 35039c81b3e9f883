// scripts/copy-game.sh: what it copies from a programs folder into a new
// game folder, and what a game wrote there that it leaves out.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/process.hpp"
#include "support/tempdir.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// Every file below the folder, as a path relative to it.
std::set<std::string> filesBelow(const std::string& folder) {
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files.insert(fs::relative(e.path(), folder).string());
    return files;
}

TEST(CopyGame, CopiesTheGameAndLeavesOutWhatARunWrote) {
    TempDir dir;
    const std::string bin = dir.file("bin");
    const std::set<std::string> copied = {
        "zarvik", "scene.lua", "script/title.lua", "bgm/title.ogg", ".hidden.txt",
        "options.txt.tmp-AbC123",           // not hidden: no writer's
        ".options.txt.tmp-AbC12",           // five letters: no writer's
        "script/.tmp-0123456789abcdef-AbC12",
    };
    const std::set<std::string> written = {
        "stdout.txt", "stderr.txt", ".zarvik/conf.dat", ".zarvik/.conf.dat.tmp-AbC123", "000.png", "options.txt",
        "best.txt",
        // Leftovers of killed writes, beside the game and in its folders.
        ".options.txt.tmp-AbC123", ".best.txt.tmp-x1Y2z3", ".tmp-0123456789abcdef-AbC123",
        "script/.save.txt.tmp-AbC123", "script/.tmp-0123456789abcdef-x1Y2z3",
    };
    for (const std::set<std::string>* files : {&copied, &written})
        for (const std::string& f : *files) {
            fs::create_directories(fs::path(bin + "/" + f).parent_path());
            testsupport::writeFile(bin + "/" + f, f);
        }
    ASSERT_EQ(chmod((bin + "/zarvik").c_str(), 0755), 0);

    const std::string game = dir.file("game");
    const testsupport::ProcessResult made = testsupport::runProgram({"/bin/bash", COPY_GAME, "--from", bin, game});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    EXPECT_EQ(filesBelow(game), copied);
    EXPECT_EQ(filesBelow(bin).size(), copied.size() + written.size()) << "the programs folder stays as it was";
}

}  // namespace
