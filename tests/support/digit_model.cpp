#include "support/digit_model.hpp"

#include <vector>

#include "support/qdm_writer.hpp"

namespace testsupport {

namespace {

void addQuad(QdmSubMesh& m, float x0, float y0, float x1, float y1, float slant = 0.0f) {
    uint16_t base = uint16_t(m.vertices.size());
    const float xy[4][2] = {{x0, y0}, {x1, y0}, {x1 + slant, y1}, {x0 + slant, y1}};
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

std::string writeDigitModel() {
    // Segments a..g: top, upper right, lower right, bottom, lower left,
    // upper left, middle.
    static const char* const lit[10] = {"abcdef", "bc", "abged", "abgcd", "fgbc",
                                        "afgcd",  "afgedc", "abc", "abcdefg", "abcdfg"};
    const float w = 0.3f, h = 0.45f, t = 0.07f;
    std::vector<QdmSubMesh> meshes;
    for (int d = 0; d < 10; ++d) {
        QdmSubMesh m = glyph(std::string(1, char('0' + d)));
        for (const char* s = lit[d]; *s; ++s) {
            switch (*s) {
                case 'a': addQuad(m, -w, h - t, w, h); break;
                case 'b': addQuad(m, w - t, 0, w, h); break;
                case 'c': addQuad(m, w - t, -h, w, 0); break;
                case 'd': addQuad(m, -w, -h, w, -h + t); break;
                case 'e': addQuad(m, -w, -h, -w + t, 0); break;
                case 'f': addQuad(m, -w, 0, -w + t, h); break;
                case 'g': addQuad(m, -w, -t / 2, w, t / 2); break;
            }
        }
        meshes.push_back(m);
    }
    QdmSubMesh slash = glyph("slash");
    addQuad(slash, -w, -h, -w + 2 * t, h, 2 * w - 2 * t);
    meshes.push_back(slash);
    return writeQdm(meshes);
}

std::string writeDigitMarkerModel() {
    std::vector<QdmSubMesh> meshes;
    for (int d = 0; d <= 10; ++d) {
        QdmSubMesh m = glyph(d < 10 ? std::string(1, char('0' + d)) : std::string("slash"));
        addQuad(m, -0.25f, float(d) - 0.25f, 0.25f, float(d) + 0.25f);
        meshes.push_back(m);
    }
    return writeQdm(meshes);
}

}  // namespace testsupport
