// Colours given to Lua functions as numbers 0xRRGGBBAA.
#pragma once

#include <cstdint>

#include "vx/video/color.hpp"

// The number truncated through a 64-bit integer, its low 32 bits read as
// 0xRRGGBBAA, so -1 is white. NaN and numbers beyond +-2^63 give 0.
inline VxColor double2Color(double d) {
    uint32_t c = 0;
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) c = uint32_t(uint64_t(int64_t(d)));
    return VxColor(uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
}
