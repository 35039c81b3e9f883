// The file writer: whole files or the old ones, temporary files and their
// clean-up, refusals and their reasons.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/fs_refusals.hpp"
#include "support/process.hpp"
#include "support/tempdir.hpp"
#include "vx/file/path.hpp"

namespace {

using testsupport::FsCall;
using testsupport::FsRefusal;
using testsupport::TempDir;

// Entries of a folder other than "." and "..".
std::set<std::string> listing(const std::string& folder) {
    // The default-constructed iterator is the end. Erasing "." and ".." is a no-op when the
    // iterator does not yield them, so the set holds only real entries either way.
    std::set<std::string> names;
    for (VxDirectory::Iterator it(folder.c_str()), end; it != end; ++it) names.insert(*it);
    names.erase(".");
    names.erase("..");
    return names;
}

// Each name is written twice, once to create the file and once to replace it. Only the name itself
// may remain afterwards, even when a temporary name built from it could not fit in the folder's
// name limit.
TEST(PathWrite, WriteTakesTheLongestNameAFolderHolds) {
    // The folder's own limit (255 bytes here), and the 1530 bytes that the
    // kernel's FAT and exFAT report for names of at most 255 characters.
    for (long reported : {0L, 1530L}) {
        // The reported limit is held for every length of this pass and ends with the loop body.
        testsupport::ReportedNameMax limit(reported);
        TempDir dir;
        // A temporary built as "." + name + ".tmp-" + six letters adds 12 bytes: 243 + 12 = 255
        // still fits, but 244 gives 256, one byte over, so every length here is too long for that
        // form.
        for (size_t length : {size_t(244), size_t(245), size_t(250), size_t(255)}) {
            const std::string name(length, 'n');
            const std::string f = dir.file(name);
            // Tags each failure with the reported limit and the length, since one run covers eight
            // combinations.
            const std::string which = std::to_string(reported) + ", " + std::to_string(length);
            EXPECT_TRUE(VxPath_write(f.c_str(), "new", 3)) << which << ": " << std::strerror(errno);
            EXPECT_TRUE(VxPath_write(f.c_str(), "newer", 5)) << which << ": " << std::strerror(errno);
            // Only the second write's bytes are there, so the replacing write took effect despite
            // the long name.
            EXPECT_EQ(testsupport::readFile(f), "newer") << which;
            EXPECT_EQ(listing(dir.path()), std::set<std::string>{name}) << which;
            // Clears the folder so the next length's listing check sees only its own file.
            VxPath_remove(f.c_str());
        }
    }
}

// The write is refused for growing the file. It must report EFBIG, leave the old bytes and leave
// no temporary beside them.
TEST(PathWrite, AFailedWriteKeepsTheOldFileAndSaysWhy) {
    TempDir dir;
    const std::string f = dir.put("x.bin", "old");
    {
        testsupport::NoFileGrowth full;
        // Reset so the EFBIG can only come from this write.
        errno = 0;
        EXPECT_FALSE(VxPath_write(f.c_str(), "new", 3));
        EXPECT_EQ(errno, EFBIG);
    }
    // Checked after the growth limit ends, so reading the file is not affected by it.
    EXPECT_EQ(testsupport::readFile(f), "old");
    EXPECT_EQ(listing(dir.path()), std::set<std::string>{"x.bin"}) << "no temporary file is left";
}

// A folder's entries as "name" or "name -> target" for links.
std::set<std::string> entries(const std::string& folder) {
    // Unlike listing, this shows a link's own target text; read_symlink returns the stored target
    // as written, so a relative target stays relative here.
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        std::string name = e.path().filename();
        // is_symlink on a directory entry looks at the entry itself and does not follow it.
        if (e.is_symlink()) name += " -> " + std::filesystem::read_symlink(e.path()).string();
        names.insert(name);
    }
    return names;
}

