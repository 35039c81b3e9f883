// script-repair run on files in a fresh folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "lua/widget/libwidget.hpp"
#include "script_text/codec.hpp"
#include "support/process.hpp"
#include "support/tempdir.hpp"
#include "vx/file/path.hpp"
#include "zarv/lua.hpp"

using testsupport::readFile;
using testsupport::runProgram;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Each test gets its own TempDir, and every name handed to the tool is relative to it, because
// repair runs the program with that folder as its working directory.
class ScriptRepair : public ::testing::Test {
protected:
    // Runs the built script-repair binary with the given arguments inside the test folder and
    // returns its exit status, standard output and standard error; an empty list runs it with no
    // arguments at all.
    testsupport::ProcessResult repair(const std::vector<std::string>& names) {
        std::vector<std::string> argv = {testsupport::binDir() + "/script-repair"};
        argv.insert(argv.end(), names.begin(), names.end());
        return runProgram(argv, dir.path());
    }
    // Stores the text in the encoded form that both the tool and the game read, so the file
    // carries the check word the decoder verifies; returns the full path for stat and chmod calls.
    std::string put(const std::string& name, const std::string& text) {
        return dir.put(name, scripttext::encode(text));
    }
    // Decodes a file back to plain text, for checks where only the text matters and not the exact
    // encoded bytes.
    std::string textOf(const std::string& name) { return scripttext::decode(readFile(dir.file(name))).text; }
    // Sorted so that comparisons with expected listings don't depend on directory order; the
    // listings are how tests catch temporary files left beside the repaired ones.
    std::vector<std::string> listing() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir;
};

// Each case holds one stored function reference, and whatever follows "function: " up to a comma,
// a newline or the end is dropped with it, including an empty address; a name that is only ".dat"
// is still accepted.
TEST_F(ScriptRepair, ReplacesTheFirstStoredFunctionByNil) {
    struct Case {
        std::string name, text, repaired;
    } cases[] = {
        {"lines.dat", "x = function: 0042F0A8\ny = 1", "x = nil\ny = 1"},
        {"comma.dat", "t = {f = function: 0042F0A8, 2}", "t = {f = nil, 2}"},
        {"end.dat", "a = function: ", "a = nil"},
        {".dat", "b = function: ff", "b = nil"},
        {std::string(251, 'n') + ".dat", "c = function: 1", "c = nil"},  // the longest name a folder holds
        {std::string(250, 'f') + "/d.dat", "d = function: 1", "d = nil"},  // and a folder's
    };
    // The long folder must exist before put writes into it; 251 characters plus ".dat" makes a
    // 255-byte name, the usual limit for one path component.
    std::filesystem::create_directory(dir.file(std::string(250, 'f')));
    std::vector<std::string> names;
    for (const Case& c : cases) {
        put(c.name, c.text);
        names.push_back(c.name);
    }
    // All six names go to one run, so a single invocation repairs several files and prints nothing
    // when it succeeds.
    const auto r = repair(names);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    for (const Case& c : cases) {
        EXPECT_EQ(readFile(dir.file(c.name)), scripttext::encode(c.repaired)) << c.name;
    }
}

// Only the first reference is replaced in each run; the second run takes the next one, so a file
// holding n references needs n runs.
TEST_F(ScriptRepair, OneReferenceARun) {
    put("two.dat", "a = function: 1\nb = function: 2\n");
    EXPECT_EQ(repair({"two.dat"}).status, 0);
    EXPECT_EQ(textOf("two.dat"), "a = nil\nb = function: 2\n");
    EXPECT_EQ(repair({"two.dat"}).status, 0);
    EXPECT_EQ(textOf("two.dat"), "a = nil\nb = nil\n");
}

// The rewrite has to carry the old permission bits over: 0640 must stay 0640 rather than take the
// mode a newly created file would get.
TEST_F(ScriptRepair, KeepsTheFileMode) {
    const std::string path = put("mode.dat", "f = function: 1");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    EXPECT_EQ(repair({"mode.dat"}).status, 0);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(textOf("mode.dat"), "f = nil");
}

