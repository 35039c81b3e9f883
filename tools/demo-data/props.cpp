#include "props.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "shapes.hpp"
#include "writers/armature.hpp"
#include "writers/cell_mesh.hpp"
#include "writers/png.hpp"
#include "writers/terrain.hpp"

namespace demodata {

namespace {

using writers::QDM_COLOR;
using writers::QDM_NORMAL;
using writers::QDM_TEXTURE;

constexpr float LENGTH = 112, HALF_WIDTH = 10, WALL = 2.5f;
// The near wall as drawn, low enough for the camera behind it to see over
// it; it stands WALL high for the characters.
constexpr float NEAR_WALL = 0.7f;
// Drawn ground beyond the walls, so the camera never sees past its edge.
constexpr float MARGIN = 60;
constexpr float PLATFORM_X = 96, PLATFORM_Z = 1, RAMP_X = 88;
// The kerb along the platform's edge, drawn on its top.
constexpr float KERB = 0.5f;

// A deterministic hash for texture noise.
uint32_t hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Texture coordinates of a quad from its world corners: the two axes the
// face spans, one repeat every `tile` units.
std::array<std::array<float, 2>, 4> worldUV(const Vec3* c, float tile) {
    // The axis the face is most nearly perpendicular to is dropped.
    const Vec3 u = {c[1][0] - c[0][0], c[1][1] - c[0][1], c[1][2] - c[0][2]};
    const Vec3 v = {c[3][0] - c[0][0], c[3][1] - c[0][1], c[3][2] - c[0][2]};
    const float n[3] = {std::fabs(u[1] * v[2] - u[2] * v[1]), std::fabs(u[2] * v[0] - u[0] * v[2]),
                        std::fabs(u[0] * v[1] - u[1] * v[0])};
    int drop = 2;
    if (n[0] >= n[1] && n[0] >= n[2]) drop = 0;
    else if (n[1] >= n[2]) drop = 1;
    const int a = drop == 0 ? 1 : 0, b = drop == 2 ? 1 : 2;
    std::array<std::array<float, 2>, 4> uv;
    for (int k = 0; k < 4; ++k) uv[size_t(k)] = {c[k][size_t(a)] / tile, c[k][size_t(b)] / tile};
    return uv;
}

void worldQuad(MeshBuilder& m, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, float tile = 4) {
    const Vec3 corners[4] = {a, b, c, d};
    m.quad(a, b, c, d, worldUV(corners, tile));
}

// A box of world-textured faces; the bottom is left out (it is never seen).
void worldBox(MeshBuilder& m, const Vec3& lo, const Vec3& hi) {
    const float x0 = lo[0], y0 = lo[1], z0 = lo[2], x1 = hi[0], y1 = hi[1], z1 = hi[2];
    worldQuad(m, {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1});
    worldQuad(m, {x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1});
    worldQuad(m, {x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1});
    worldQuad(m, {x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1});
    worldQuad(m, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1});
}

struct Field {
    MeshBuilder grass{QDM_TEXTURE | QDM_NORMAL, "grass", "grass.png"};
    MeshBuilder path{QDM_TEXTURE | QDM_NORMAL, "path", "path.png"};
    MeshBuilder stone{QDM_TEXTURE | QDM_NORMAL, "stone", "stone.png"};
    MeshBuilder paving{QDM_TEXTURE | QDM_NORMAL, "paving", "paving.png"};
};

// The field as drawn, or (drawn false) the faces its collision triangles
// come from: every wall at full height, nothing beyond the walls.
Field buildField(bool drawn) {
    Field f;
    // Ground: grass on both sides of a path 4 wide, up to the ramp.
    for (float x = 0; x < RAMP_X; x += 8) {
        const float x1 = std::min(x + 8, RAMP_X);
        worldQuad(f.grass, {x, -HALF_WIDTH, 0}, {x1, -HALF_WIDTH, 0}, {x1, -2, 0}, {x, -2, 0});
        worldQuad(f.grass, {x, 2, 0}, {x1, 2, 0}, {x1, HALF_WIDTH, 0}, {x, HALF_WIDTH, 0});
        worldQuad(f.path, {x, -2, 0.02f}, {x1, -2, 0.02f}, {x1, 2, 0.02f}, {x, 2, 0.02f});
    }
    // The ramp, as wide as the field (it has no side to be caught against),
    // the path's earth; the paved platform with a kerb of stone along its
    // edge.
    worldQuad(f.path, {RAMP_X, -HALF_WIDTH, 0}, {PLATFORM_X, -HALF_WIDTH, PLATFORM_Z},
              {PLATFORM_X, HALF_WIDTH, PLATFORM_Z}, {RAMP_X, HALF_WIDTH, 0});
    worldQuad(f.stone, {PLATFORM_X, -HALF_WIDTH, PLATFORM_Z}, {PLATFORM_X + KERB, -HALF_WIDTH, PLATFORM_Z},
              {PLATFORM_X + KERB, HALF_WIDTH, PLATFORM_Z}, {PLATFORM_X, HALF_WIDTH, PLATFORM_Z}, 1);
    worldQuad(f.paving, {PLATFORM_X + KERB, -HALF_WIDTH, PLATFORM_Z}, {LENGTH, -HALF_WIDTH, PLATFORM_Z},
              {LENGTH, HALF_WIDTH, PLATFORM_Z}, {PLATFORM_X + KERB, HALF_WIDTH, PLATFORM_Z});
    // Walls round the field.
    worldBox(f.stone, {-1, -HALF_WIDTH - 1, 0}, {LENGTH + 1, -HALF_WIDTH, drawn ? NEAR_WALL : WALL});
    worldBox(f.stone, {-1, HALF_WIDTH, 0}, {LENGTH + 1, HALF_WIDTH + 1, WALL});
    worldBox(f.stone, {-1, -HALF_WIDTH, 0}, {0, HALF_WIDTH, WALL});
    worldBox(f.stone, {LENGTH, -HALF_WIDTH, 0}, {LENGTH + 1, HALF_WIDTH, WALL});
    // Rocks.
    const float rocks[][6] = {{28, 4, 0, 31, 6.5f, 1.5f}, {47, -7, 0, 50, -4, 2},   {58, 3, 0, 60, 8, 1},
                              {70, -8, 0, 73, -5, 1.2f},  {78, 5, 0, 80.5f, 7, 1.8f}};
    for (const auto& r : rocks) worldBox(f.stone, {r[0], r[1], r[2]}, {r[3], r[4], r[5]});
    if (!drawn) return f;
    // The sides of the ramp and the platform above the low near wall.
    f.stone.triangle({RAMP_X, -HALF_WIDTH, 0}, {PLATFORM_X, -HALF_WIDTH, 0}, {PLATFORM_X, -HALF_WIDTH, PLATFORM_Z});
    worldQuad(f.stone, {PLATFORM_X, -HALF_WIDTH, 0}, {LENGTH, -HALF_WIDTH, 0}, {LENGTH, -HALF_WIDTH, PLATFORM_Z},
              {PLATFORM_X, -HALF_WIDTH, PLATFORM_Z});
    // Grass beyond the walls: before and behind the field, then at its ends.
    const float x0 = -1 - MARGIN, x1 = LENGTH + 1 + MARGIN, y0 = -HALF_WIDTH - 1, y1 = HALF_WIDTH + 1;
    worldQuad(f.grass, {x0, y0 - MARGIN, 0}, {x1, y0 - MARGIN, 0}, {x1, y0, 0}, {x0, y0, 0});
    worldQuad(f.grass, {x0, y1, 0}, {x1, y1, 0}, {x1, y1 + MARGIN, 0}, {x0, y1 + MARGIN, 0});
    worldQuad(f.grass, {x0, y0, 0}, {-1, y0, 0}, {-1, y1, 0}, {x0, y1, 0});
    worldQuad(f.grass, {LENGTH + 1, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {LENGTH + 1, y1, 0});
    return f;
}

std::vector<uint8_t> noiseTexture(int side, uint32_t seed, const uint8_t base[3], int spread, int blotch) {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Coarse blotches over fine grain, tiling at the edges.
            const uint32_t coarse = hash(uint32_t(x / 8 % (side / 8)), uint32_t(y / 8 % (side / 8)), seed);
            const int c = int(coarse % uint32_t(2 * blotch + 1)) - blotch;
            const int g = int(hash(uint32_t(x), uint32_t(y), seed + 1) % uint32_t(2 * spread + 1)) - spread;
            for (int k = 0; k < 3; ++k) rgba.push_back(uint8_t(std::clamp(int(base[k]) + c + g, 0, 255)));
            rgba.push_back(255);
        }
    return rgba;
}

// A flat triangle in z = 0 moved in by `width` on every side, about its
// incentre.
std::array<Vec3, 3> shrunk(const std::array<Vec3, 3>& t, float width) {
    float side[3], sum = 0;
    for (size_t i = 0; i < 3; ++i) {
        const Vec3& p = t[(i + 1) % 3];
        const Vec3& q = t[(i + 2) % 3];
        side[i] = std::hypot(p[0] - q[0], p[1] - q[1]);
        sum += side[i];
    }
    float cx = 0, cy = 0;
    for (size_t i = 0; i < 3; ++i) {
        cx += side[i] * t[i][0] / sum;
        cy += side[i] * t[i][1] / sum;
    }
    const float area =
        0.5f * std::fabs((t[1][0] - t[0][0]) * (t[2][1] - t[0][1]) - (t[2][0] - t[0][0]) * (t[1][1] - t[0][1]));
    const float inradius = 2 * area / sum, k = (inradius - width) / inradius;
    std::array<Vec3, 3> out;
    for (size_t i = 0; i < 3; ++i) out[i] = {cx + (t[i][0] - cx) * k, cy + (t[i][1] - cy) * k, 0};
    return out;
}

}  // namespace

