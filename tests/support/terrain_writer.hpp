// Broken terrain triangle files beside the writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/armature_writer.hpp"
#include "writers/terrain.hpp"

namespace testsupport {

using namespace writers;

// Malformed terrain triangle files with the end of their message (after
// "createTrianglesBodyFromQDT: <path>: ").
std::vector<BrokenFile> brokenTerrainFiles();

}  // namespace testsupport