// Each case builds links, writes through the first path, and checks that the bytes land in the
// file the link chain names while every link and folder keeps its entries.
TEST(PathWrite, WritingThroughALinkWritesTheFileItNamesAndKeepsTheLink) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name, target ("@" is the folder)
        // written is the path handed to the writer; holder is the path, relative to the folder,
        // that must end up with the new bytes.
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
        // A fresh folder per case, so no case's links or temporaries can reach another.
        TempDir dir;
        // Every case gets the same layout: two subfolders and two files holding "old", whether or
        // not its links use them.
        std::filesystem::create_directory(dir.file("elsewhere"));
        std::filesystem::create_directory(dir.file("sub"));
        dir.put("real.txt", "old");
        dir.put("elsewhere/best.txt", "old");
        for (const auto& [name, target] : c.links) {
            // Other targets stay relative and are resolved from the link's own folder, as in the
            // "from the link's folder" case where "../elsewhere" is read from "sub".
            const std::string to = target[0] == '@' ? dir.path() + target.substr(1) : target;
            std::filesystem::create_symlink(to, dir.file(name));
        }
        // Afterwards: the same entries (the links unchanged, no temporary
        // file) and the file that holds the bytes.
        std::map<std::string, std::set<std::string>> expected;
        // Snapshots the top folder, "sub" and "elsewhere" before the write, with links shown by
        // their targets, so a replaced link would show as a changed entry.
        for (const char* folder : {"", "sub", "elsewhere"}) expected[folder] = entries(dir.file(folder));
        const std::filesystem::path holder = c.holder;
        // Inserting into a set is a no-op when the name is already there, so only the "to a new
        // file" case changes the expectation: holder "elsewhere/new.txt" adds "new.txt" under
        // "elsewhere".
        expected[holder.parent_path()].insert(holder.filename());

        EXPECT_TRUE(VxPath_write(dir.file(c.written).c_str(), "new", 3)) << c.what << ": " << std::strerror(errno);
        EXPECT_EQ(testsupport::readFile(dir.file(c.holder)), "new") << c.what;
        // Comparing all three folders also catches a temporary file left in the folder of the link
        // rather than the folder of the holder.
        for (const auto& [folder, names] : expected) EXPECT_EQ(entries(dir.file(folder)), names) << c.what << ": " << folder;
    }
}

// Each of these names resolves to something that cannot take the new bytes. The write must fail
// with that reason and must replace or leave nothing.
TEST(PathWrite, ATargetThatCouldNotBeWrittenInPlaceIsRefusedAndLeft) {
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
    // Mode 0444 has no write bit for anyone, so the refusal is expected for any user, including
    // root.
    ASSERT_EQ(chmod(readonly.c_str(), 0444), 0);
    std::filesystem::create_directory(dir.file("folder"));
    std::filesystem::create_symlink("readonly.txt", dir.file("link-to-readonly.txt"));
    std::filesystem::create_symlink("folder", dir.file("link-to-folder"));
    // A link naming itself never resolves, which gives ELOOP.
    std::filesystem::create_symlink("loop.txt", dir.file("loop.txt"));
    const auto before = entries(dir.path());
    for (const Case& c : cases) {
        // Cleared per case so each expected errno comes from that case's write.
        errno = 0;
        EXPECT_FALSE(VxPath_write(dir.file(c.name).c_str(), "new", 3)) << c.name;
        EXPECT_EQ(errno, c.error) << c.name << ": " << std::strerror(errno);
    }
    EXPECT_EQ(testsupport::readFile(readonly), "old");
    struct stat st;
    ASSERT_EQ(stat(readonly.c_str(), &st), 0);
    // The mode is unchanged as well as the bytes, so the refused write did not change the file's
    // permissions.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(entries(dir.path()), before) << "nothing replaced, nothing left";
    // Writing to the folder, directly or through its link, puts nothing inside it.
    EXPECT_TRUE(entries(dir.file("folder")).empty());
}

TEST(PathWrite, WriteIntoMissingFolderFailsAndKeepsNothing) {
    TempDir dir;
    std::string f = dir.file("missing/x.bin");
    // The parent folder does not exist, so the write must fail and must not create either the
    // folder or the file.
    EXPECT_FALSE(VxPath_write(f.c_str(), "a", 1));
    EXPECT_FALSE(VxPath_exists(f.c_str()));
}


// Writes the bytes in a child process that is killed (SIGXFSZ) once the
// file it writes reaches 100 bytes: between making its temporary file and
// renaming it.
void killedWrite(const std::string& path, const std::string& bytes) {
    // The content must pass the 100-byte limit, or the child would finish the write and not be
    // killed.
    ASSERT_GT(bytes.size(), 100u);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A zero core size, so the kill leaves no core file behind.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        // With SIGXFSZ ignored, crossing the limit would only make write fail with EFBIG. The
        // default action is what kills the child.
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit size;
        getrlimit(RLIMIT_FSIZE, &size);
        // Only the soft limit is lowered; the hard limit read back stays as it was.
        size.rlim_cur = 100;
        setrlimit(RLIMIT_FSIZE, &size);
        VxPath_write(path.c_str(), bytes.data(), bytes.size());
        // Reached only if the write was not killed, which the parent reports. _exit skips the test
        // framework's teardown in the child.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Anything other than death by SIGXFSZ means the write did not stop midway, and the leftover
    // checks would be meaningless.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the writer was not killed: " << status;
}

