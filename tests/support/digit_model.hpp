#pragma once

#include <string>

// The number-digit model: sub-meshes "0".."9" and "slash".
namespace testsupport {

// Seven-segment glyphs, one unit wide and centred on the origin (demo data).
std::string writeDigitModel();

// Glyph d is a square of side 0.5 centred on (0, d); the slash sits at
// (0, 10). Tests read where each glyph landed from the drawn image.
std::string writeDigitMarkerModel();

}  // namespace testsupport
