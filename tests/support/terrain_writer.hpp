#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/armature_writer.hpp"
#include "vx/math/vector.hpp"

// Writers of terrain triangle files for tests, benchmarks and demo data.
namespace testsupport {

// The uint32 corner count (corners.size(), or `count` when not negative),
// the corners as three float32 each, then `trailing`.
std::string writeTerrainFile(const std::vector<Vector3>& corners, int64_t count = -1,
                             const std::string& trailing = std::string());

// Malformed terrain triangle files with the end of their message (after
// "createTrianglesBodyFromQDT: <path>: ").
std::vector<BrokenFile> brokenTerrainFiles();

}  // namespace testsupport