// Three writes are killed partway. The test checks how many leftovers stay and how they are named,
// and that the later good writes remove them.
TEST(PathWrite, AKilledWriteLeavesOneLeftoverThatTheNextWriteRemoves) {
    struct Case {
        std::string name, leftoverStart;
        bool old;
    } cases[] = {
        {"best.txt", ".best.txt.tmp-", true},
        {"new.txt", ".new.txt.tmp-", false},
        {std::string(250, 'n'), ".tmp-", true},  // too long to add to
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string f = dir.file(c.name);
        if (c.old) dir.put(c.name, "old");
        // Each 4000-byte write is cut at 100 bytes, so each leftover holds exactly 100 'k'.
        for (int kill = 0; kill < 3; ++kill) killedWrite(f, std::string(4000, 'k'));
        std::set<std::string> left = listing(dir.path());
        left.erase(c.name);
        // While the file is missing, each killed write's leftover stays.
        ASSERT_EQ(left.size(), c.old ? 1u : 3u) << c.leftoverStart << ": each write removes the last one's";
        for (const std::string& leftover : left) {
            // rfind at position 0 returns 0 only when the name starts with the expected prefix.
            EXPECT_EQ(leftover.rfind(c.leftoverStart, 0), 0u) << leftover;
            EXPECT_EQ(testsupport::readFile(dir.file(leftover)), std::string(100, 'k'));
        }
        // The killed writes never reached the rename, so the target is exactly as before: present
        // with "old", or still absent.
        EXPECT_EQ(testsupport::fileExists(f), c.old);
        if (c.old) {
            EXPECT_EQ(testsupport::readFile(f), "old");
        }

        EXPECT_TRUE(VxPath_write(f.c_str(), "new", 3)) << std::strerror(errno);
        EXPECT_EQ(testsupport::readFile(f), "new");
        if (!c.old) {
            // The three leftovers plus the new file make 4. Only the following write, which finds
            // the file present, removes them.
            EXPECT_EQ(listing(dir.path()).size(), 4u) << "the write that made the file kept them";
            EXPECT_TRUE(VxPath_write(f.c_str(), "newer", 5)) << std::strerror(errno);
        }
        // In both cases a write to a file that already exists leaves only that file.
        EXPECT_EQ(listing(dir.path()), std::set<std::string>{c.name}) << c.leftoverStart;
    }
}

TEST(PathWrite, TheLeftoversOfAMissingFileStayUntilItIsThereAgain) {
    // A stick pulled while a file that cannot be replaced in one step (FAT,
    // exFAT) was renamed: no file, the newest save whole in a leftover.
    TempDir dir;
    const std::string f = dir.file("best.txt");
    // The leftover of a file that is missing. It must survive writes until best.txt exists again.
    dir.put(".best.txt.tmp-AbC123", "newest");
    dir.put("000.png", "shot");
    // The leftover of a name that writeNew will use later.
    dir.put(".001.png.tmp-AbC123", "partial");

    // best.txt is missing when this write starts, so its leftover is kept even though the write
    // creates best.txt.
    EXPECT_TRUE(VxPath_write(f.c_str(), "default", 7)) << std::strerror(errno);
    EXPECT_EQ(testsupport::readFile(dir.file(".best.txt.tmp-AbC123")), "newest");
    // A new file's name is always missing: its leftovers still go.
    EXPECT_TRUE(VxPath_writeNew(dir.file("001.png").c_str(), "shot", 4)) << std::strerror(errno);
    EXPECT_EQ(listing(dir.path()), (std::set<std::string>{".best.txt.tmp-AbC123", "000.png", "001.png", "best.txt"}));

    // Now that best.txt exists, this write removes its old leftover.
    EXPECT_TRUE(VxPath_write(f.c_str(), "again", 5)) << std::strerror(errno);
    EXPECT_EQ(listing(dir.path()), (std::set<std::string>{"000.png", "001.png", "best.txt"}));
    EXPECT_EQ(testsupport::readFile(f), "again");
}

