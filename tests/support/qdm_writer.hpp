// Models for tests and benchmarks, and broken ones, beside the writers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/armature_writer.hpp"
#include "writers/qdm.hpp"

namespace testsupport {

using namespace writers;

// A grid of (n + 1)^2 vertices and 2n^2 triangles (n <= 180), four weights
// a vertex over bones 0..bones-1; for benchmarks.
QdmSubMesh makeGrid(uint32_t format, int n, int bones);

// The worked example: format 3 (texture and normals), name "t", texture
// "a.png", three vertices and one triangle: 24 + 2 + 6 + 96 + 6 + 2 = 136.
QdmSubMesh makeFormat3Example();

// Malformed model files with the end of their message (after the path).
std::vector<BrokenFile> brokenModelFiles();

}  // namespace testsupport
