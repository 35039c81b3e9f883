/*
 * Tests the path and file helpers: dirname and join on strings, and joining into a fixed buffer. A
 * copied probe program checks how the $LIB and $HOME prefixes resolve against the executable's
 * folder. Further tests write, read and remove files, check the errors for empty, missing and
 * folder paths and the wait hook run before each open, and cover mkdir and directory listing.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <ios>
#include <set>
#include <string>

#include "support/process.hpp"
#include "support/tempdir.hpp"
#include "vx/file/path.hpp"
#include "vx/system/wait_hooks.hpp"

namespace {

using testsupport::TempDir;

TEST(Path, Dirname) {
    struct {
        const char *in, *out;
    } cases[] = {{"a/b/c.qdm", "a/b/"}, {"c.qdm", ""}, {"a/b/", "a/b/"}, {"/x", "/"}, {"", ""}};
    for (auto& c : cases) EXPECT_EQ(VxPath_dirname(c.in), c.out) << c.in;
}

TEST(Path, Join) {
    struct {
        const char *p0, *p1, *out;
    } cases[] = {{"", "x", "x"}, {"a/", "x", "a/x"}, {"a", "x", "a/x"}, {"a/b", "", "a/b/"}, {"", "", ""}};
    for (auto& c : cases) EXPECT_EQ(VxPath_join(c.p0, c.p1), c.out) << c.p0 << "+" << c.p1;

    char buf[4];
    // The size counts the terminating zero, so "a/x" needs 4 bytes and fails with 3. "xyz" needs 4
    // and fails with 3, and "a/xy" needs 5 and fails with 4.
    EXPECT_EQ(VxPath_getJoinStr("a", "x", buf, 3), nullptr);
    EXPECT_EQ(VxPath_getJoinStr("a", "x", buf, 4), buf);
    EXPECT_STREQ(buf, "a/x");
    EXPECT_EQ(VxPath_getJoinStr("", "xyz", buf, 3), nullptr);
    EXPECT_EQ(VxPath_getJoinStr("a/", "xy", buf, 4), nullptr);
}

TEST(Path, PrefixesResolveBesideTheExecutable) {
    // A copy of a small program in a fresh folder, started from elsewhere.
    TempDir dir;
    std::string probe = dir.file("probe");
    testsupport::copyExecutable(PATH_PROBE, probe);
    testsupport::writeFile(dir.file("data.txt"), "beside");
    TempDir elsewhere;
    testsupport::writeFile(elsewhere.file("data.txt"), "elsewhere");
    // The probe runs with elsewhere as its working folder, where data.txt would print "elsewhere";
    // both prefixed paths print "beside". The system's reason after "couldn't read! " varies, so
    // the expectation copies it from the output.
    auto r = testsupport::runProgram({probe, "$LIB/data.txt", "$HOME/data.txt", "$lib/data.txt"},
                                     elsewhere.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // After the first prefixed path the executable's folder is current, so
    // "$lib/..." (no prefix) is relative to it and missing there.
    EXPECT_EQ(r.out,
              "data.txt\nbeside\n"
              "data.txt\nbeside\n"
              "$lib/data.txt\nerror: $lib/data.txt: couldn't read! " +
                  r.out.substr(r.out.find("couldn't read! ") + 15));
}

TEST(Path, WriteReadRemove) {
    TempDir dir;
    std::string f = dir.file("x.bin");
    EXPECT_FALSE(VxPath_exists(f.c_str()));
    // The bytes include CR, LF and a zero, so the round trip shows no newline translation and no
    // stop at a zero byte.
    const char bytes[] = {'a', '\r', '\n', '\0', 'b'};
    EXPECT_TRUE(VxPath_write(f.c_str(), bytes, sizeof bytes));
    EXPECT_TRUE(VxPath_exists(f.c_str()));
    {
        VxFileData d(f.c_str());
        ASSERT_EQ(d.length(), sizeof bytes);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.ptr()), d.length()),
                  std::string(bytes, sizeof bytes));
        // The second argument asks for a buffer aligned to 16 bytes.
        VxFileData aligned(f.c_str(), true);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned.ptr()) % 16, 0u);
    }
    // Overwrite replaces the contents and leaves no temporary file behind.
    EXPECT_TRUE(VxPath_write(f.c_str(), "zz", 2));
    EXPECT_EQ(testsupport::readFile(f), "zz");
    int entries = 0;
    for (VxDirectory::Iterator it(dir.path().c_str()), end; it != end; ++it) ++entries;
    // Exactly these three entries prove the overwrite left no temporary file.
    EXPECT_EQ(entries, 3);  // ".", "..", "x.bin"
    VxPath_remove(f.c_str());
    EXPECT_FALSE(VxPath_exists(f.c_str()));
}

TEST(Path, EmptyAndMissingFiles) {
    TempDir dir;
    std::string empty = dir.file("empty");
    testsupport::writeFile(empty, "");
    VxFileData d(empty.c_str());
    EXPECT_EQ(d.length(), 0u);
    // An empty file gives length 0 and a null pointer, not an error.
    EXPECT_EQ(d.ptr(), nullptr);

    std::string missing = dir.file("nope.qdm");
    try {
        VxFileData m(missing.c_str());
        FAIL() << "no error";
    } catch (const std::ios_base::failure& e) {
        EXPECT_EQ(std::string(e.what()).rfind(missing + ": couldn't read! ", 0), 0u) << e.what();
    }
    // A folder fails with the same exception type as a missing file.
    EXPECT_THROW(VxFileData(dir.path().c_str()), std::ios_base::failure);
}

// Loading many files (a level's models and textures) lets the waiting work
// go on: it runs before each file is opened, read or not.
TEST(Path, TheWaitingWorkRunsBeforeEachFileIsOpened) {
    TempDir dir;
    const std::string f = dir.file("model.qdm");
    testsupport::writeFile(f, "bytes");
    int runs = 0;
    // The hook counts its runs for as long as work is alive.
    VxWaitHook work([&] { ++runs; });
    for (int i = 0; i < 3; ++i) VxFileData d(f.c_str());
    EXPECT_EQ(runs, 3);
    EXPECT_THROW(VxFileData(dir.file("missing.png").c_str()), std::ios_base::failure);
    // The failed open of a missing file still ran the hook once more.
    EXPECT_EQ(runs, 4);
}

TEST(Path, MkdirAndDirectoryListing) {
    TempDir dir;
    std::string sub = dir.file("sub");
    EXPECT_TRUE(VxPath_mkdir(sub.c_str()));
    // Making an existing folder again returns true.
    EXPECT_TRUE(VxPath_mkdir(sub.c_str()));  // existing: no error
    // A file in the way, or no parent folder: false, and errno says why.
    const std::string file = dir.put("file", "");
    errno = 0;
    EXPECT_FALSE(VxPath_mkdir(file.c_str()));
    EXPECT_EQ(errno, ENOTDIR);
    // A missing parent gives ENOENT, so mkdir creates only the last folder.
    EXPECT_FALSE(VxPath_mkdir(dir.file("none/sub").c_str()));
    EXPECT_EQ(errno, ENOENT);
    testsupport::writeFile(sub + "/a.wav", "");
    testsupport::writeFile(sub + "/b.txt", "");
    std::set<std::string> names;
    VxDirectory d(sub);
    for (auto it = d.begin(); it != d.end(); ++it) names.insert(*it);
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "a.wav", "b.txt"}));

    VxDirectory missing(dir.file("none"));
    EXPECT_TRUE(missing.begin() == missing.end());
    // Listing a missing folder gives an empty range whose begin dereferences to a null name.
    EXPECT_EQ(*missing.begin(), nullptr);
}

}  // namespace
