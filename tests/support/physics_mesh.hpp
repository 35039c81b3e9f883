// Triangle corners for physics fixtures (three corners per triangle).
#pragma once

#include <cmath>
#include <vector>

#include "vx/math/vector.hpp"

namespace support {

// A plane through the origin falling by angle (radians) towards +x, as two
// triangles spanning |x|, |y| <= half.
inline std::vector<Vector3> slopeCorners(double angle, float half = 20.0f) {
    auto z = [&](float x) { return float(-x * std::tan(angle)); };
    Vector3 a(-half, -half, z(-half)), b(half, -half, z(half));
    Vector3 c(half, half, z(half)), d(-half, half, z(-half));
    return {a, b, c, a, c, d};
}

// Rolling terrain of cells x cells squares (two triangles each) of the given
// size, centred on the origin; heights stay within +-amplitude.
inline std::vector<Vector3> terrainCorners(int cells, float size, float amplitude) {
    float half = cells * size * 0.5f;
    auto corner = [&](int i, int j) {
        float x = i * size - half, y = j * size - half;
        float z = amplitude * std::sin(x * 0.15f) * std::cos(y * 0.11f);
        return Vector3(x, y, z);
    };
    std::vector<Vector3> out;
    out.reserve(std::size_t(cells) * cells * 6);
    for (int i = 0; i < cells; ++i) {
        for (int j = 0; j < cells; ++j) {
            Vector3 a = corner(i, j), b = corner(i + 1, j), c = corner(i + 1, j + 1),
                    d = corner(i, j + 1);
            out.insert(out.end(), {a, b, c, a, c, d});
        }
    }
    return out;
}

}  // namespace support
