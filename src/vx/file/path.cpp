/*
 * Resolves program paths and reads whole files into memory. VxPath_realPath maps "$LIB/" and
 * "$HOME/" paths onto the executable's folder and changes into that folder on first use, so later
 * prefixed paths become plain relative ones. VxFileData opens files through VxPath_openForReading,
 * which runs the wait hooks first and rejects folders and special files. It then reads the whole
 * file into a buffer that is 16-byte aligned on request. VxDirectory::Iterator walks readdir
 * entries and ends when readdir returns null.
 */
#include "vx/file/path.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ios>
#include <new>
#include <stdexcept>
#include <vector>

#include "vx/system/process.hpp"
#include "vx/system/wait_hooks.hpp"

namespace {

std::string& exeDirStorage() {
    static std::string dir;
    return dir;
}

// Whether the process now runs in the executable's folder; the testing hook resets it so the next
// prefixed path changes directory again.
bool chdirDone = false;

// Cuts the executable path at its last slash: "/opt/game/run" gives "/opt/game", "/run" gives "/",
// and a name without a slash gives ".".
std::string findExeDir() {
    std::string exe = VxProcess_executablePath();
    size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return exe.substr(0, slash);
}

// The rest after "$LIB/" or "$HOME/", or null when the path has no prefix.
const char* joinExeDir(const char* path) {
    if (std::strncmp(path, "$LIB/", 5) == 0) return path + 5;
    if (std::strncmp(path, "$HOME/", 6) == 0) return path + 6;
    return nullptr;
}

}  // namespace

const std::string& VxPath_exeDir() {
    std::string& dir = exeDirStorage();
    // findExeDir never returns an empty string, so it runs once unless a test sets the folder to
    // empty.
    if (dir.empty()) dir = findExeDir();
    return dir;
}

void VxPath_setExeDirForTesting(const std::string& dir) {
    exeDirStorage() = dir;
    chdirDone = false;
}

std::string VxPath_realPath(const char* path) {
    if (const char* rest = joinExeDir(path)) {
        if (!chdirDone) {
            // The prefixed paths are relative to the executable's folder.
            if (chdir(VxPath_exeDir().c_str()) == 0) chdirDone = true;
        }
        // After the chdir, "$LIB/sounds/a.wav" becomes "sounds/a.wav". If chdir failed, the full
        // "<exe dir>/sounds/a.wav" is built instead, and the chdir is tried again on the next
        // call.
        if (chdirDone) return rest;
        return VxPath_exeDir() + "/" + rest;
    }
    // Paths are UTF-8, the system encoding: used as they are.
    return path;
}

bool VxPath_exists(const char* path) {
    struct stat st;
    return stat(VxPath_realPath(path).c_str(), &st) == 0;
}

void VxPath_chdir(const char*) {}

// Keeps the trailing slash: "a/b/c" gives "a/b/", and a path without a slash gives an empty
// string.
std::string VxPath_dirname(const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (!slash) return std::string();
    return std::string(path, size_t(slash - path) + 1);
}

// Returns null without writing when the buffer is too small. One slash goes between the parts
// unless p0 is empty or already ends in one: "a" with "b" and "a/" with "b" both give "a/b", which
// needs 4 bytes with the terminator.
char* VxPath_getJoinStr(const char* p0, const char* p1, char* buffer, size_t length) {
    size_t l0 = std::strlen(p0), l1 = std::strlen(p1);
    if (l0 == 0) {
        if (length < l1 + 1) return nullptr;
        std::memcpy(buffer, p1, l1 + 1);
        return buffer;
    }
    if (p0[l0 - 1] == '/') {
        if (length < l0 + l1 + 1) return nullptr;
        std::memcpy(buffer, p0, l0);
        std::memcpy(buffer + l0, p1, l1 + 1);
        return buffer;
    }
    if (length < l0 + l1 + 2) return nullptr;
    std::memcpy(buffer, p0, l0);
    buffer[l0] = '/';
    std::memcpy(buffer + l0 + 1, p1, l1 + 1);
    return buffer;
}

std::string VxPath_join(const char* p0, const char* p1) {
    // The +2 covers the slash and the terminator, the most getJoinStr can need, so the call cannot
    // fail.
    std::vector<char> buf(std::strlen(p0) + std::strlen(p1) + 2);
    VxPath_getJoinStr(p0, p1, buf.data(), buf.size());
    return buf.data();
}

// Files only: unlike remove(), never an empty folder.
void VxPath_remove(const char* path) { unlink(VxPath_realPath(path).c_str()); }