// Of many names that look like temporaries, only regular files of the exact form ".x.bin.tmp-"
// plus six letters or digits, with no live lock on them, are removed.
TEST(PathWrite, OnlyTheTargetsOwnUnheldTemporariesAreRemoved) {
    TempDir dir;
    const std::string f = dir.put("x.bin", "old");
    struct Case {
        const char* name;
        bool removed;
    } cases[] = {
        {".x.bin.tmp-AbC123", true},
        {".x.bin.tmp-a1B2c3", true},
        {".x.bin.tmp-Held01", false},    // a live writer's
        {".y.bin.tmp-AbC123", false},    // another file's
        {".tmp-AbC123", false},          // nobody's known
        {".x.bin.tmp-AbC1234", false},
        {".x.bin.tmp-AbC12", false},
        {".x.bin.tmp-AbC_12", false},
        {"x.bin.tmp-AbC123", false},
        {".x.bin.tmp-Folder", false},
        {".x.bin.tmp-LinkAB", false},
        {".x.bin.tmp-FifoAB", false},
    };
    // Every name starts as a regular file; three are then swapped for a folder, a link and a fifo
    // of the same name.
    for (const Case& c : cases) dir.put(c.name, "partial");
    std::filesystem::remove(dir.file(".x.bin.tmp-Folder"));
    std::filesystem::create_directory(dir.file(".x.bin.tmp-Folder"));
    std::filesystem::remove(dir.file(".x.bin.tmp-LinkAB"));
    // The link points at the target itself; it is expected to survive even though its name has the
    // removable form.
    std::filesystem::create_symlink("x.bin", dir.file(".x.bin.tmp-LinkAB"));
    std::filesystem::remove(dir.file(".x.bin.tmp-FifoAB"));
    ASSERT_EQ(mkfifo(dir.file(".x.bin.tmp-FifoAB").c_str(), 0600), 0);
    // Its exclusive flock marks the file as held by a writer that is still running.
    const int held = open(dir.file(".x.bin.tmp-Held01").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    EXPECT_TRUE(VxPath_write(f.c_str(), "new", 3)) << std::strerror(errno);
    std::set<std::string> expected{"x.bin"};
    // Builds the expected listing from the cases marked kept, plus the target.
    for (const Case& c : cases)
        if (!c.removed) expected.insert(c.name);
    EXPECT_EQ(listing(dir.path()), expected);
    EXPECT_EQ(testsupport::readFile(f), "new");

    // Once its writer is gone, the next write removes it.
    close(held);
    EXPECT_TRUE(VxPath_write(f.c_str(), "newer", 5)) << std::strerror(errno);
    expected.erase(".x.bin.tmp-Held01");
    EXPECT_EQ(listing(dir.path()), expected);
}

// Two processes replace the same file 150 times each while the parent reads it. Every read must be
// one whole version, and no temporary may remain.
TEST(PathWrite, TwoWritersOfOneFileNeverTearIt) {
    // Two programs save the same file over and over; each one's clean-up
    // must leave the other's temporary file alone.
    TempDir dir;
    const std::string f = dir.file("best.txt");
    // The versions differ in both bytes and length, so any mix or partial content can be detected.
    const std::string versions[2] = {std::string(5000, 'a'), std::string(9000, 'b')};
    // Written before the writers start, so every read finds a complete file.
    ASSERT_TRUE(VxPath_write(f.c_str(), versions[0].data(), versions[0].size()));
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            for (int i = 0; i < 150; ++i)
                if (!VxPath_write(f.c_str(), versions[w].data(), versions[w].size())) _exit(1);
            _exit(0);
        }
    }
    // A status of -1 marks a writer that has not yet been reaped.
    int status[2] = {-1, -1}, running = 2, reads = 0, torn = 0;
    while (running > 0) {
        const std::string now = testsupport::readFile(f);
        // Anything else, including an empty or missing file, counts as torn.
        if (now != versions[0] && now != versions[1]) ++torn;
        ++reads;
        for (int w = 0; w < 2; ++w)
            if (status[w] == -1 && waitpid(writers[w], &status[w], WNOHANG) == writers[w]) --running;
    }
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    for (int w = 0; w < 2; ++w)
        EXPECT_TRUE(WIFEXITED(status[w]) && WEXITSTATUS(status[w]) == 0) << "writer " << w << " failed a write";
    // Both writers' clean-ups together leave nothing but the file.
    EXPECT_EQ(listing(dir.path()), std::set<std::string>{"best.txt"});
}

TEST(PathWrite, ANewFileNeverReplacesOne) {
    TempDir dir;
    const std::string taken = dir.put("000.png", "old");
    errno = 0;
    // writeNew must refuse an existing name with EEXIST and leave that file's bytes untouched.
    EXPECT_FALSE(VxPath_writeNew(taken.c_str(), "new", 3));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(testsupport::readFile(taken), "old");
    const std::string free = dir.file("001.png");
    EXPECT_TRUE(VxPath_writeNew(free.c_str(), "new", 3)) << std::strerror(errno);
    EXPECT_EQ(testsupport::readFile(free), "new");
    // The refused call leaves no temporary, and the free name was created normally.
    EXPECT_EQ(listing(dir.path()), (std::set<std::string>{"000.png", "001.png"}));
}

