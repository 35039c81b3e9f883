#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <ios>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/process.hpp"
#include "support/tempdir.hpp"
#include "vx/file/path.hpp"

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
    const char bytes[] = {'a', '\r', '\n', '\0', 'b'};
    EXPECT_TRUE(VxPath_write(f.c_str(), bytes, sizeof bytes));
    EXPECT_TRUE(VxPath_exists(f.c_str()));
    {
        VxFileData d(f.c_str());
        ASSERT_EQ(d.length(), sizeof bytes);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.ptr()), d.length()),
                  std::string(bytes, sizeof bytes));
        VxFileData aligned(f.c_str(), true);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned.ptr()) % 16, 0u);
    }
    // Overwrite replaces the contents and leaves no temporary file behind.
    EXPECT_TRUE(VxPath_write(f.c_str(), "zz", 2));
    EXPECT_EQ(testsupport::readFile(f), "zz");
    int entries = 0;
    for (VxDirectory::Iterator it(dir.path().c_str()), end; it != end; ++it) ++entries;
    EXPECT_EQ(entries, 3);  // ".", "..", "x.bin"
    VxPath_remove(f.c_str());
    EXPECT_FALSE(VxPath_exists(f.c_str()));
}

// Entries of a folder other than "." and "..".
std::set<std::string> listing(const std::string& folder) {
    std::set<std::string> names;
    for (VxDirectory::Iterator it(folder.c_str()), end; it != end; ++it) names.insert(*it);
    names.erase(".");
    names.erase("..");
    return names;
}

TEST(Path, WriteTakesTheLongestNameAFolderHolds) {
    TempDir dir;
    for (size_t length : {size_t(244), size_t(245), size_t(255)}) {
        const std::string name(length, 'n');
        const std::string f = dir.file(name);
        EXPECT_TRUE(VxPath_write(f.c_str(), "new", 3)) << length << ": " << std::strerror(errno);
        EXPECT_TRUE(VxPath_write(f.c_str(), "newer", 5)) << length << ": " << std::strerror(errno);
        EXPECT_EQ(testsupport::readFile(f), "newer") << length;
        EXPECT_EQ(listing(dir.path()), std::set<std::string>{name}) << length;
        VxPath_remove(f.c_str());
    }
}

TEST(Path, AFailedWriteKeepsTheOldFileAndSaysWhy) {
    TempDir dir;
    const std::string f = dir.put("x.bin", "old");
    {
        testsupport::NoFileGrowth full;
        errno = 0;
        EXPECT_FALSE(VxPath_write(f.c_str(), "new", 3));
        EXPECT_EQ(errno, EFBIG);
    }
    EXPECT_EQ(testsupport::readFile(f), "old");
    EXPECT_EQ(listing(dir.path()), std::set<std::string>{"x.bin"}) << "no temporary file is left";
}

// A folder's entries as "name" or "name -> target" for links.
std::set<std::string> entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        std::string name = e.path().filename();
        if (e.is_symlink()) name += " -> " + std::filesystem::read_symlink(e.path()).string();
        names.insert(name);
    }
    return names;
}

TEST(Path, WritingThroughALinkWritesTheFileItNamesAndKeepsTheLink) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name, target ("@" is the folder)
        std::string written, holder;
    } cases[] = {
        {"beside", {{"best.txt", "real.txt"}}, "best.txt", "real.txt"},
        {"elsewhere", {{"best.txt", "elsewhere/best.txt"}}, "best.txt", "elsewhere/best.txt"},
        {"absolute", {{"best.txt", "@/elsewhere/best.txt"}}, "best.txt", "elsewhere/best.txt"},
        {"chain", {{"chain.txt", "best.txt"}, {"best.txt", "elsewhere/best.txt"}}, "chain.txt", "elsewhere/best.txt"},
        {"from the link's folder", {{"sub/best.txt", "../elsewhere/best.txt"}}, "sub/best.txt", "elsewhere/best.txt"},
        {"to a new file", {{"new.txt", "elsewhere/new.txt"}}, "new.txt", "elsewhere/new.txt"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::filesystem::create_directory(dir.file("elsewhere"));
        std::filesystem::create_directory(dir.file("sub"));
        dir.put("real.txt", "old");
        dir.put("elsewhere/best.txt", "old");
        for (const auto& [name, target] : c.links) {
            const std::string to = target[0] == '@' ? dir.path() + target.substr(1) : target;
            std::filesystem::create_symlink(to, dir.file(name));
        }
        // Afterwards: the same entries (the links unchanged, no temporary
        // file) and the file that holds the bytes.
        std::map<std::string, std::set<std::string>> expected;
        for (const char* folder : {"", "sub", "elsewhere"}) expected[folder] = entries(dir.file(folder));
        const std::filesystem::path holder = c.holder;
        expected[holder.parent_path()].insert(holder.filename());

        EXPECT_TRUE(VxPath_write(dir.file(c.written).c_str(), "new", 3)) << c.what << ": " << std::strerror(errno);
        EXPECT_EQ(testsupport::readFile(dir.file(c.holder)), "new") << c.what;
        for (const auto& [folder, names] : expected) EXPECT_EQ(entries(dir.file(folder)), names) << c.what << ": " << folder;
    }
}

