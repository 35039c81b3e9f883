#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "writers/qdm.hpp"

// Flat models drawn from a picture of characters, one square cell a
// character (glyphs, icons).
namespace writers {

using CellColours = std::map<char, std::array<uint8_t, 4>>;

// The cells of `rows` (top row first; '.' and ' ' are empty) as
// rectangles in the z = 0 plane, facing +z, each cell `cell` across, the
// picture centred on the origin. Cells of the same character are merged
// into rectangles that never overlap. Without colours the sub-mesh has
// format 0 (drawn in the current colour) and every other character is
// filled; with colours it has QDM_COLOR and only the characters named
// there are filled, in their colours.
QdmSubMesh makeCellMesh(const std::string& name, const std::vector<std::string>& rows, float cell,
                        const CellColours& colours = {});

}  // namespace writers
