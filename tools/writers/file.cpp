/*
 * Writes whole files and builds output paths whose folders are created first.
 */
#include "writers/file.hpp"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace writers {

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // This second check catches a write that fails after the file opened.
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string placeIn(const std::string& root, const std::string& name) {
    const std::filesystem::path path = std::filesystem::path(root) / name;
    // Every missing folder on the way is made; existing ones are left alone.
    std::filesystem::create_directories(path.parent_path());
    return path.string();
}

}  // namespace writers