TEST_F(ScriptRepair, AFileWithoutReferenceIsNotRewritten) {
    // A zero byte inside the stored text: a rewrite would cut it there.
    const std::string file = scripttext::encode(std::string("x = 1\0tail", 10));
    const std::string path = dir.put("plain.dat", file);
    // Setting both times to a fixed past second makes any touch visible: rewriting in place would
    // give a current modification time, and replacing through a new file would give a new inode.
    const timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimes(path.c_str(), old), 0);
    struct stat before, after;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    const auto r = repair({"plain.dat"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtime, 1000000000);
    EXPECT_EQ(readFile(path), file);
}

// Files that can't be decoded or opened get one line each, in argument order, yet the exit status
// stays 0 and their bytes stay as they were.
TEST_F(ScriptRepair, DamagedAndMissingFilesAreLeftAndNamed) {
    std::string bad = scripttext::encode("x = 1");
    // Flipping the lowest bit of the first byte keeps the length valid but breaks the check word.
    bad[0] = char(bad[0] ^ 1);
    struct Case {
        const char* name;
        std::string bytes;
    } files[] = {
        {"empty.dat", ""}, {"three.dat", "abc"}, {"bad.dat", bad},
    };
    for (const Case& c : files) dir.put(c.name, c.bytes);
    std::filesystem::create_directory(dir.file("x.dat"));
    // Links to a folder and to nothing.
    std::filesystem::create_symlink("x.dat", dir.file("folder.dat"));
    std::filesystem::create_symlink("nowhere.dat", dir.file("dangling.dat"));
    // A FIFO is refused, not waited on.
    ASSERT_EQ(mkfifo(dir.file("fifo.dat").c_str(), 0600), 0);
    // Opening fifo.dat for reading would block until a writer appears, so timedOut staying false
    // shows the tool returns without waiting on it.
    const auto r = repair({"empty.dat", "three.dat", "bad.dat", "x.dat", "missing.dat", "folder.dat", "dangling.dat",
                           "fifo.dat"});
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "empty.dat: shorter than the 4-byte check word\n"
              "three.dat: shorter than the 4-byte check word\n"
              "bad.dat: check word does not match\n"
              "x.dat: Is a directory\n"
              "missing.dat: No such file or directory\n"
              "folder.dat: Is a directory\n"
              "dangling.dat: No such file or directory\n"
              "fifo.dat: not a regular file\n");
    for (const Case& c : files) EXPECT_EQ(readFile(dir.file(c.name)), c.bytes) << c.name;
    // A write-back must not create missing.dat or the target of dangling.dat; the listing below
    // checks that nowhere.dat never appears.
    EXPECT_FALSE(testsupport::fileExists(dir.file("missing.dat")));
    EXPECT_EQ(listing(), (std::vector<std::string>{"bad.dat", "dangling.dat", "empty.dat", "fifo.dat", "folder.dat",
                                                   "three.dat", "x.dat"}))
        << "nothing is created where a link points";
}

