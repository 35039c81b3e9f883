// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
#pragma once

#include <string>

#include "writers/file.hpp"

namespace testsupport {

class TempDir {
public:
    TempDir();
    // Under `base` instead (for example /dev/shm).
    explicit TempDir(const std::string& base);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return dir; }
    std::string file(const std::string& name) const { return dir + "/" + name; }
    // Writes the file `name` in the folder; its path.
    std::string put(const std::string& name, const std::string& bytes) const;

private:
    std::string dir;
};

// Whole-file helpers for fixtures.
using writers::writeFile;
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

}  // namespace testsupport
