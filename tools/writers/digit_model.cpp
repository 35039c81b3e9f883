#include "writers/digit_model.hpp"

#include <vector>

#include "writers/cell_mesh.hpp"
#include "writers/png.hpp"
#include "writers/qdm.hpp"

namespace writers {

namespace {

// Five cells by seven, a cell a sixth of the one-unit advance: strokes
// two pixels thick where a unit is twelve, and a cell between glyphs.
constexpr float CELL = 1.0f / 6.0f;
const std::vector<std::string> GLYPHS[11] = {
    {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},
    {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."},
    {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"},
    {".###.", "#...#", "....#", "..##.", "....#", "#...#", ".###."},
    {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."},
    {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."},
    {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."},
    {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."},
    {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."},
    {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."},
    {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."},
};

std::string glyphName(int d) { return d < 10 ? std::string(1, char('0' + d)) : std::string("slash"); }

// The glyph in a frame one cell wider on every side, and the cells of that
// frame that touch a stroke (also at a corner): its outline.
std::vector<std::string> framed(const std::vector<std::string>& glyph) {
    std::vector<std::string> out(glyph.size() + 2, std::string(glyph[0].size() + 2, '.'));
    for (size_t r = 0; r < glyph.size(); ++r)
        for (size_t c = 0; c < glyph[r].size(); ++c) out[r + 1][c + 1] = glyph[r][c];
    return out;
}
std::vector<std::string> outlineOf(const std::vector<std::string>& glyph) {
    const std::vector<std::string> f = framed(glyph);
    std::vector<std::string> out(f.size(), std::string(f[0].size(), '.'));
    for (size_t r = 0; r < f.size(); ++r)
        for (size_t c = 0; c < f[r].size(); ++c) {
            if (f[r][c] == '#') continue;
            bool touches = false;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const long rr = long(r) + dr, cc = long(c) + dc;
                    touches = touches || (rr >= 0 && cc >= 0 && size_t(rr) < f.size() && size_t(cc) < f[0].size() &&
                                          f[size_t(rr)][size_t(cc)] == '#');
                }
            if (touches) out[r][c] = '#';
        }
    return out;
}

// The sub-mesh's vertices all at one texture coordinate.
void paint(QdmSubMesh& m, float u, float v) {
    for (QdmVertex& p : m.vertices) {
        p.uv[0] = u;
        p.uv[1] = v;
    }
}

}  // namespace

std::string writeDigitModel() {
    std::vector<QdmSubMesh> meshes;
    for (int d = 0; d <= 10; ++d) meshes.push_back(makeCellMesh(glyphName(d), GLYPHS[d], CELL));
    return writeQdm(meshes);
}

std::string writeOutlinedDigitModel(const std::string& ink) {
    std::vector<QdmSubMesh> meshes;
    for (int d = 0; d <= 10; ++d) {
        // Strokes first: on the screen layer the first face drawn at a
        // pixel stays, so a neighbour's outline never covers a stroke.
        QdmSubMesh m = makeCellMesh(glyphName(d), framed(GLYPHS[d]), CELL);
        QdmSubMesh rim = makeCellMesh(glyphName(d), outlineOf(GLYPHS[d]), CELL);
        paint(m, 0.25f, 0.5f);
        paint(rim, 0.75f, 0.5f);
        const uint16_t base = uint16_t(m.vertices.size());
        m.vertices.insert(m.vertices.end(), rim.vertices.begin(), rim.vertices.end());
        for (uint16_t f : rim.faces) m.faces.push_back(uint16_t(base + f));
        m.format = QDM_TEXTURE;
        m.texture = ink;
        meshes.push_back(m);
    }
    return writeQdm(meshes);
}

std::string writeDigitInkTexture() {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint8_t c = x < 8 ? 255 : 0;
            rgba.insert(rgba.end(), {c, c, c, 255});
        }
    return makeRgbaPng(16, 16, rgba);
}

}  // namespace writers
