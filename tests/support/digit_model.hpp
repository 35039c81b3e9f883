// A number-digit model whose glyphs tests find where they land, beside the
// writer of the filled one.
#pragma once

#include <string>

#include "writers/digit_model.hpp"

namespace testsupport {

using namespace writers;

// Glyph d is a square of side 0.5 centred on (0, d); the slash sits at
// (0, 10). Tests read where each glyph landed from the drawn image.
std::string writeDigitMarkerModel();

}  // namespace testsupport