TEST(Path, ATargetThatCouldNotBeWrittenInPlaceIsRefusedAndLeft) {
    // Root may write any file, but not one that nobody may write.
    struct Case {
        const char* name;
        int error;
    } cases[] = {
        {"readonly.txt", EACCES}, {"link-to-readonly.txt", EACCES}, {"folder", EISDIR},
        {"link-to-folder", EISDIR}, {"loop.txt", ELOOP},
    };
    TempDir dir;
    const std::string readonly = dir.put("readonly.txt", "old");
    ASSERT_EQ(chmod(readonly.c_str(), 0444), 0);
    std::filesystem::create_directory(dir.file("folder"));
    std::filesystem::create_symlink("readonly.txt", dir.file("link-to-readonly.txt"));
    std::filesystem::create_symlink("folder", dir.file("link-to-folder"));
    std::filesystem::create_symlink("loop.txt", dir.file("loop.txt"));
    const auto before = entries(dir.path());
    for (const Case& c : cases) {
        errno = 0;
        EXPECT_FALSE(VxPath_write(dir.file(c.name).c_str(), "new", 3)) << c.name;
        EXPECT_EQ(errno, c.error) << c.name << ": " << std::strerror(errno);
    }
    EXPECT_EQ(testsupport::readFile(readonly), "old");
    struct stat st;
    ASSERT_EQ(stat(readonly.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(entries(dir.path()), before) << "nothing replaced, nothing left";
    EXPECT_TRUE(entries(dir.file("folder")).empty());
}

TEST(Path, WriteIntoMissingFolderFailsAndKeepsNothing) {
    TempDir dir;
    std::string f = dir.file("missing/x.bin");
    EXPECT_FALSE(VxPath_write(f.c_str(), "a", 1));
    EXPECT_FALSE(VxPath_exists(f.c_str()));
}

TEST(Path, EmptyAndMissingFiles) {
    TempDir dir;
    std::string empty = dir.file("empty");
    testsupport::writeFile(empty, "");
    VxFileData d(empty.c_str());
    EXPECT_EQ(d.length(), 0u);
    EXPECT_EQ(d.ptr(), nullptr);

    std::string missing = dir.file("nope.qdm");
    try {
        VxFileData m(missing.c_str());
        FAIL() << "no error";
    } catch (const std::ios_base::failure& e) {
        EXPECT_EQ(std::string(e.what()).rfind(missing + ": couldn't read! ", 0), 0u) << e.what();
    }
    EXPECT_THROW(VxFileData(dir.path().c_str()), std::ios_base::failure);
}

TEST(Path, MkdirAndDirectoryListing) {
    TempDir dir;
    std::string sub = dir.file("sub");
    VxPath_mkdir(sub.c_str());
    VxPath_mkdir(sub.c_str());  // existing: no error
    testsupport::writeFile(sub + "/a.wav", "");
    testsupport::writeFile(sub + "/b.txt", "");
    std::set<std::string> names;
    VxDirectory d(sub);
    for (auto it = d.begin(); it != d.end(); ++it) names.insert(*it);
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "a.wav", "b.txt"}));

    VxDirectory missing(dir.file("none"));
    EXPECT_TRUE(missing.begin() == missing.end());
    EXPECT_EQ(*missing.begin(), nullptr);
}

}  // namespace