TEST_F(ScriptRepair, ALinkIsFollowedAndStaysALink) {
    // A link beside the tool's folder to a file in another folder, and a
    // link to that link.
    std::filesystem::create_directory(dir.file("store"));
    // The data lives only in store/real.dat, reached from chain.dat through two links, so the tool
    // has to resolve the whole chain before it reads.
    const std::string target = dir.put("store/real.dat", scripttext::encode("f = function: 1\ng = 2"));
    std::filesystem::create_symlink("store/real.dat", dir.file("link.dat"));
    std::filesystem::create_symlink("link.dat", dir.file("chain.dat"));
    const auto r = repair({"chain.dat"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(target), scripttext::encode("f = nil\ng = 2"));
    // The new bytes go to the target, so both links must remain links and chain.dat must still
    // point at link.dat rather than be replaced by a regular file.
    for (const char* link : {"link.dat", "chain.dat"}) EXPECT_TRUE(std::filesystem::is_symlink(dir.file(link))) << link;
    EXPECT_EQ(std::filesystem::read_symlink(dir.file("chain.dat")), "link.dat");
    EXPECT_EQ(listing(), (std::vector<std::string>{"chain.dat", "link.dat", "store"}));
    std::vector<std::string> stored;
    // Any temporary used for the rewrite would sit in the target's folder, so that folder is
    // checked as well as the top one.
    for (const auto& e : std::filesystem::directory_iterator(dir.file("store"))) stored.push_back(e.path().filename());
    EXPECT_EQ(stored, std::vector<std::string>{"real.dat"}) << "no temporary file is left";
}

// The suffix check is case-sensitive and needs the exact ending ".dat"; "none" doesn't exist, yet
// it gets the name message rather than "No such file", so names are checked before anything is
// opened, and the status stays 0.
TEST_F(ScriptRepair, NamesMustEndInDat) {
    for (const char* name : {"a.DAT", "dat", "a.dat.bak"}) put(name, "f = function: 1");
    const auto r = repair({"a.DAT", "dat", "a.dat.bak", "", "none"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "a.DAT: invalid file namedat: invalid file namea.dat.bak: invalid file name: invalid file namenone: invalid file name");
    for (const char* name : {"a.DAT", "dat", "a.dat.bak"}) EXPECT_EQ(textOf(name), "f = function: 1") << name;
}

TEST_F(ScriptRepair, AFailedWriteKeepsTheOldFileAndFails) {
    // A full disk: no file can grow.
    const std::string first = scripttext::encode("f = function: 1");
    const std::string next = scripttext::encode("g = function: 2");
    dir.put("first.dat", first);
    dir.put("next.dat", next);
    testsupport::ProcessResult r;
    {
        // The guard lives only inside this block, so it is in force just for the run and not for
        // the reads that follow.
        testsupport::NoFileGrowth full;
        r = repair({"first.dat", "next.dat"});
    }
    // A failed write-back turns the exit status to 1, unlike the decode and open failures above;
    // the first failure doesn't stop the run, and both files keep their old bytes.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "first.dat: cannot write back: File too large\n"
                     "next.dat: cannot write back: File too large\n") << "the next file is still tried";
    EXPECT_EQ(readFile(dir.file("first.dat")), first);
    EXPECT_EQ(readFile(dir.file("next.dat")), next);
    EXPECT_EQ(listing(), (std::vector<std::string>{"first.dat", "next.dat"})) << "no temporary file is left";
}

TEST_F(ScriptRepair, AFileNobodyMayWriteIsLeftAndFails) {
    const std::string file = scripttext::encode("f = function: 1");
    const std::string path = dir.put("readonly.dat", file);
    // Mode 0444 makes the write-back fail for the file itself and again when it is reached through
    // the link; neither is changed, and the link stays a link.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    std::filesystem::create_symlink("readonly.dat", dir.file("link.dat"));
    const auto r = repair({"readonly.dat", "link.dat"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "readonly.dat: cannot write back: Permission denied\n"
                     "link.dat: cannot write back: Permission denied\n");
    EXPECT_EQ(readFile(path), file);
    EXPECT_EQ(listing(), (std::vector<std::string>{"link.dat", "readonly.dat"}));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.dat")));
}

// An empty argument list is not a usage error: the repair mode simply has nothing to do.
TEST_F(ScriptRepair, NoNamesIsNoError) {
    const auto r = repair({});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

// A player sets the demo's options by hand: the text is written as the
// game writes it, replaces what was there, and is shown again.
TEST_F(ScriptRepair, WritesAndPrintsTheTextOfAFile) {
    // The old text is replaced as a whole, and --write prints nothing on either stream.
    put("options.txt", "music=3 effects=3");
    const char* text = "music=2 effects=1 trace=1 life=40";
    auto r = repair({"--write", "options.txt", text});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(readFile(dir.file("options.txt")), scripttext::encode(text));
    EXPECT_EQ(listing(), std::vector<std::string>{"options.txt"}) << "no temporary file is left";
    // --print decodes the file and writes the text followed by one newline.
    r = repair({"--print", "options.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(text) + "\n");
    EXPECT_EQ(r.err, "");

    // Empty text is still written as a full encoding with its check word, and prints as a lone
    // newline.
    EXPECT_EQ(repair({"--write", "options.txt", ""}).status, 0);
    EXPECT_EQ(readFile(dir.file("options.txt")), scripttext::encode(""));
    EXPECT_EQ(repair({"--print", "options.txt"}).out, "\n");
}

// Read and write failures give status 1 with the name and the reason, wrong argument counts give
// status 2 with the usage line, and no case writes anything to standard output.
TEST_F(ScriptRepair, TextOfAFileRefusals) {
    dir.put("short.txt", "ab");
    dir.put("edited.txt", "music=3 trace=1");  // saved by a text editor: no check word
    std::filesystem::create_directory(dir.file("folder"));
    const std::string usage = "usage: script-repair <name>.dat ... | --print <file> | --write <file> <text>\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"--print", "missing.txt"}, 1, "missing.txt: No such file or directory\n"},
        {{"--print", "short.txt"}, 1, "short.txt: shorter than the 4-byte check word\n"},
        {{"--print", "edited.txt"}, 1, "edited.txt: check word does not match\n"},
        {{"--print", "folder"}, 1, "folder: Is a directory\n"},
        {{"--write", "none/options.txt", "trace=1"}, 1, "none/options.txt: cannot write: No such file or directory\n"},
        {{"--write", "folder", "trace=1"}, 1, "folder: cannot write: Is a directory\n"},
        {{"--print"}, 2, usage},
        {{"--print", "a", "b"}, 2, usage},
        {{"--write", "options.txt"}, 2, usage},
        {{"--write", "options.txt", "a", "b"}, 2, usage},
    };
    for (const Case& c : cases) {
        const auto r = repair(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    // The refused print leaves the unencoded file as it was, and the failed writes create no file,
    // not even a temporary.
    EXPECT_EQ(readFile(dir.file("edited.txt")), "music=3 trace=1");
    EXPECT_EQ(listing(), (std::vector<std::string>{"edited.txt", "folder", "short.txt"}));
}

// The game writes and reads the files the tool mends.
TEST_F(ScriptRepair, RoundTripWithTheGame) {
    // Pointing the executable folder at the test folder makes $LIB paths in widget calls land in
    // the same folder the tool works in.
    VxPath_setExeDirForTesting(dir.path());
    Lua lua;
    lua_State* L = lua.get();
    luaopen_libwidget(L);
    lua_setglobal(L, "widget");
    // tostring on a Lua function gives "function: " followed by an address, which is the kind of
    // text the tool replaces with nil.
    const char* chunk =
        "local f = function() end\n"
        "widget.writeFile('$LIB/save.dat', 'x = ' .. tostring(f) .. '\\ny = 1')\n";
    ASSERT_EQ(luaL_dostring(L, chunk), LUA_OK) << Lua::errorText(L, -1);
    EXPECT_EQ(repair({"save.dat"}).status, 0);
    ASSERT_EQ(luaL_dostring(L, "return widget.readFile('$LIB/save.dat')"), LUA_OK) << Lua::errorText(L, -1);
    EXPECT_STREQ(lua_tostring(L, -1), "x = nil\ny = 1");

    // A file written by --write must read back in the game as the same text, and a file the game
    // writes must print through --print.
    EXPECT_EQ(repair({"--write", "options.txt", "music=2 trace=1"}).status, 0);
    ASSERT_EQ(luaL_dostring(L, "return widget.readFile('$LIB/options.txt')"), LUA_OK) << Lua::errorText(L, -1);
    EXPECT_STREQ(lua_tostring(L, -1), "music=2 trace=1");
    ASSERT_EQ(luaL_dostring(L, "widget.writeFile('$LIB/options.txt', 'music=1 life=5')"), LUA_OK)
        << Lua::errorText(L, -1);
    EXPECT_EQ(repair({"--print", "options.txt"}).out, "music=1 life=5\n");
}

}  // namespace