std::string writeFieldModel() {
    const Field f = buildField(true);
    return writers::writeQdm({f.grass.mesh, f.path.mesh, f.stone.mesh, f.paving.mesh});
}

std::string writeFieldTriangles() {
    const Field f = buildField(false);
    std::vector<Vector3> corners;
    for (const MeshBuilder* m : {&f.grass, &f.path, &f.stone, &f.paving}) {
        const auto& faces = m->mesh.faces;
        for (size_t k = 0; k + 2 < faces.size(); k += 3) {
            bool raised = false;
            for (size_t i = 0; i < 3; ++i)
                raised = raised || std::fabs(m->mesh.vertices[faces[k + i]].position[2]) >= 0.1f;
            if (!raised) continue;
            for (size_t i = 0; i < 3; ++i) {
                const float* p = m->mesh.vertices[faces[k + i]].position;
                corners.emplace_back(p[0], p[1], p[2]);
            }
        }
    }
    return writers::writeTerrainFile(corners);
}

std::string writeGrassTexture() {
    const uint8_t base[3] = {70, 140, 60};
    return writers::makeRgbaPng(64, 64, noiseTexture(64, 11, base, 14, 12));
}

std::string writePathTexture() {
    const uint8_t base[3] = {170, 140, 100};
    return writers::makeRgbaPng(64, 64, noiseTexture(64, 23, base, 18, 8));
}