// ---------------------------------------------------------------------------

void VxFileData::allocate(size_t n) {
    // The flag a picks the aligned form here, so release can pick the matching delete.
    if (a)
        p = static_cast<unsigned char*>(::operator new(n, std::align_val_t(16)));
    else
        p = static_cast<unsigned char*>(::operator new(n));
}

void VxFileData::release() {
    if (!p) return;
    if (a)
        ::operator delete(p, std::align_val_t(16));
    else
        ::operator delete(p);
    // Nulled so a repeated release does not free the buffer twice.
    p = nullptr;
}

VxFileError::VxFileError(const std::string& path, const std::string& reason)
    : std::ios_base::failure(path + ": couldn't read! " + reason), message(path + ": couldn't read! " + reason) {}

int VxPath_openRegularFile(const char* realPath, std::string& why) {
    // Loading (a level's models, textures and sounds) may take seconds on
    // a slow machine: the waiting work (an online game reading its
    // connection) goes on between the files.
    VxWaitHook::runAll();
    int fd;
    do {
        // O_NONBLOCK keeps open from hanging on a FIFO with no writer. It is cleared below once
        // the file is known to be regular, so later reads block normally.
        fd = ::open(realPath, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        why = std::strerror(EISDIR);
    else if (!S_ISREG(st.st_mode))
        why = "not a regular file";
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        why = std::strerror(errno);
    else
        return fd;
    // Every failure after a successful open ends here with why already set.
    close(fd);
    return -1;
}

int VxPath_openForReading(const char* realPath, const char* shownPath) {
    std::string why;
    const int fd = VxPath_openRegularFile(realPath, why);
    if (fd < 0) throw VxFileError(shownPath, why);
    return fd;
}

VxFileData::VxFileData(const char* path, bool align) : p(nullptr), l(0), a(align) {
    const std::string real = VxPath_realPath(path);
    const int fd = VxPath_openForReading(real.c_str(), path);
    try {
        struct stat st;
        if (fstat(fd, &st) != 0) throw VxFileError(path, std::strerror(errno));
        // A size that size_t cannot hold, possible with 32-bit size_t, is reported as an
        // allocation failure.
        if (uint64_t(st.st_size) > uint64_t(SIZE_MAX)) throw std::bad_alloc();
        const size_t size = size_t(st.st_size);
        // An empty file allocates nothing: p stays null and the length is 0.
        if (size > 0) allocate(size);
        size_t got = 0;
        while (got < size) {
            const ssize_t n = ::read(fd, p + got, size - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw VxFileError(path, std::strerror(errno));
            // A zero read before size bytes means the file shrank after fstat; bytes appended
            // after fstat are not read.
            if (n == 0) throw VxFileError(path, "the file got shorter while it was read");
            got += size_t(n);
        }
        l = size;
    } catch (...) {
        close(fd);
        release();
        l = 0;
        throw;
    }
    close(fd);
}

// A zero size leaves p null and never reads from buffer.
VxFileData::VxFileData(const void* buffer, size_t size, bool align) : p(nullptr), l(size), a(align) {
    if (l > 0) {
        allocate(l);
        std::memcpy(p, buffer, l);
    }
}

VxFileData::~VxFileData() { release(); }

// ---------------------------------------------------------------------------

struct VxDirectory::Iterator::IterImpl {
    struct DirectoryDeleter {
        void operator()(DIR* d) const {
            if (d) closedir(d);
        }
    };
    // The deleter closes the directory when the last iterator copy sharing this IterImpl goes
    // away.
    std::unique_ptr<DIR, DirectoryDeleter> dp;
    struct dirent* entry = nullptr;
};

// With no directory and a null entry, the default iterator is the end; a folder that cannot be
// opened also starts at the end.
VxDirectory::Iterator::Iterator() : impl(std::make_shared<IterImpl>()) {}

VxDirectory::Iterator::Iterator(const char* path) : impl(std::make_shared<IterImpl>()) {
    impl->dp.reset(opendir(path));
    if (impl->dp) impl->entry = readdir(impl->dp.get());
}

const char* VxDirectory::Iterator::operator*() const { return impl->entry ? impl->entry->d_name : nullptr; }

VxDirectory::Iterator& VxDirectory::Iterator::operator++() {
    if (impl->dp && impl->entry) impl->entry = readdir(impl->dp.get());
    return *this;
}

// Compares only the entry pointers, so a live iterator equals end once readdir has returned null.
bool VxDirectory::Iterator::operator==(const Iterator& o) const { return impl->entry == o.impl->entry; }
