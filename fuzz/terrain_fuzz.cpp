// Fuzzes the terrain triangle file reader: a file is taken exactly when its
// counted corners are whole triangles, all there and all finite; the corners
// are the file's own, and they make a collision body.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "lua/terrain/triangle_file.hpp"
#include "vx/physics/trianglesbody.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using fuzz::require;
    static fuzz::InputFile file(".qdt");
    const char* path = file.write(data, size);

    uint32_t n = 0;
    if (size >= 4) std::memcpy(&n, data, 4);
    bool whole = size >= 4 && n > 0 && n % 3 == 0 && size >= 4 + 12 * uint64_t(n);
    for (size_t i = 0; whole && i < 3 * size_t(n); ++i) {
        float v;
        std::memcpy(&v, data + 4 + 4 * i, 4);
        whole = std::isfinite(v);
    }

    std::vector<Vector3> corners;
    try {
        corners = libterrain::readTriangleFile(path);
    } catch (const std::runtime_error& e) {
        require(!whole, "a file of whole, finite triangles is taken");
        const std::string prefix = std::string("createTrianglesBodyFromQDT: ") + path + ": ";
        const std::string message = e.what();
        require(message.compare(0, prefix.size(), prefix) == 0 && message.size() > prefix.size(),
                "a refusal names the file and a reason");
        return 0;
    }
    require(whole, "only a file of whole, finite triangles is taken");
    require(corners.size() == n, "every counted corner is handed back");
    for (size_t k = 0; k < corners.size(); ++k) {
        const float xyz[3] = {corners[k].x, corners[k].y, corners[k].z};
        require(std::memcmp(xyz, data + 4 + 12 * k, 12) == 0, "the corners are the file's");
    }
    // What the script's call builds from them.
    VxTrianglesBody body(corners.data(), corners.size(), nullptr);
    return 0;
}
