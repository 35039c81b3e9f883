/*
 * Serialises sub-meshes into the .qdm layout: a uint32 mesh count, then per block a header, name
 * and texture fields, optional weights, vertices and triangle indices. qdmBlockSize measures a
 * block by writing it, so the two always agree.
 */
#include "writers/qdm.hpp"

#include "writers/bytes.hpp"

namespace writers {

namespace {
// An empty texture takes no bytes, so its length field reads 0.
std::string field(const std::string& s) { return s.empty() ? std::string() : s + '\0'; }
}  // namespace

size_t qdmBytesPerVertex(uint32_t f) {
    // Floats per vertex times 4, with the four colour bytes taking one float slot.
    // QDM_TEXTURE|QDM_COLOR gives 4*(3+2+1) = 24.
    return 4 * (3 + ((f & QDM_TEXTURE) ? 2 : 0) + ((f & QDM_NORMAL) ? 3 : 0) + ((f & QDM_COLOR) ? 1 : 0));
}

size_t qdmBlockSize(const QdmSubMesh& m) { return writeQdmBlock(m).size(); }

std::string writeQdmBlock(const QdmSubMesh& m) {
    std::string name = m.rawFields ? m.rawName : m.name + '\0';
    std::string tex = m.rawFields ? m.rawTexture : field(m.texture);
    std::string s;
    put32(s, m.format);
    putf(s, m.diffuse);
    putf(s, m.specular);
    put32(s, m.shininess);
    put16(s, unsigned(name.size()));
    put16(s, unsigned(tex.size()));
    put16(s, unsigned(m.vertices.size()));
    put16(s, unsigned(m.faces.size() / 3));
    s += name;
    s += tex;
    if (m.format & QDM_WEIGHTS)
        for (size_t k = 0; k < m.vertices.size(); ++k) {
            // Vertices beyond the weights list get the default weight of bone 0 with value 1.
            QdmWeight w = k < m.weights.size() ? m.weights[k] : QdmWeight();
            for (int i = 0; i < 4; ++i) {
                put32(s, w.index[i]);
                putf(s, w.value[i]);
            }
        }
    for (const QdmVertex& v : m.vertices) {
        for (float f : v.position) putf(s, f);
        if (m.format & QDM_TEXTURE)
            for (float f : v.uv) putf(s, f);
        if (m.format & QDM_NORMAL)
            for (float f : v.normal) putf(s, f);
        if (m.format & QDM_COLOR) s.append(reinterpret_cast<const char*>(v.color), 4);
    }
    // Trailing indices that do not make a whole triangle are dropped, which matches the count in
    // the header.
    for (size_t i = 0; i < m.faces.size() / 3 * 3; ++i) put16(s, m.faces[i]);
    // An odd triangle count leaves 6n face bytes, 2 short of a multiple of 4.
    if ((m.faces.size() / 3) % 2) put16(s, 0xeeee);  // filler, never read
    return s;
}

std::string writeQdm(const std::vector<QdmSubMesh>& meshes) {
    std::string s;
    put32(s, uint32_t(meshes.size()));
    for (const auto& m : meshes) s += writeQdmBlock(m);
    return s;
}

QdmSubMesh makeSquare(uint32_t format, const std::string& name, float s, const std::vector<uint32_t>& boneOf) {
    QdmSubMesh m;
    m.format = format;
    m.name = name;
    const float xy[4][2] = {{-s, -s}, {s, -s}, {s, s}, {-s, s}};
    for (int k = 0; k < 4; ++k) {
        QdmVertex v;
        v.position[0] = xy[k][0];
        v.position[1] = xy[k][1];
        v.uv[0] = xy[k][0] > 0 ? 1.0f : 0.0f;
        v.uv[1] = xy[k][1] > 0 ? 1.0f : 0.0f;
        m.vertices.push_back(v);
        QdmWeight w;
        // Bones cycle through boneOf, so the default {0} binds all four corners to bone 0.
        w.index[0] = boneOf[size_t(k) % boneOf.size()];
        m.weights.push_back(w);
    }
    m.faces = {0, 1, 2, 0, 2, 3};
    return m;
}

}  // namespace writers
