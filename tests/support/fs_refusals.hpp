// File-system calls that a test program makes fail as some file systems do
// (FAT keeps no modes and no hard links, FUSE refuses the no-replace flag
// of rename, NFS locks only descriptors open for writing, CIFS cannot sync a
// folder), and record the order of the calls that put a write on disk. Linked into a
// test program (the zarvik_fs_refusals object library), these stand in for
// the C library's calls in the whole process, children made by fork
// included; without a refusal each call passes through unchanged.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

enum class FsCall {
    FCHMOD,
    RENAMEAT2,
    LINK,
    FLOCK,            // every lock
    FLOCK_READ_ONLY,  // a lock on a descriptor not open for writing (NFS)
    MKDIR,
    FSYNC_FOLDER,  // a sync of a folder's descriptor
    SYNCFS,        // a sync of a whole file system
    COUNT
};

// The call fails with `error` while the object lives.
class FsRefusal {
public:
    FsRefusal(FsCall call, int error);
    ~FsRefusal();
    FsRefusal(const FsRefusal&) = delete;
    FsRefusal& operator=(const FsRefusal&) = delete;

private:
    FsCall call;
    int before;
};

// Runs `run` with the new name just before the next renameat2 (refused or
// not), once, while the object lives: another program taking the name at
// the last moment.
class BeforeNextRenameat2 {
public:
    explicit BeforeNextRenameat2(std::function<void(const char* target)> run);
    ~BeforeNextRenameat2();
    BeforeNextRenameat2(const BeforeNextRenameat2&) = delete;
    BeforeNextRenameat2& operator=(const BeforeNextRenameat2&) = delete;
};

// pathconf reports `bytes` as the longest name (_PC_NAME_MAX) while the
// object lives, as the kernel's FAT and exFAT report 1530.
class ReportedNameMax {
public:
    explicit ReportedNameMax(long bytes);
    ~ReportedNameMax();
    ReportedNameMax(const ReportedNameMax&) = delete;
    ReportedNameMax& operator=(const ReportedNameMax&) = delete;

private:
    long before;
};

// Records fchmod, fsync, syncfs, rename, renameat2, link, unlink and mkdir
// while the object lives, refused ones included, in the order they are
// called: each as "<call> <path> [<path>]", a descriptor by the path it is
// open on.
class FsCallLog {
public:
    FsCallLog();
    ~FsCallLog();
    FsCallLog(const FsCallLog&) = delete;
    FsCallLog& operator=(const FsCallLog&) = delete;

    const std::vector<std::string>& calls() const;
};

}  // namespace testsupport
