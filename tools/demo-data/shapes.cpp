/*
 * Builds palette textures and sub-meshes for the demo's models. writePalette fills a 32 x 32 RGBA
 * image, 8 x 8 texels a cell, and hands it to the PNG writer. cellUV gives a cell's centre, so a
 * face whose corners all sample there shows one flat colour. MeshBuilder appends vertices, one
 * weight per vertex and 16-bit face indices to its public mesh. Each quad becomes two triangles,
 * and box is six palette-cell quads.
 */
#include "shapes.hpp"

#include <cmath>
#include <stdexcept>

#include "writers/png.hpp"

namespace demodata {

namespace {

// Texels along each side of one palette cell; four cells across makes the image 32 texels square.
constexpr int CELL_TEXELS = 8;

Vec3 minus(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// The cross product (b - a) x (c - a), so counter-clockwise corners give a normal facing the
// viewer; a degenerate triangle keeps its zero-length vector instead of dividing by zero.
Vec3 unitNormal(const Vec3& a, const Vec3& b, const Vec3& c) {
    const Vec3 u = minus(b, a), v = minus(c, a);
    Vec3 n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (l > 0) n = {n[0] / l, n[1] / l, n[2] / l};
    return n;
}

}  // namespace

std::string writePalette(const std::vector<Rgba>& colours) {
    // Fewer than 16 colours is allowed: the remaining cells are filled magenta.
    if (colours.size() > size_t(PALETTE_CELLS)) throw std::invalid_argument("writePalette: too many colours");
    const int side = 4 * CELL_TEXELS;
    std::vector<uint8_t> rgba(size_t(side * side * 4), 255);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Cell of a texel. For example x = 20, y = 9 lies in row 1, column 2, so cell 6.
            const size_t c = size_t((y / CELL_TEXELS) * 4 + x / CELL_TEXELS);
            const Rgba colour = c < colours.size() ? colours[c] : Rgba{255, 0, 255, 255};
            for (int k = 0; k < 4; ++k) rgba[size_t((y * side + x) * 4 + k)] = colour[size_t(k)];
        }
    return writers::makeRgbaPng(side, side, rgba);
}

// For example cell 6 gives u = (2 + 0.5) / 4 = 0.625 and v = 1 - (1 + 0.5) / 4 = 0.625.
std::array<float, 2> cellUV(int cell) {
    // Texture coordinate v runs up from the image's bottom row.
    return {(float(cell % 4) + 0.5f) / 4.0f, 1.0f - (float(cell / 4) + 0.5f) / 4.0f};
}

// Every sub-mesh starts with the same lighting: diffuse 0.9, specular 0.2, shininess 16.
MeshBuilder::MeshBuilder(uint32_t format, const std::string& name, const std::string& texture) {
    mesh.format = format;
    mesh.name = name;
    mesh.texture = texture;
    mesh.diffuse = 0.9f;
    mesh.specular = 0.2f;
    mesh.shininess = 16;
}

void MeshBuilder::quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d,
                       const std::array<std::array<float, 2>, 4>& uv, uint32_t bone, const Rgba& colour) {
    // Checked before anything is added, so the highest index, base + 3, still fits in uint16_t.
    if (mesh.vertices.size() + 4 > 65535) throw std::length_error("MeshBuilder: too many vertices");
    // The normal comes from a, b and c only, and the same flat normal goes on all four corners, so
    // d should lie in their plane.
    const Vec3 n = unitNormal(a, b, c);
    const uint16_t base = uint16_t(mesh.vertices.size());
    const Vec3* corners[4] = {&a, &b, &c, &d};
    for (int k = 0; k < 4; ++k) {
        writers::QdmVertex v;
        for (int i = 0; i < 3; ++i) {
            v.position[i] = (*corners[k])[size_t(i)];
            v.normal[i] = n[size_t(i)];
        }
        v.uv[0] = uv[size_t(k)][0];
        v.uv[1] = uv[size_t(k)][1];
        for (int i = 0; i < 4; ++i) v.color[i] = colour[size_t(i)];
        mesh.vertices.push_back(v);
        writers::QdmWeight w;
        // Only the first bone slot is set; the rest keep QdmWeight's defaults.
        w.index[0] = bone;
        mesh.weights.push_back(w);
    }
    // Triangles 0-1-2 and 0-2-3 keep the quad's winding and share the diagonal from corner 0 to
    // corner 2.
    for (int k : {0, 1, 2, 0, 2, 3}) mesh.faces.push_back(uint16_t(base + k));
}

void MeshBuilder::quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, int cell, uint32_t bone) {
    const auto uv = cellUV(cell);
    quad(a, b, c, d, {uv, uv, uv, uv}, bone);
}

void MeshBuilder::triangle(const Vec3& a, const Vec3& b, const Vec3& c, const Rgba& colour) {
    triangle(a, b, c, {colour, colour, colour});
}

void MeshBuilder::triangle(const Vec3& a, const Vec3& b, const Vec3& c, const std::array<Rgba, 3>& colours) {
    if (mesh.vertices.size() + 3 > 65535) throw std::length_error("MeshBuilder: too many vertices");
    const Vec3 n = unitNormal(a, b, c);
    const uint16_t base = uint16_t(mesh.vertices.size());
    const Vec3* corners[3] = {&a, &b, &c};
    for (size_t k = 0; k < 3; ++k) {
        writers::QdmVertex v;
        for (int i = 0; i < 3; ++i) {
            v.position[i] = (*corners[k])[size_t(i)];
            v.normal[i] = n[size_t(i)];
        }
        for (int i = 0; i < 4; ++i) v.color[i] = colours[k][size_t(i)];
        mesh.vertices.push_back(v);
        // A triangle takes no bone or texture coordinates: its weights and uv stay at their
        // defaults.
        mesh.weights.emplace_back();
    }
    for (int k = 0; k < 3; ++k) mesh.faces.push_back(uint16_t(base + k));
}

// Each face lists its corners counter-clockwise seen from outside the box; all six faces share one
// cell and bone, giving 24 vertices and 36 indices.
void MeshBuilder::box(const Vec3& lo, const Vec3& hi, int cell, uint32_t bone) {
    const float x0 = lo[0], y0 = lo[1], z0 = lo[2], x1 = hi[0], y1 = hi[1], z1 = hi[2];
    quad({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, cell, bone);  // top
    quad({x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}, {x0, y0, z0}, cell, bone);  // bottom
    quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}, cell, bone);  // -y
    quad({x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, cell, bone);  // +y
    quad({x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, cell, bone);  // -x
    quad({x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}, cell, bone);  // +x
}

}  // namespace demodata
