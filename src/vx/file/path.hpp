#pragma once

#include <cstddef>
#include <ios>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

// Program paths: '/' separated; "$LIB/" and "$HOME/" name the folder of the
// executable.

std::string VxPath_realPath(const char* path);
bool VxPath_exists(const char* path);

// Writing files and making folders (write.cpp).
//
// Writes the whole file through a temporary file in the target's folder and
// a rename, so a failed write leaves the old contents and no partial file.
// A symbolic link is followed and stays. A target that could not be written
// in place (a folder, a file without write permission) is refused and left
// as it is; so is a writable file in a folder that cannot be written, since
// the temporary file lives there. The rename makes a new file: other hard
// links keep the old contents, and the file belongs to the writer. A killed
// write leaves one temporary file (".<name>.tmp-XXXXXX", or ".tmp-<hash>-
// XXXXXX" for a name too long for that), which the next write of that
// target removes; a live writer's is never touched. While the target is
// missing, its leftovers stay (each killed write adds one): one may hold the
// newest save, where a pulled stick took the old file before the new one
// got its name; the first write that finds the target removes them. Where
// the file system takes no lock at all, leftovers stay. A new file gets the
// usual mode (0666 less the umask), a replaced one keeps its own; a mode
// the file system cannot store fails no write. True once the file and its
// new name are on disk (the file synced before the rename, its folder after
// it, or the folder's whole file system where the folder may be written but
// not read; a folder that the file system cannot sync fails no write);
// otherwise errno tells why. Only a failed sync of the folder comes after
// the rename: then the new file is in place but may not outlive a power
// cut. The folder's own name is VxPath_mkdir's to sync.
bool VxPath_write(const char* path, const void* data, size_t length);
// The same for a new file only: a name taken by then is left as it is
// (EEXIST), even when another program takes it while this one writes. On a
// file system with neither the no-replace rename nor hard links the name is
// reserved (an empty file) just before the rename. The name's leftovers
// are removed, as its target is always missing.
bool VxPath_writeNew(const char* path, const void* data, size_t length);
// VxPath_write for a system path used as given (no prefixes).
bool VxPath_writeSystemFile(const char* realPath, const void* data, size_t length);
// Makes the folder unless it is there, and syncs its parent each time, so
// that the folder's name outlives a power cut even when an earlier run made
// it without getting it on disk: call it before each save into the folder.
// True when the folder is there (made or found) and its parent was synced
// after that (where the parent may not be read, the whole file system; a
// file system that cannot sync a folder, or a folder that neither it nor
// its parent may be read, is not synced and fails nothing). Otherwise
// false with errno set; the folder may be there then, its name perhaps not
// on disk, and the next call syncs again.
bool VxPath_mkdir(const char* path);

void VxPath_chdir(const char* path);
std::string VxPath_dirname(const char* path);
char* VxPath_getJoinStr(const char* p0, const char* p1, char* buffer, size_t length);
std::string VxPath_join(const char* p0, const char* p1);
// Deletes a file, never a folder; a missing one is no error.
void VxPath_remove(const char* path);

// The folder that "$LIB/" and "$HOME/" name (the executable's folder).
const std::string& VxPath_exeDir();
// Tests point the prefixes at a folder of their own.
void VxPath_setExeDirForTesting(const std::string& dir);

// The one error of every loader for a file that cannot be read: "<path>:
// couldn't read! <reason>". An std::ios_base::failure, and so also an
// std::runtime_error.
class VxFileError : public std::ios_base::failure {
public:
    VxFileError(const std::string& path, const std::string& reason);
    // Exactly the text above (the library's own what() would add
    // ": iostream error").
    const char* what() const noexcept override { return message.what(); }

private:
    std::runtime_error message;  // copies share the text without throwing
};

// Opens a regular file (a system path) for reading without waiting on a FIFO
// or a device: the descriptor, or -1 with the reason in `why` (the system's
// text, "Is a directory" or "not a regular file"). The waiting work
// (VxWaitHook) runs first. Main thread only.
int VxPath_openRegularFile(const char* realPath, std::string& why);
// The same, raising VxFileError with `shownPath` (the path as the caller
// wrote it) and the reason when the file cannot be opened.
int VxPath_openForReading(const char* realPath, const char* shownPath);

// A whole file in memory. A file that cannot be read raises VxFileError, the
// reason as VxPath_openRegularFile gives it or the system's text for a
// failed read.
class VxFileData {
public:
    VxFileData(const char* path, bool align = false);
    VxFileData(const void* buffer, size_t size, bool align = false);
    ~VxFileData();
    VxFileData(const VxFileData&) = delete;
    VxFileData& operator=(const VxFileData&) = delete;

    unsigned char* ptr() { return p; }
    const unsigned char* ptr() const { return p; }
    size_t length() const { return l; }

private:
    unsigned char* p;
    size_t l;
    bool a;

    void allocate(size_t n);
    void release();
};

class VxDirectory {
public:
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = const char*;
        using difference_type = std::ptrdiff_t;
        using pointer = const char**;
        using reference = const char*;

        Iterator();
        explicit Iterator(const char* path);
        const char* operator*() const;
        Iterator& operator++();
        bool operator==(const Iterator& o) const;
        bool operator!=(const Iterator& o) const { return !(*this == o); }

    private:
        struct IterImpl;
        std::shared_ptr<IterImpl> impl;
    };

    explicit VxDirectory(std::string p) : path(std::move(p)) {}
    Iterator begin() const { return Iterator(path.c_str()); }
    Iterator end() const { return Iterator(); }

    std::string path;
};
