#pragma once

#include <string>

// Whole files for the writers.
namespace writers {

// Writes `bytes` as the file at `path`; std::runtime_error when it cannot.
void writeFile(const std::string& path, const std::string& bytes);

// The path root/name, the folders on the way made.
std::string placeIn(const std::string& root, const std::string& name);

}  // namespace writers
