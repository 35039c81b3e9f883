// The file writer: a locked temporary file beside the target, renamed over it
// and put on disk with its folder; folders made the same durable way.
//
// A write reported done outlives a power cut: the temporary file is synced
// before the rename and the folder after it (where the folder may not be
// read, the whole file system that holds it). A folder's own name is synced
// into its parent each time it is asked for, made or found.
//
// A writer's temporary file is named after its target (".<name>.tmp-XXXXXX")
// and stays locked (flock) until it is renamed; each write first removes the
// target's temporary files that no live writer holds, so a killed write
// leaves one leftover until the next write of that target. While the target
// is missing its leftovers stay: one of them may hold the newest whole save.
//
// What a file system cannot store or do (a mode on FAT, a hard link, the
// no-replace flag of rename, a lock, a sync of a folder) fails no write:
// only the bytes, the rename and the disk's own errors decide.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vx/file/path.hpp"

namespace {

// The file that an in-place open of the path would reach: symbolic links are
// followed, a relative target taken from its link's folder. False with errno
// set for a link that cannot be read or a loop of links.
bool followLinks(std::string& path) {
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        if (hops == 40) {
            errno = ELOOP;
            return false;
        }
        std::vector<char> target(size_t(st.st_size) + 1 > 256 ? size_t(st.st_size) + 1 : 256);
        ssize_t n;
        while ((n = readlink(path.c_str(), target.data(), target.size())) == ssize_t(target.size()))
            target.resize(target.size() * 2);
        if (n < 0) return false;
        const std::string next(target.data(), size_t(n));
        path = !next.empty() && next[0] == '/' ? next : VxPath_dirname(path.c_str()) + next;
    }
}

// Whether the target could be opened for writing in place; its mode in
// `mode` when it exists. A file that nobody may write is refused for root
// too. False with errno set.
bool writableInPlace(const std::string& path, bool& exists, mode_t& mode) {
    struct stat st;
    exists = stat(path.c_str(), &st) == 0;
    if (!exists) return errno == ENOENT;
    mode = st.st_mode & 07777;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return false;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        errno = EACCES;
        return false;
    }
    return true;
}