std::string writeStoneTexture() {
    const uint8_t base[3] = {125, 120, 115};
    std::vector<uint8_t> rgba = noiseTexture(64, 37, base, 10, 10);
    // Mortar lines: courses of 16, bricks of 32 offset every other course.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool joint = y % 16 == 0 || (x + (y / 16 % 2) * 16) % 32 == 0;
            if (!joint) continue;
            for (int k = 0; k < 3; ++k) rgba[size_t((y * 64 + x) * 4 + k)] = 80;
        }
    return writers::makeRgbaPng(64, 64, rgba);
}

std::string writeGateModel() {
    MeshBuilder m(QDM_TEXTURE | QDM_NORMAL | writers::QDM_WEIGHTS, "gate", "gate.png");
    // Facing -x: the way the player comes.
    m.box({-1.2f, -1.9f, 0}, {1.2f, 1.9f, 0.1f}, 1);
    m.box({-0.3f, -1.6f, 0.1f}, {0.3f, -1.0f, 3.2f}, 0);
    m.box({-0.3f, 1.0f, 0.1f}, {0.3f, 1.6f, 3.2f}, 0);
    m.box({-0.4f, -1.9f, 3.2f}, {0.4f, 1.9f, 3.8f}, 1);
    m.box({-0.05f, -1.0f, 0.1f}, {0.05f, 1.0f, 3.2f}, 2);
    return writers::writeQdm({m.mesh});
}

std::string writePavingTexture() {
    const uint8_t base[3] = {196, 186, 164};
    std::vector<uint8_t> rgba = noiseTexture(64, 53, base, 8, 10);
    // Flagstones of 32 with dark joints, every other row offset by half.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool joint = y % 32 < 2 || (x + (y / 32 % 2) * 16) % 32 < 2;
            if (!joint) continue;
            for (int k = 0; k < 3; ++k) rgba[size_t((y * 64 + x) * 4 + k)] = 96;
        }
    return writers::makeRgbaPng(64, 64, rgba);
}

