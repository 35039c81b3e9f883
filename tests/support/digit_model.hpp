#pragma once

#include <string>

// The number-digit model: sub-meshes "0".."9" and "slash".
namespace testsupport {

// Filled glyphs without normals (drawn in the current colour), 5/6 of a
// unit wide and 7/6 tall, centred on the origin (demo data).
std::string writeDigitModel();

// Glyph d is a square of side 0.5 centred on (0, d); the slash sits at
// (0, 10). Tests read where each glyph landed from the drawn image.
std::string writeDigitMarkerModel();

}  // namespace testsupport
