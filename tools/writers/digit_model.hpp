#pragma once

#include <string>

// The number-digit model: sub-meshes "0".."9" and "slash".
namespace writers {

// Filled glyphs without normals (drawn in the current colour), 5/6 of a
// unit wide and 7/6 tall, centred on the origin (demo data).
std::string writeDigitModel();

}  // namespace writers