std::string writeGatePalette() {
    return writePalette({{140, 135, 130, 255}, {110, 105, 100, 255}, {120, 220, 255, 255}});
}

std::string writePotionModel() {
    MeshBuilder m(QDM_TEXTURE | QDM_NORMAL | writers::QDM_WEIGHTS, "potion", "potion.png");
    m.box({-0.12f, -0.12f, -0.2f}, {0.12f, 0.12f, 0.06f}, 0);
    m.box({-0.05f, -0.05f, 0.06f}, {0.05f, 0.05f, 0.16f}, 1);
    m.box({-0.06f, -0.06f, 0.16f}, {0.06f, 0.06f, 0.22f}, 2);
    m.box({-0.125f, -0.125f, -0.1f}, {0.125f, 0.125f, -0.04f}, 3);
    return writers::writeQdm({m.mesh});
}

std::string writePropArmature() {
    writers::ArmatureSpec spec;
    spec.bones.push_back(writers::ArmatureBone{"root", 255, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}});
    writers::ArmatureAnim stand;
    stand.name = "stand";
    stand.frames = {{writers::PoseRecord()}, {writers::PoseRecord()}};
    spec.anims.push_back(stand);
    return writers::writeArmature(spec);
}

std::string writePotionPalette() {
    return writePalette({{220, 30, 50, 255}, {200, 220, 230, 255}, {140, 90, 50, 255}, {250, 250, 250, 255}});
}

std::string writeFaceIcon(unsigned shirt, unsigned hair, unsigned skin) {
    auto channel = [](unsigned rgb, int k) { return uint8_t((rgb >> (16 - 8 * k)) & 0xff); };
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            unsigned c = shirt;
            if (x >= 8 && x < 24 && y >= 6 && y < 24) c = skin;
            if (x >= 7 && x < 25 && y >= 3 && y < 10) c = hair;
            if (y >= 13 && y < 16 && ((x >= 11 && x < 14) || (x >= 18 && x < 21))) c = 0x202020;
            if (y == 20 && x >= 13 && x < 19) c = 0x803030;
            const bool border = x == 0 || y == 0 || x == 31 || y == 31;
            if (border) c = 0xffffff;
            for (int k = 0; k < 3; ++k) rgba.push_back(channel(c, k));
            rgba.push_back(255);
        }
    return writers::makeRgbaPng(32, 32, rgba);
}

