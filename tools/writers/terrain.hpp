#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vx/math/vector.hpp"

// Writers of terrain triangle files.
namespace writers {

// The uint32 corner count (corners.size(), or `count` when not negative),
// the corners as three float32 each, then `trailing`.
std::string writeTerrainFile(const std::vector<Vector3>& corners, int64_t count = -1,
                             const std::string& trailing = std::string());

}  // namespace writers
