// Stand-ins for file-system calls that tests make fail (see fs_refusals.hpp).
#include "support/fs_refusals.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

int refusals[int(testsupport::FsCall::COUNT)] = {};
std::function<void(const char*)>* beforeRenameat2 = nullptr;

int refused(testsupport::FsCall call) { return refusals[int(call)]; }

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

FsRefusal::FsRefusal(FsCall c, int error) : call(c), before(refusals[int(c)]) { refusals[int(c)] = error; }
FsRefusal::~FsRefusal() { refusals[int(call)] = before; }

BeforeNextRenameat2::BeforeNextRenameat2(std::function<void(const char*)> run) {
    delete beforeRenameat2;
    beforeRenameat2 = new std::function<void(const char*)>(std::move(run));
}

BeforeNextRenameat2::~BeforeNextRenameat2() {
    delete beforeRenameat2;
    beforeRenameat2 = nullptr;
}

}  // namespace testsupport

using testsupport::FsCall;

extern "C" int fchmod(int fd, mode_t mode) noexcept {
    if (const int e = refused(FsCall::FCHMOD)) return fail(e);
    static const auto real = next<int (*)(int, mode_t)>("fchmod");
    return real(fd, mode);
}

extern "C" int renameat2(int oldDir, const char* oldPath, int newDir, const char* newPath,
                         unsigned int flags) noexcept {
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
    if (const int e = refused(FsCall::LINK)) return fail(e);
    static const auto real = next<int (*)(const char*, const char*)>("link");
    return real(from, to);
}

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
    if (const int e = refused(FsCall::MKDIR)) return fail(e);
    static const auto real = next<int (*)(const char*, mode_t)>("mkdir");
    return real(path, mode);
}
