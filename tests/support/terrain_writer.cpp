// Broken terrain triangle files.
#include "support/terrain_writer.hpp"

#include <limits>

namespace testsupport {

// The messages follow a layout of a 4-byte corner count, then 12 bytes per corner. Three corners
// thus need 4 + 36 = 40 bytes.
std::vector<BrokenFile> brokenTerrainFiles() {
    const std::vector<Vector3> tri = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const std::string one = writeTerrainFile(tri);
    std::vector<BrokenFile> out;
    out.push_back({"0 bytes", "", "shorter than its 4-byte corner count"});
    out.push_back({"3 bytes", one.substr(0, 3), "shorter than its 4-byte corner count"});
    out.push_back({"no corners", writeTerrainFile({}, 0, one), "no corners"});
    out.push_back({"4 corners", writeTerrainFile({tri[0], tri[1], tri[2], tri[0]}),
                   "4 corners do not make whole triangles"});
    // Corner count 3 with only two corners written: 4 + 24 = 28 bytes.
    out.push_back({"3 corners, 2 written", writeTerrainFile({tri[0], tri[1]}, 3),
                   "3 corners need 40 bytes, the file has 28"});
    out.push_back({"last byte missing", one.substr(0, one.size() - 1), "3 corners need 40 bytes, the file has 39"});
    // 12 * n is 2^32 + 32: a 32-bit product would take the file for whole.
    out.push_back({"count wrapping 32 bits", writeTerrainFile({}, 357913944, std::string(32, '\0')),
                   "357913944 corners need 4294967332 bytes, the file has 36"});
    // 12 * 4294967295 + 4 = 51539607544. The file still holds just the three corners, 40 bytes.
    out.push_back({"count 2^32 - 1", writeTerrainFile(tri, 0xffffffffu),
                   "4294967295 corners need 51539607544 bytes, the file has 40"});
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // Corners are counted from zero, and the message names the first one with a non-finite
    // coordinate.
    out.push_back({"infinite corner", writeTerrainFile({tri[0], tri[1], {0, inf, 0}}),
                   "corner 2 is not a finite point"});
    out.push_back({"NaN corner", writeTerrainFile({tri[0], {1, 0, nan}, tri[2]}), "corner 1 is not a finite point"});
    return out;
}

}  // namespace testsupport
