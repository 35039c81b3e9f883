#pragma once

#include <cstdint>

// An RGBA colour of four bytes, in the byte order OpenGL reads them.
struct VxColor {
    uint8_t r, g, b, a;

    VxColor() : r(255), g(255), b(255), a(255) {}
    VxColor(uint8_t rr, uint8_t gg, uint8_t bb, uint8_t aa) : r(rr), g(gg), b(bb), a(aa) {}

    // Makes this the current OpenGL colour.
    void apply() const;

    // Channel-wise sum, saturating at 255.
    VxColor operator+(const VxColor& o) const {
        return VxColor(my_min(r + o.r, 255), my_min(g + o.g, 255), my_min(b + o.b, 255),
                       my_min(a + o.a, 255));
    }
    // Every channel, alpha included, times k, truncated toward zero.
    VxColor operator*(double k) const {
        return VxColor(scale(r, k), scale(g, k), scale(b, k), scale(a, k));
    }
    bool operator==(const VxColor& o) const {
        return r == o.r && g == o.g && b == o.b && a == o.a;
    }
    bool operator!=(const VxColor& o) const { return !(*this == o); }

private:
    static uint8_t my_min(int x, int y) { return static_cast<uint8_t>(x < y ? x : y); }
    // Clamped into 0..255 so factors outside [0, 1] (or NaN) stay defined.
    static uint8_t scale(uint8_t c, double k) {
        double v = c * k;
        if (!(v > 0.0)) return 0;
        if (v >= 255.0) return 255;
        return static_cast<uint8_t>(v);
    }
};
static_assert(sizeof(VxColor) == 4, "VxColor is four bytes");
