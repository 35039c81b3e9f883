// The colour of a life: green when full, yellow at half, red when empty.
#pragma once

#include "vx/math/fraction.hpp"
#include "vx/video/color.hpp"

namespace libcommands {

// Life n of d: (255, 510n/d, 0) up to half, (510(d - n)/d, 255, 0) above,
// opaque; n is taken within [0, d]; no maximum (d <= 0) is red.
VxColor getLifeColor(const Fraction& life);

}  // namespace libcommands
