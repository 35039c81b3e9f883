#pragma once

#include <string>

// The number-digit model: sub-meshes "0".."9" and "slash".
namespace writers {

// Filled glyphs without normals (drawn in the current colour), 5/6 of a
// unit wide and 7/6 tall, centred on the origin.
std::string writeDigitModel();

// The same glyphs in the current colour inside a dark outline a sixth of a
// unit wide (7/6 wide, 9/6 tall), so a number reads over any ground (demo
// data). The faces sample the texture `ink` (a path beside the model, from
// writeDigitInkTexture), which the current colour tints: the strokes its
// white left half, the outline its black right half.
std::string writeOutlinedDigitModel(const std::string& ink);
std::string writeDigitInkTexture();

}  // namespace writers
