// Stand-ins for file-system calls that tests make fail (see fs_refusals.hpp).
#include "support/fs_refusals.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace {

// One errno per FsCall. Zero lets the call pass through, and FsRefusal sets and restores an entry.
int refusals[int(testsupport::FsCall::COUNT)] = {};
// Null when no hook is pending; renameat2 takes the hook before running it, so it fires once.
std::function<void(const char*)>* beforeRenameat2 = nullptr;

// Null unless an FsCallLog lives, and record drops its entries then.
std::vector<std::string>* log = nullptr;
// Zero or less leaves pathconf to the real function.
long reportedNameMax = 0;

int refused(testsupport::FsCall call) { return refusals[int(call)]; }

// The path a descriptor is open on.
std::string pathOf(int fd) {
    // readlink does not null-terminate, so the returned length bounds the string; a failed read
    // gives "?".
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target);
    return n > 0 ? std::string(target, size_t(n)) : "?";
}

void record(const char* call, const std::string& path, const char* other = nullptr) {
    if (log) log->push_back(std::string(call) + " " + path + (other ? std::string(" ") + other : ""));
}

// Looks up the C library's function behind this one with RTLD_NEXT; each wrapper keeps the result
// in a function-local static, so the lookup happens once.
template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

int fail(int error) {
    errno = error;
    return -1;
}

}  // namespace

namespace testsupport {

// Keeps the previous entry, so nested refusals of the same call unwind in reverse and the outer
// errno returns when the inner object ends.
FsRefusal::FsRefusal(FsCall c, int error) : call(c), before(refusals[int(c)]) { refusals[int(c)] = error; }
FsRefusal::~FsRefusal() { refusals[int(call)] = before; }

// Replaces any hook still pending from an earlier object.
BeforeNextRenameat2::BeforeNextRenameat2(std::function<void(const char*)> run) {
    delete beforeRenameat2;
    beforeRenameat2 = new std::function<void(const char*)>(std::move(run));
}

// Frees the hook if renameat2 never ran it; after it fired the pointer is already null.
BeforeNextRenameat2::~BeforeNextRenameat2() {
    delete beforeRenameat2;
    beforeRenameat2 = nullptr;
}

ReportedNameMax::ReportedNameMax(long bytes) : before(reportedNameMax) { reportedNameMax = bytes; }
ReportedNameMax::~ReportedNameMax() { reportedNameMax = before; }

FsCallLog::FsCallLog() {
    delete log;
    log = new std::vector<std::string>;
}

FsCallLog::~FsCallLog() {
    delete log;
    log = nullptr;
}

const std::vector<std::string>& FsCallLog::calls() const { return *log; }

}  // namespace testsupport

using testsupport::FsCall;

extern "C" int fchmod(int fd, mode_t mode) noexcept {
    record("fchmod", pathOf(fd));
    if (const int e = refused(FsCall::FCHMOD)) return fail(e);
    static const auto real = next<int (*)(int, mode_t)>("fchmod");
    return real(fd, mode);
}

// The hook is detached before it runs, so a renameat2 it makes itself does not run it again. It
// runs even when the call is then refused.
extern "C" int renameat2(int oldDir, const char* oldPath, int newDir, const char* newPath,
                         unsigned int flags) noexcept {
    record("renameat2", oldPath, newPath);
    if (beforeRenameat2) {
        std::function<void(const char*)>* run = beforeRenameat2;
        beforeRenameat2 = nullptr;
        (*run)(newPath);
        delete run;
    }
    if (const int e = refused(FsCall::RENAMEAT2)) return fail(e);
    static const auto real = next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return real(oldDir, oldPath, newDir, newPath, flags);
}

extern "C" int link(const char* from, const char* to) noexcept {
    record("link", from, to);
    if (const int e = refused(FsCall::LINK)) return fail(e);
    static const auto real = next<int (*)(const char*, const char*)>("link");
    return real(from, to);
}

// Not logged. FLOCK refuses every lock; FLOCK_READ_ONLY refuses only exclusive locks on a
// descriptor whose F_GETFL access mode is read-only.
extern "C" int flock(int fd, int operation) noexcept {
    if (const int e = refused(FsCall::FLOCK)) return fail(e);
    if (const int e = refused(FsCall::FLOCK_READ_ONLY)) {
        const int mode = fcntl(fd, F_GETFL);
        if (mode >= 0 && (mode & O_ACCMODE) == O_RDONLY && (operation & LOCK_EX)) return fail(e);
    }
    static const auto real = next<int (*)(int, int)>("flock");
    return real(fd, operation);
}

extern "C" int mkdir(const char* path, mode_t mode) noexcept {
    record("mkdir", path);
    if (const int e = refused(FsCall::MKDIR)) return fail(e);
    static const auto real = next<int (*)(const char*, mode_t)>("mkdir");
    return real(path, mode);
}

// Only descriptors that fstat shows to be folders are refused, so syncing a file passes even under
// FSYNC_FOLDER.
extern "C" int fsync(int fd) {
    record("fsync", pathOf(fd));
    struct stat st;
    if (const int e = refused(FsCall::FSYNC_FOLDER))
        if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) return fail(e);
    static const auto real = next<int (*)(int)>("fsync");
    return real(fd);
}

extern "C" int syncfs(int fd) noexcept {
    record("syncfs", pathOf(fd));
    if (const int e = refused(FsCall::SYNCFS)) return fail(e);
    static const auto real = next<int (*)(int)>("syncfs");
    return real(fd);
}

// rename and unlink are only logged, never refused.
extern "C" int rename(const char* from, const char* to) noexcept {
    record("rename", from, to);
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}

extern "C" int unlink(const char* path) noexcept {
    record("unlink", path);
    static const auto real = next<int (*)(const char*)>("unlink");
    return real(path);
}

// Only _PC_NAME_MAX with a positive override is answered here; every other query goes to the real
// pathconf.
extern "C" long pathconf(const char* path, int name) noexcept {
    if (name == _PC_NAME_MAX && reportedNameMax > 0) return reportedNameMax;
    static const auto real = next<long (*)(const char*, int)>("pathconf");
    return real(path, name);
}
