#pragma once

// The reader of terrain triangle files (see bodies.cpp for the format).

#include <vector>

#include "vx/math/vector.hpp"

namespace libterrain {

// The corners of a terrain triangle file: a positive multiple of 3, every
// one finite. A fault is a std::runtime_error
// "createTrianglesBodyFromQDT: <path>: <reason>".
std::vector<Vector3> readTriangleFile(const char* path);

}  // namespace libterrain
