/*
 * Writes terrain triangle files: a uint32 count, each corner as three little-endian floats, then
 * the caller's trailing bytes. The count may differ from the corners written.
 */
#include "writers/terrain.hpp"

#include "writers/bytes.hpp"

namespace writers {

std::string writeTerrainFile(const std::vector<Vector3>& corners, int64_t count, const std::string& trailing) {
    std::string s;
    put32(s, uint32_t(count < 0 ? int64_t(corners.size()) : count));
    for (const Vector3& c : corners) {
        putf(s, c.x);
        putf(s, c.y);
        putf(s, c.z);
    }
    return s + trailing;
}

}  // namespace writers