std::string writeLifeBarModel() {
    // The PNG loader keeps an image's bottom row at t = 0: the face's top
    // edge takes t = 1.
    MeshBuilder icon(QDM_TEXTURE, "icon", "icon.png");
    icon.quad({0.02f, -0.18f, 0}, {0.18f, -0.18f, 0}, {0.18f, -0.02f, 0}, {0.02f, -0.02f, 0},
              {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
    MeshBuilder rim(QDM_COLOR, "rim");
    const Rgba light = {170, 175, 190, 255};
    const std::array<std::array<float, 2>, 4> none{};
    const float x0 = 0.22f, x1 = 0.77f, y0 = -0.08f, y1 = -0.02f, t = 0.006f;
    rim.quad({x0, y1 - t, 0}, {x1, y1 - t, 0}, {x1, y1, 0}, {x0, y1, 0}, none, 0, light);
    rim.quad({x0, y0, 0}, {x1, y0, 0}, {x1, y0 + t, 0}, {x0, y0 + t, 0}, none, 0, light);
    rim.quad({x0, y0, 0}, {x0 + t, y0, 0}, {x0 + t, y1, 0}, {x0, y1, 0}, none, 0, light);
    rim.quad({x1 - t, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x1 - t, y1, 0}, none, 0, light);
    // A dark plate under it all, drawn last: on the screen layer it shows
    // only where the digits, the bar and the icon left the pixel free, so
    // the life reads over any ground.
    MeshBuilder plate(QDM_COLOR, "plate");
    plate.quad({0, -0.2f, 0}, {0.79f, -0.2f, 0}, {0.79f, 0, 0}, {0, 0, 0}, none, 0, {20, 24, 34, 255});
    return writers::writeQdm({icon.mesh, rim.mesh, plate.mesh});
}

std::string writeLifeBarPlaceholder() { return writers::makeSolidPng(2, 2, 128, 128, 128, 255); }

std::string writeEnemyArrowModel() {
    MeshBuilder m(0, "arrow");
    m.triangle({0.06f, 0, 0}, {-0.04f, 0.035f, 0}, {-0.04f, -0.035f, 0});
    return writers::writeQdm({m.mesh});
}

std::string writeFirstAidKitModel() {
    // Twelve cells across: cork, glass rim and neck, then the flask filled
    // with red below a bright surface, a gleam on its left.
    static const std::vector<std::string> picture = {
        "....kkkk....", "....KKKK....", "...gggggg...", "....gWWg....", "...gWWWWg...", "..gWWWWWWg..",
        ".gSSSSSSSSg.", ".gRhRRRRRRg.", ".gRhRRRRRDg.", ".gRRRRRRRDg.", "..gRRRRRDg..", "...gggggg...",
    };
    const writers::CellColours colours = {
        {'k', {120, 75, 40, 255}},   {'K', {175, 115, 60, 255}}, {'g', {210, 235, 245, 255}},
        {'W', {90, 130, 165, 255}},  {'S', {255, 95, 95, 255}},  {'R', {220, 30, 40, 255}},
        {'D', {140, 10, 25, 255}},   {'h', {255, 200, 200, 255}},
    };
    return writers::writeQdm({writers::makeCellMesh("kit", picture, 0.1f / 12, colours)});
}

std::string writeCursorModel() {
    MeshBuilder m(QDM_COLOR, "cursor");
    const Rgba rim = {60, 30, 0, 255}, tip = {255, 255, 170, 255}, base = {255, 200, 0, 255};
    for (int k = 0; k < 4; ++k) {
        const float a = float(k) * 1.5707963f, c = std::cos(a), s = std::sin(a);
        // Tip at 0.15 from the middle, base at 0.4.
        auto at = [&](float r, float w) { return Vec3{r * c - w * s, r * s + w * c, 0}; };
        const std::array<Vec3, 3> outer = {at(0.15f, 0), at(0.4f, -0.12f), at(0.4f, 0.12f)};
        // A yellow fill, lighter at the tip, in a dark rim of three quads
        // round it: no face lies over another.
        const std::array<Vec3, 3> inner = shrunk(outer, 0.03f);
        m.triangle(inner[0], inner[1], inner[2], {tip, base, base});
        const std::array<std::array<float, 2>, 4> none{};
        for (size_t i = 0; i < 3; ++i) {
            const size_t j = (i + 1) % 3;
            m.quad(outer[i], outer[j], inner[j], inner[i], none, 0, rim);
        }
    }
    return writers::writeQdm({m.mesh});
}

std::string writeHeroMarkerModel() {
    MeshBuilder m(QDM_COLOR, "marker");
    const float h = 0.175f, top = 0.45f;
    const Vec3 tip = {0, 0, 0};
    const Vec3 corner[4] = {{-h, -h, top}, {h, -h, top}, {h, h, top}, {-h, h, top}};
    // The hero's blue: sides in two shades darkening to the tip, the top
    // lighter.
    const Rgba dark = {20, 45, 120, 255}, sides[2] = {{40, 90, 200, 255}, {60, 115, 230, 255}};
    const Rgba light = {140, 185, 255, 255};
    for (int k = 0; k < 4; ++k) {
        const Rgba& c = sides[k % 2];
        m.triangle(tip, corner[(k + 1) % 4], corner[k], {dark, c, c});
    }
    m.triangle(corner[0], corner[1], corner[2], light);
    m.triangle(corner[0], corner[2], corner[3], light);
    return writers::writeQdm({m.mesh});
}

std::string writeSparkModel() {
    MeshBuilder m(0, "spark");
    const Vec3 top = {0, 0, 0.5f}, bottom = {0, 0, -0.5f};
    const Vec3 ring[4] = {{0.5f, 0, 0}, {0, 0.5f, 0}, {-0.5f, 0, 0}, {0, -0.5f, 0}};
    for (int k = 0; k < 4; ++k) {
        m.triangle(ring[k], ring[(k + 1) % 4], top);
        m.triangle(ring[(k + 1) % 4], ring[k], bottom);
    }
    return writers::writeQdm({m.mesh});
}

std::string writeTrailTexture() {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const float d = std::fabs((float(y) + 0.5f) / 8.0f - 1.0f);
            const uint8_t a = uint8_t(255.0f * std::max(0.0f, 1.0f - d * d));
            rgba.insert(rgba.end(), {255, 255, 255, a});
        }
    return writers::makeRgbaPng(16, 16, rgba);
}

}  // namespace demodata
