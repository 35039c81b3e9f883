// The number-digit model whose glyphs tests find where they land.
#include "support/digit_model.hpp"

#include <vector>

#include "support/qdm_writer.hpp"

namespace testsupport {

namespace {

// Appends four corners and two triangles (0,1,2 and 0,2,3), with indices offset by the vertex
// count already in the mesh, so several quads can share one sub-mesh with 16-bit indices.
void addQuad(QdmSubMesh& m, float x0, float y0, float x1, float y1) {
    uint16_t base = uint16_t(m.vertices.size());
    const float xy[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (auto& p : xy) {
        QdmVertex v;
        v.position[0] = p[0];
        v.position[1] = p[1];
        m.vertices.push_back(v);
    }
    for (uint16_t k : {0, 1, 2, 0, 2, 3}) m.faces.push_back(uint16_t(base + k));
}

QdmSubMesh glyph(const std::string& name) {
    QdmSubMesh m;
    m.format = QDM_NORMAL;
    m.name = name;
    return m;
}

}  // namespace

std::string writeDigitMarkerModel() {
    std::vector<QdmSubMesh> meshes;
    // Eleven glyphs: d 0..9 are named by their digit and d = 10 is named "slash"; each is a
    // 0.5-wide square centred on (0, d), so d = 3 spans y 2.75..3.25.
    for (int d = 0; d <= 10; ++d) {
        QdmSubMesh m = glyph(d < 10 ? std::string(1, char('0' + d)) : std::string("slash"));
        addQuad(m, -0.25f, float(d) - 0.25f, 0.25f, float(d) + 0.25f);
        meshes.push_back(m);
    }
    return writeQdm(meshes);
}

}  // namespace testsupport