// Each case refuses some calls the way a file system might. Replacing, creating, writeNew and
// mkdir must all still succeed with the right bytes and no temporaries.
TEST(PathWrite, WhatTheFileSystemCannotDoFailsNoWrite) {
    struct Refusal {
        FsCall call;
        int error;
    };
    struct Case {
        const char* what;
        std::vector<Refusal> refusals;
    } cases[] = {
        {"no modes (FUSE)", {{FsCall::FCHMOD, ENOSYS}}},
        {"no modes (kernel FAT)", {{FsCall::FCHMOD, EPERM}}},
        {"no flag, no links (FAT)", {{FsCall::RENAMEAT2, EINVAL}, {FsCall::LINK, EPERM}}},
        {"no flag on an old kernel, no links", {{FsCall::RENAMEAT2, ENOSYS}, {FsCall::LINK, ENOSYS}}},
        {"all of FAT", {{FsCall::FCHMOD, ENOSYS}, {FsCall::RENAMEAT2, EINVAL}, {FsCall::LINK, EPERM}}},
        {"no folder sync (CIFS)", {{FsCall::FSYNC_FOLDER, EINVAL}}},
        {"no folder sync (FUSE)", {{FsCall::FSYNC_FOLDER, ENOTSUP}}},
        {"no folder sync (a special file system)", {{FsCall::FSYNC_FOLDER, ENOSYS}}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string old = dir.put("best.txt", "old");
        const std::string taken = dir.put("000.png", "taken");
        // The refusals stay active for the whole case and all end together when the vector is
        // destroyed at the end of the iteration.
        std::vector<std::unique_ptr<FsRefusal>> refused;
        for (const Refusal& r : c.refusals) refused.push_back(std::make_unique<FsRefusal>(r.call, r.error));

        EXPECT_TRUE(VxPath_write(old.c_str(), "new", 3)) << c.what << ": " << std::strerror(errno);
        EXPECT_TRUE(VxPath_write(dir.file("options.txt").c_str(), "made", 4)) << c.what << ": " << std::strerror(errno);
        EXPECT_TRUE(VxPath_writeNew(dir.file("001.png").c_str(), "shot", 4)) << c.what << ": " << std::strerror(errno);
        errno = 0;
        // EEXIST is required even in cases that refuse both renameat2 and link.
        EXPECT_FALSE(VxPath_writeNew(taken.c_str(), "shot", 4)) << c.what;
        EXPECT_EQ(errno, EEXIST) << c.what;
        EXPECT_TRUE(VxPath_mkdir(dir.file(".zarvik").c_str())) << c.what << ": " << std::strerror(errno);

        EXPECT_EQ(testsupport::readFile(old), "new") << c.what;
        EXPECT_EQ(testsupport::readFile(dir.file("options.txt")), "made") << c.what;
        EXPECT_EQ(testsupport::readFile(dir.file("001.png")), "shot") << c.what;
        EXPECT_EQ(testsupport::readFile(taken), "taken") << c.what;
        // ".zarvik" comes from the mkdir; any other extra name would be a leftover temporary.
        EXPECT_EQ(listing(dir.path()),
                  (std::set<std::string>{"000.png", "001.png", ".zarvik", "best.txt", "options.txt"}))
            << c.what << ": no temporary file is left";
    }
}

// The calls that order a write on disk, with the folder shown as "@" and
// the six letters of a temporary file as "*".
std::vector<std::string> ordered(const std::vector<std::string>& calls, const TempDir& dir) {
    // Both the canonical and the given form of the folder are replaced, so a logged path shows as
    // "@" whichever form the writer used.
    const std::string folders[] = {std::filesystem::canonical(dir.path()).string(), dir.path()};
    std::vector<std::string> shown;
    for (std::string call : calls) {
        for (const std::string& folder : folders)
            for (size_t at; (at = call.find(folder)) != std::string::npos;) call.replace(at, folder.size(), "@");
        // at += 5 skips ".tmp-" and the next six characters become "*": "rename
        // @/.best.txt.tmp-AbC123 @/best.txt" reads "rename @/.best.txt.tmp-* @/best.txt".
        for (size_t at = 0; (at = call.find(".tmp-", at)) != std::string::npos;) call.replace(at += 5, 6, "*");
        shown.push_back(call);
    }
    return shown;
}

// Each case lists the exact order of logged calls: the temporary is chmodded and fsynced before it
// gets its name, and the parent folder is fsynced last.
TEST(PathWrite, TheFileIsSyncedBeforeTheRenameAndItsFolderAfterIt) {
    struct Case {
        const char* what;
        std::vector<std::pair<FsCall, int>> refusals;
        bool (*write)(const std::string& folder);
        std::vector<std::string> calls;
    } cases[] = {
        {"replace",
         {},
         [](const std::string& d) { return VxPath_write((d + "/best.txt").c_str(), "new", 3); },
         {"fchmod @/.best.txt.tmp-*", "fsync @/.best.txt.tmp-*", "rename @/.best.txt.tmp-* @/best.txt", "fsync @"}},
        {"new file",
         {},
         [](const std::string& d) { return VxPath_writeNew((d + "/001.png").c_str(), "shot", 4); },
         {"fchmod @/.001.png.tmp-*", "fsync @/.001.png.tmp-*", "renameat2 @/.001.png.tmp-* @/001.png", "fsync @"}},
        {"new file by a link",
         {{FsCall::RENAMEAT2, EINVAL}},
         [](const std::string& d) { return VxPath_writeNew((d + "/001.png").c_str(), "shot", 4); },
         {"fchmod @/.001.png.tmp-*", "fsync @/.001.png.tmp-*", "renameat2 @/.001.png.tmp-* @/001.png",
          "link @/.001.png.tmp-* @/001.png", "unlink @/.001.png.tmp-*", "fsync @"}},
        {"new file over a reserved name (FAT)",
         {{FsCall::RENAMEAT2, EINVAL}, {FsCall::LINK, EPERM}},
         [](const std::string& d) { return VxPath_writeNew((d + "/001.png").c_str(), "shot", 4); },
         {"fchmod @/.001.png.tmp-*", "fsync @/.001.png.tmp-*", "renameat2 @/.001.png.tmp-* @/001.png",
          "link @/.001.png.tmp-* @/001.png", "rename @/.001.png.tmp-* @/001.png", "fsync @"}},
        {"folder",
         {},
         [](const std::string& d) { return VxPath_mkdir((d + "/.zarvik").c_str()); },
         {"mkdir @/.zarvik", "fsync @"}},
        {"folder named with a slash at the end",
         {},
         [](const std::string& d) { return VxPath_mkdir((d + "/.zarvik/").c_str()); },
         {"mkdir @/.zarvik/", "fsync @"}},
        // An earlier run made it, but may not have got its name on disk.
        {"folder already there",
         {},
         [](const std::string& d) { return VxPath_mkdir((d + "/made").c_str()); },
         {"mkdir @/made", "fsync @"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.put("best.txt", "old");
        // Made for every case, but only the "folder already there" case uses it.
        std::filesystem::create_directory(dir.file("made"));
        std::vector<std::unique_ptr<FsRefusal>> refused;
        for (const auto& [call, error] : c.refusals) refused.push_back(std::make_unique<FsRefusal>(call, error));
        // Records the calls made while it lives, refused ones included, so it must be made after
        // the refusals and before the write.
        testsupport::FsCallLog log;
        EXPECT_TRUE(c.write(dir.path())) << c.what << ": " << std::strerror(errno);
        EXPECT_EQ(ordered(log.calls(), dir), c.calls) << c.what;
    }
}

// When the final folder sync fails, the write and mkdir must return false with that error, even
// though their result is already visible.
TEST(PathWrite, ADiskErrorSyncingTheFolderFailsTheWrite) {
    // The new name may not outlive a power cut: the write says so, though
    // the file already shows the new bytes.
    struct Case {
        const char* what;
        int error;
    } cases[] = {
        {"a disk error", EIO},
        {"a file system turned read-only after the rename (ext4 after a disk error)", EROFS},
        {"no room for the folder's entries", ENOSPC},
        {"a descriptor that went bad", EBADF},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string f = dir.put("best.txt", "old");
        const std::string made = dir.file(".zarvik");
        {
            // Active only for this block; the steps after it run with the sync working.
            FsRefusal broken(FsCall::FSYNC_FOLDER, c.error);
            errno = 0;
            EXPECT_FALSE(VxPath_write(f.c_str(), "new", 3)) << c.what;
            EXPECT_EQ(errno, c.error) << c.what;
            // The rename already happened, so the new bytes show despite the failure.
            EXPECT_EQ(testsupport::readFile(f), "new") << c.what;
            // Made, but its name may not be on disk: false, and so again
            // when it is found there.
            for (const char* call : {"made", "found"}) {
                errno = 0;
                // The first pass creates the folder and the second finds it; both must report the
                // sync error.
                EXPECT_FALSE(VxPath_mkdir(made.c_str())) << c.what << ", " << call;
                EXPECT_EQ(errno, c.error) << c.what << ", " << call;
                EXPECT_TRUE(std::filesystem::is_directory(made)) << c.what << ", " << call;
            }
            EXPECT_EQ(listing(dir.path()), (std::set<std::string>{".zarvik", "best.txt"}))
                << c.what << ": no temporary file is left";
        }
        // The disk is well again: the parent is synced now.
        testsupport::FsCallLog log;
        EXPECT_TRUE(VxPath_mkdir(made.c_str())) << c.what << ": " << std::strerror(errno);
        EXPECT_EQ(ordered(log.calls(), dir), (std::vector<std::string>{"mkdir @/.zarvik", "fsync @"})) << c.what;
    }
}

// A new file gets 0666 minus the umask; an existing file keeps its own mode whatever the umask is.
TEST(PathWrite, ANewFileTakesTheUsualModeAndAnOldOneKeepsItsOwn) {
    struct Case {
        const char* what;
        mode_t umask, old;  // old 0: no file yet
        mode_t expected;
    } cases[] = {
        {"new, umask 022", 022, 0, 0644},
        {"new, umask 027", 027, 0, 0640},
        {"new, umask 0", 0, 0, 0666},
        {"old 0600", 022, 0600, 0600},
        {"old 0664 under umask 077", 077, 0664, 0664},
        {"old 0751", 022, 0751, 0751},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string f = dir.file("best.txt");
        if (c.old != 0) {
            dir.put("best.txt", "old");
            ASSERT_EQ(chmod(f.c_str(), c.old), 0);
        }
        // umask returns the previous mask, which is restored right after the write so later cases
        // and tests are unaffected.
        const mode_t before = umask(c.umask);
        const bool written = VxPath_write(f.c_str(), "new", 3);
        umask(before);
        EXPECT_TRUE(written) << c.what << ": " << std::strerror(errno);
        struct stat st;
        ASSERT_EQ(stat(f.c_str(), &st), 0) << c.what;
        EXPECT_EQ(st.st_mode & 07777, c.expected) << c.what;
    }
}

// The calls, for a message.
std::string shown(const std::vector<std::string>& calls) {
    std::string text = "[";
    // Anything longer than the opening "[" means a call is already in the text, so a separator
    // goes first.
    for (const std::string& call : calls) text += (text.size() > 1 ? ", " : "") + call;
    return text + "]";
}

// Runs `work` in a child process as a user who is not root (root reads any
// folder): as nobody (65534) when the tests run as root. What it returns,
// "" for success, comes back through a pipe.
std::string asAnotherUser(const std::function<std::string()>& work) {
    int channel[2];
    // Setup failures come back as text in the same way as the work's own complaints.
    if (pipe(channel) != 0) return std::string("pipe: ") + std::strerror(errno);
    const pid_t pid = fork();
    if (pid < 0) return std::string("fork: ") + std::strerror(errno);
    if (pid == 0) {
        close(channel[0]);
        std::string said;
        // Supplementary groups are dropped and the group set while still root; after setuid to
        // nobody, neither call would be allowed.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            said = std::string("cannot become nobody: ") + std::strerror(errno);
        else
            said = work();
        (void)!::write(channel[1], said.data(), said.size());
        _exit(0);
    }
    // The parent must close its write end, or read would never see end of file after the child
    // exits.
    close(channel[1]);
    std::string said;
    char buffer[4096];
    // Reads until end of file, retrying reads interrupted by a signal and stopping on any other
    // error.
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        said.append(buffer, size_t(n));
    }
    close(channel[0]);
    int status = 0;
    // A child that did not exit with 0 adds its raw status to the text, so the test cannot pass
    // with "".
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        said += " (the child ended with status " + std::to_string(status) + ")";
    return said;
}

// The child, as another user, may write into and pass through "box" but not list it. The write and
// mkdir must then sync the file system through the new entry instead of fsyncing the folder.
TEST(PathWrite, AFolderThatMayBeWrittenButNotReadIsSyncedWhole) {
    // Mode 0333: the folder cannot be opened to sync it, so its whole file
    // system is synced through the new file (or the new folder).
    TempDir dir;
    // 0711 lets the other user pass through the temporary folder without listing it.
    ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);
    const std::string box = dir.file("box");
    ASSERT_EQ(mkdir(box.c_str(), 0700), 0);
    if (geteuid() == 0) {
        // As root, the child runs as nobody, so box must belong to nobody for the 0333 owner bits
        // to apply; otherwise the child is the owner already.
        ASSERT_EQ(chown(box.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chmod(box.c_str(), 0333), 0);
    const std::string f = box + "/best.txt";
    const std::string said = asAnotherUser([&]() -> std::string {
        // Fails with an explanation when a folder higher up blocks this user, rather than
        // reporting the writer as wrong.
        if (access(box.c_str(), W_OK | X_OK) != 0)
            return "this user cannot reach " + box + " (" + std::strerror(errno) +
                   "): a folder above it is closed to other users";
        std::string wrong;
        {
            testsupport::FsCallLog log;
            if (!VxPath_write(f.c_str(), "new", 3)) return std::string("write: ") + std::strerror(errno);
            const std::vector<std::string> expected{"fchmod @/box/.best.txt.tmp-*", "fsync @/box/.best.txt.tmp-*",
                                                    "rename @/box/.best.txt.tmp-* @/box/best.txt",
                                                    "syncfs @/box/best.txt"};
            // Mismatches are collected rather than returned, so one run reports both the write's
            // and the mkdir's call order.
            if (ordered(log.calls(), dir) != expected) wrong += "the write made " + shown(ordered(log.calls(), dir)) + "; ";
        }
        {
            testsupport::FsCallLog log;
            if (!VxPath_mkdir((box + "/.zarvik").c_str())) return std::string("mkdir: ") + std::strerror(errno);
            const std::vector<std::string> expected{"mkdir @/box/.zarvik", "syncfs @/box/.zarvik"};
            if (ordered(log.calls(), dir) != expected) wrong += "mkdir made " + shown(ordered(log.calls(), dir)) + "; ";
        }
        // With syncfs failing, both the write and the mkdir of the existing folder must return
        // false with EIO.
        FsRefusal broken(FsCall::SYNCFS, EIO);
        errno = 0;
        if (VxPath_write(f.c_str(), "newer", 5) || errno != EIO)
            wrong += std::string("a disk error in syncfs failed no write (") + std::strerror(errno) + "); ";
        if (VxPath_mkdir((box + "/.zarvik").c_str()) || errno != EIO)
            wrong += std::string("nor the folder (") + std::strerror(errno) + "); ";
        return wrong;
    });
    // Restores read access so the temporary folder's clean-up can empty box when the tests do not
    // run as root.
    ASSERT_EQ(chmod(box.c_str(), 0755), 0);  // for the clean-up when not root
    ASSERT_EQ(said, "");
    // The last write reported failure, yet its bytes are in place, as in the folder-sync failure
    // test.
    EXPECT_EQ(testsupport::readFile(f), "newer");
    EXPECT_EQ(listing(box), (std::set<std::string>{".zarvik", "best.txt"}));
}

TEST(PathWrite, LocksOnlyForWritersStillClearLeftovers) {
    // On NFS an exclusive lock needs a descriptor open for writing.
    FsRefusal nfs(FsCall::FLOCK_READ_ONLY, EBADF);
    TempDir dir;
    const std::string f = dir.put("best.txt", "old");
    // Five killed writes in a row each leave exactly one leftover, so each write still removed the
    // one before it.
    for (int kill = 0; kill < 5; ++kill) {
        killedWrite(f, std::string(4000, 'k'));
        std::set<std::string> left = listing(dir.path());
        left.erase("best.txt");
        EXPECT_EQ(left.size(), 1u) << "after kill " << kill;
    }
    // A good write then leaves only the target.
    EXPECT_TRUE(VxPath_write(f.c_str(), "new", 3)) << std::strerror(errno);
    EXPECT_EQ(testsupport::readFile(f), "new");
    EXPECT_EQ(listing(dir.path()), std::set<std::string>{"best.txt"});
}

TEST(PathWrite, WithoutLocksWritesLandAndNoTemporaryIsTaken) {
    // No lock at all (an NFS lock service that does not answer): nothing
    // tells a dead writer's temporary file from a live one's, so each stays.
    FsRefusal noLocks(FsCall::FLOCK, ENOLCK);
    TempDir dir;
    const std::string f = dir.put("best.txt", "old");
    // A temporary of the right form whose writer is not known to be gone.
    dir.put(".best.txt.tmp-Live01", "another writer's");
    for (int kill = 0; kill < 2; ++kill) killedWrite(f, std::string(4000, 'k'));
    // The write must succeed without any lock.
    EXPECT_TRUE(VxPath_write(f.c_str(), "new", 3)) << std::strerror(errno);
    EXPECT_EQ(testsupport::readFile(f), "new");
    EXPECT_EQ(testsupport::readFile(dir.file(".best.txt.tmp-Live01")), "another writer's");
    // 4 entries: the target, the other writer's file and the two killed writes' leftovers; the
    // successful write removed none of them and left none of its own.
    EXPECT_EQ(listing(dir.path()).size(), 4u) << "the target, the live one's and two leftovers";
}

}  // namespace
