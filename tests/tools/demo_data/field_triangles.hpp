// The demo field's collision triangles as the terrain file holds them, and
// the few measures the tests take of them.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/tempdir.hpp"

namespace demotest {

struct Triangle {
    std::array<std::array<float, 3>, 3> p;

    float minZ() const { return std::min({p[0][2], p[1][2], p[2][2]}); }
    float maxZ() const { return std::max({p[0][2], p[1][2], p[2][2]}); }
    // The z part of its unit normal.
    float normalZ() const {
        const float ux = p[1][0] - p[0][0], uy = p[1][1] - p[0][1], uz = p[1][2] - p[0][2];
        const float vx = p[2][0] - p[0][0], vy = p[2][1] - p[0][1], vz = p[2][2] - p[0][2];
        const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const float n = std::sqrt(nx * nx + ny * ny + nz * nz);
        return n > 0 ? nz / n : 0;
    }
    bool upright() const { return std::fabs(normalZ()) < 0.01f; }
    bool flat() const { return std::fabs(normalZ()) > 0.999f; }
};

// The triangles of a terrain file (a uint32 corner count, then the corners
// as three float32 each).
inline std::vector<Triangle> readTerrainTriangles(const std::string& path) {
    const std::string bytes = testsupport::readFile(path);
    uint32_t n = 0;
    if (bytes.size() < 4) throw std::runtime_error(path + ": too short");
    std::memcpy(&n, bytes.data(), 4);
    if (n % 3 != 0 || bytes.size() < 4 + size_t(n) * 12) throw std::runtime_error(path + ": bad count");
    std::vector<Triangle> out(n / 3);
    std::memcpy(out.data(), bytes.data() + 4, size_t(n) * 12);
    return out;
}

// How far the point (x, y) lies from the triangle seen from above (0 inside).
inline double distanceFromAbove(const Triangle& t, double x, double y) {
    double best = 1e30;
    int side = 0;
    for (int i = 0; i < 3; ++i) {
        const auto& a = t.p[size_t(i)];
        const auto& b = t.p[size_t((i + 1) % 3)];
        const double ex = b[0] - a[0], ey = b[1] - a[1], len2 = ex * ex + ey * ey;
        const double k = len2 > 0 ? std::clamp(((x - a[0]) * ex + (y - a[1]) * ey) / len2, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(x - (a[0] + k * ex), y - (a[1] + k * ey)));
        const double cross = ex * (y - a[1]) - ey * (x - a[0]);
        side += cross > 0 ? 1 : cross < 0 ? -1 : 0;
    }
    return std::abs(side) == 3 ? 0.0 : best;
}

}  // namespace demotest
