// Box and quad builders for the demo's models, and the palette textures
// their faces sample.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "writers/qdm.hpp"

namespace demodata {

using Vec3 = std::array<float, 3>;
using Rgba = std::array<uint8_t, 4>;

// A palette texture: 4 x 4 cells of one colour each (8 x 8 texels a cell),
// cell c at column c % 4, row c / 4. Faces sample the middle of a cell.
constexpr int PALETTE_CELLS = 16;
std::string writePalette(const std::vector<Rgba>& colours);

// Adds faces to one sub-mesh. Every face is wound counter-clockwise seen
// from outside, with its normal, the texture coordinates of its palette
// cell (or of the given rectangle) and its bone.
class MeshBuilder {
public:
    MeshBuilder(uint32_t format, const std::string& name, const std::string& texture = "");

    // An axis-aligned box from lo to hi in palette cell `cell`.
    void box(const Vec3& lo, const Vec3& hi, int cell, uint32_t bone = 0);
    // A quad with corners a, b, c, d in counter-clockwise order, texture
    // coordinates uv[k] at each corner.
    void quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d,
              const std::array<std::array<float, 2>, 4>& uv, uint32_t bone = 0,
              const Rgba& colour = {255, 255, 255, 255});
    // The same quad with its palette cell's middle at every corner.
    void quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, int cell, uint32_t bone = 0);
    // A triangle, counter-clockwise, in one colour.
    void triangle(const Vec3& a, const Vec3& b, const Vec3& c, const Rgba& colour = {255, 255, 255, 255});
    // A triangle, counter-clockwise, with a colour at each corner.
    void triangle(const Vec3& a, const Vec3& b, const Vec3& c, const std::array<Rgba, 3>& colours);

    writers::QdmSubMesh mesh;
};

// The middle of palette cell c in texture coordinates.
std::array<float, 2> cellUV(int cell);

}  // namespace demodata
