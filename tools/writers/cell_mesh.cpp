/*
 * Turns a character picture into one sub-mesh of rectangles. Cells are scanned from the top-left.
 * Each unclaimed filled cell grows into the longest run along its row, then down through the rows
 * that repeat that run. The rectangle is marked in the used grid and emitted as four vertices and
 * two triangles.
 */
#include "writers/cell_mesh.hpp"

#include <algorithm>
#include <stdexcept>

namespace writers {

QdmSubMesh makeCellMesh(const std::string& name, const std::vector<std::string>& rows, float cell,
                        const CellColours& colours) {
    QdmSubMesh m;
    m.name = name;
    m.format = colours.empty() ? 0u : uint32_t(QDM_COLOR);
    size_t width = 0;
    for (const std::string& row : rows) width = std::max(width, row.size());
    const size_t height = rows.size();
    auto at = [&](size_t r, size_t c) {
        // Rows shorter than the widest read as empty past their end. The lambda returns '\0' for
        // any cell that is not drawn.
        const char ch = c < rows[r].size() ? rows[r][c] : '.';
        if (ch == '.' || ch == ' ') return '\0';
        if (!colours.empty() && !colours.count(ch)) return '\0';
        return ch;
    };
    std::vector<std::vector<bool>> used(height, std::vector<bool>(width, false));
    // The picture is centred on the origin: 5 columns and 7 rows at cell 1/6 give left = -5/12 and
    // top = 7/12.
    const float left = -0.5f * cell * float(width), top = 0.5f * cell * float(height);
    for (size_t r = 0; r < height; ++r)
        for (size_t c = 0; c < width; ++c) {
            const char ch = at(r, c);
            if (!ch || used[r][c]) continue;
            // The run of this character along the row, then as many rows
            // below as repeat it exactly.
            size_t c1 = c;
            while (c1 < width && at(r, c1) == ch && !used[r][c1]) ++c1;
            // r1 ends one past the last row whose cells c..c1-1 all hold ch and are unclaimed, so
            // merged rectangles never overlap.
            size_t r1 = r + 1;
            for (; r1 < height; ++r1) {
                bool same = true;
                for (size_t k = c; k < c1 && same; ++k) same = at(r1, k) == ch && !used[r1][k];
                if (!same) break;
            }
            for (size_t i = r; i < r1; ++i)
                for (size_t k = c; k < c1; ++k) used[i][k] = true;
            // Faces hold 16-bit indices, so the vertex count must stay within 65535.
            if (m.vertices.size() + 4 > 65535) throw std::length_error("makeCellMesh: too many vertices");
            const float x0 = left + cell * float(c), x1 = left + cell * float(c1);
            // Row r1 lies below row r, so y0 is the bottom edge, because rows go down while y goes
            // up.
            const float y0 = top - cell * float(r1), y1 = top - cell * float(r);
            const uint16_t base = uint16_t(m.vertices.size());
            const float xy[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
            for (const auto& p : xy) {
                QdmVertex v;
                v.position[0] = p[0];
                v.position[1] = p[1];
                if (!colours.empty())
                    for (int i = 0; i < 4; ++i) v.color[i] = colours.at(ch)[size_t(i)];
                m.vertices.push_back(v);
            }
            // The corners run bottom-left, bottom-right, top-right, top-left, so both triangles
            // wind counter-clockwise seen from +z.
            for (uint16_t k : {0, 1, 2, 0, 2, 3}) m.faces.push_back(uint16_t(base + k));
        }
    return m;
}

}  // namespace writers