// Opens the folder to sync its entries later: true with `fd` its
// descriptor, or -1 where it may not be opened (no read permission: its
// whole file system is synced instead); false with errno set otherwise.
bool openFolder(const std::string& folder, int& fd) {
    do {
        fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    return fd >= 0 || errno == EACCES || errno == EPERM;
}

// Whether a failed sync only says that the file system cannot sync a folder
// (a share, a special file system): that is no failure. Not among them:
// EROFS, as the rename before the sync found the file system writable, so
// it has just turned read-only (ext4 after a disk error) and the rename may
// not be on disk; and EBADF, as the descriptor is one just opened and Linux
// syncs a folder opened for reading, so only a fault of ours could cause it.
bool cannotSyncAFolder(int error) {
    switch (error) {
        case EINVAL:
        case ENOTSUP:
        case ENOSYS:
        case EACCES:
        case EPERM:
            return true;
        default:
            return false;
    }
}

// Puts a folder's entries (a rename, a new name) on disk: through the
// folder's descriptor, or where it may not be read (`folderFd` -1) by
// syncing the whole file system that `inside` (a descriptor of a file or
// folder there) is on, -1 for none. Linux reports syncfs's errors since
// 5.8; older kernels sync but report nothing.
bool syncEntries(int folderFd, int inside) {
    if (folderFd < 0 && inside < 0) return true;
    int synced;
    while ((synced = folderFd >= 0 ? fsync(folderFd) : syncfs(inside)) != 0 && errno == EINTR) {
    }
    return synced == 0 || cannotSyncAFolder(errno);
}

bool writeAll(int fd, const char* p, size_t left) {
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

// What the temporary files of the target `name` in `folder` begin with,
// before the six letters or digits of mkostemp: "." + name + ".tmp-", or,
// for a name too long for that, ".tmp-" + a hash of the name + "-".
std::string temporaryPrefix(const std::string& folder, const std::string& name) {
    long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
    // The kernel's FAT and exFAT report 1530 bytes (255 characters of up to
    // six bytes) but take no name over 255 characters: more than 255 bytes
    // is not trusted.
    if (longest <= 0 || longest > 255) longest = 255;
    if (name.size() + 12 <= size_t(longest)) return "." + name + ".tmp-";
    uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return std::string(".tmp-") + hex + "-";
}

bool isTemporaryOf(const char* entry, const std::string& prefix) {
    if (std::strlen(entry) != prefix.size() + 6 || prefix.compare(0, prefix.size(), entry, prefix.size()) != 0)
        return false;
    for (const char* c = entry + prefix.size(); *c; ++c) {
        const bool alnum = (*c >= '0' && *c <= '9') || (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z');
        if (!alnum) return false;
    }
    return true;
}

// Removes the target's temporary files that no live writer holds locked.
void removeLeftovers(const std::string& folder, const std::string& prefix) {
    DIR* d = opendir(folder.c_str());
    if (!d) return;
    const int dfd = dirfd(d);
    while (const dirent* e = readdir(d)) {
        if (!isTemporaryOf(e->d_name, prefix)) continue;
        struct stat seen;
        if (fstatat(dfd, e->d_name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode)) continue;
        const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
        // Open for writing where possible: on NFS an exclusive lock is a
        // byte-range lock, which a read-only descriptor cannot take.
        int fd = openat(dfd, e->d_name, O_WRONLY | flags);
        if (fd < 0) fd = openat(dfd, e->d_name, O_RDONLY | flags);  // a target's mode without writing
        if (fd < 0) continue;
        struct stat held, now;
        // Locked and still under that name: no writer will rename it. Where
        // no lock can be taken at all, nothing tells a dead writer's file
        // from a live one's, and it stays.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
            fstatat(dfd, e->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && held.st_dev == now.st_dev &&
            held.st_ino == now.st_ino)
            unlinkat(dfd, e->d_name, 0);
        close(fd);
    }
    closedir(d);
}

// A new temporary file, locked: its descriptor and name, or -1 with errno
// set. Where the file system has no locks the file is written unlocked and
// left alone by the others' clean-up.
int createTemporary(const std::string& start, std::vector<char>& name) {
    for (int tries = 0; tries < 100; ++tries) {
        name.assign(start.begin(), start.end());
        name.insert(name.end(), {'X', 'X', 'X', 'X', 'X', 'X', '\0'});
        const int fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        int locked;
        while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        // Another writer's clean-up may have taken the new file, not yet
        // locked, for a leftover and removed it.
        struct stat st;
        if (locked != 0 || (fstat(fd, &st) == 0 && st.st_nlink > 0)) return fd;
        close(fd);
    }
    errno = EAGAIN;
    return -1;
}

// Renames the temporary file over a name reserved for it (created empty
// with O_EXCL, so a taken name fails with EEXIST). On failure the
// reservation goes again.
bool moveIntoReserved(const char* temporary, const char* target) {
    const int fd = open(target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0) return false;
    close(fd);
    if (std::rename(temporary, target) == 0) return true;
    const int error = errno;
    unlink(target);
    errno = error;
    return false;
}

// Gives the temporary file the target's name; unless `replace`, a target
// that exists by then is kept (EEXIST).
bool moveInto(const char* temporary, const char* target, bool replace) {
    if (replace) return std::rename(temporary, target) == 0;
    if (renameat2(AT_FDCWD, temporary, AT_FDCWD, target, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a new link fails on a taken name too.
    if (link(temporary, target) == 0) {
        unlink(temporary);
        return true;
    }
    if (errno == EEXIST) return false;
    // Nor links (FAT, exFAT): a killed write may leave the reserved name
    // empty, in the moment between reserving it and the rename.
    return moveIntoReserved(temporary, target);
}

bool writeFile(const char* realPath, const void* data, size_t length, bool replace) {
    std::string real = realPath;
    bool exists = false;
    mode_t mode = 0;
    if (!followLinks(real) || !writableInPlace(real, exists, mode)) return false;
    if (exists && !replace) {
        errno = EEXIST;
        return false;
    }
    if (!exists) {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    const std::string dir = VxPath_dirname(real.c_str());
    const std::string folder = dir.empty() ? "." : dir;
    // Opened first: once the file is renamed, only the disk may fail.
    int folderFd;
    if (!openFolder(folder, folderFd)) return false;
    const std::string prefix = temporaryPrefix(folder, real.substr(dir.size()));
    // Where a file cannot be replaced in one step (FAT, exFAT), a stick
    // pulled mid-rename leaves no target, and the newest whole save is in a
    // leftover: kept until a write finds the target there again.
    if (exists || !replace) removeLeftovers(folder, prefix);
    std::vector<char> temporary;
    const int fd = createTemporary(dir + prefix, temporary);
    int error = fd < 0 ? errno : 0;
    // The target's own mode, or the usual one of a new file (not 0600).
    // A file system that keeps no modes refuses it (ENOSYS, EPERM): the file
    // then shows the mode that the mount gives every file.
    if (error == 0) (void)fchmod(fd, mode);
    if (error == 0 && (!writeAll(fd, static_cast<const char*>(data), length) || fsync(fd) != 0)) error = errno;
    if (error == 0 && !moveInto(temporary.data(), real.c_str(), replace)) error = errno;
    // Removed while still locked; its space is free once it is closed.
    if (error != 0 && fd >= 0) unlink(temporary.data());
    // The new name too: a power cut now finds the new file.
    if (error == 0 && !syncEntries(folderFd, fd)) error = errno;
    // The bytes are on disk already: closing cannot lose them.
    if (fd >= 0) close(fd);
    if (folderFd >= 0) close(folderFd);
    errno = error;
    return error == 0;
}

// The folder that holds the path's last entry ("." for none).
std::string parentFolder(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::string dir = VxPath_dirname(path.c_str());
    return dir.empty() ? "." : dir;
}

}  // namespace

bool VxPath_write(const char* path, const void* data, size_t length) {
    return writeFile(VxPath_realPath(path).c_str(), data, length, true);
}

bool VxPath_writeNew(const char* path, const void* data, size_t length) {
    return writeFile(VxPath_realPath(path).c_str(), data, length, false);
}

bool VxPath_writeSystemFile(const char* realPath, const void* data, size_t length) {
    return writeFile(realPath, data, length, true);
}

bool VxPath_mkdir(const char* path) {
    const std::string real = VxPath_realPath(path);
    if (mkdir(real.c_str(), 0777) != 0) {
        const int error = errno;
        struct stat st;
        if (stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            errno = error == EEXIST ? ENOTDIR : error;
            return false;
        }
    }
    // The folder's name is an entry of its parent. Synced for a folder found
    // too: the run that made it may have been killed, or its sync failed,
    // before that name reached the disk.
    int parentFd, selfFd = -1;
    if (!openFolder(parentFolder(real), parentFd)) return false;
    // A parent that may not be read: the file system, through the folder.
    if (parentFd < 0 && !openFolder(real, selfFd)) return false;
    const bool synced = syncEntries(parentFd, selfFd);
    const int error = errno;
    if (parentFd >= 0) close(parentFd);
    if (selfFd >= 0) close(selfFd);
    errno = error;
    return synced;
}
