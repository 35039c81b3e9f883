// Model fixtures for tests and benchmarks, broken ones included.
#include "support/qdm_writer.hpp"

#include "writers/bytes.hpp"

namespace testsupport {

// Lays out (n + 1) rows of n + 1 vertices, row j after row j - 1, so vertex (i, j) is number k = j
// * (n + 1) + i. Positions run from 0 to 1 on both axes, and each UV equals its position.
QdmSubMesh makeGrid(uint32_t format, int n, int bones) {
    QdmSubMesh m;
    m.format = format;
    m.name = "grid";
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            QdmVertex v;
            v.position[0] = float(i) / float(n);
            v.position[1] = float(j) / float(n);
            v.uv[0] = v.position[0];
            v.uv[1] = v.position[1];
            m.vertices.push_back(v);
            QdmWeight w;
            int k = j * (n + 1) + i;
            for (int q = 0; q < 4; ++q) {
                // Each vertex gets four equal weights on the bones k, k + 1, k + 2 and k + 3,
                // wrapped by the bone count. With k = 5 and bones = 3 that is bones 2, 0, 1 and 2,
                // so one bone can appear twice.
                w.index[q] = uint32_t((k + q) % bones);
                w.value[q] = 0.25f;
            }
            m.weights.push_back(w);
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // The corners of cell (i, j) are a at the lower left, b to its right, c above a and d
            // above b. The cell becomes the triangles a-b-d and a-d-c. For n = 2 and cell (1, 0),
            // a = 1, b = 2, c = 4 and d = 5. The casts cut indices to 16 bits, so (n + 1)^2 must
            // fit in them.
            uint16_t a = uint16_t(j * (n + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + n + 1),
                     d = uint16_t(c + 1);
            m.faces.insert(m.faces.end(), {a, b, d, a, d, c});
        }
    return m;
}

// Vertices at (0,0), (1,0) and (0,1), each UV equal to its position, with non-zero diffuse,
// specular and shininess, so every material field of the format-3 layout is written.
QdmSubMesh makeFormat3Example() {
    QdmSubMesh m;
    m.format = QDM_TEXTURE | QDM_NORMAL;
    m.diffuse = 0.75f;
    m.specular = 0.25f;
    m.shininess = 16;
    m.name = "t";
    m.texture = "a.png";
    const float xy[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (auto& p : xy) {
        QdmVertex v;
        v.position[0] = p[0];
        v.position[1] = p[1];
        v.uv[0] = p[0];
        v.uv[1] = p[1];
        m.vertices.push_back(v);
    }
    m.faces = {0, 1, 2};
    return m;
}

// Each case starts from one square sub-mesh named "sq", written both as a whole file and as a
// single block without the leading count. The cases either splice those bytes or change one field
// before writing.
std::vector<BrokenFile> brokenModelFiles() {
    std::vector<BrokenFile> out;
    const QdmSubMesh sq = makeSquare(QDM_NORMAL, "sq");
    const std::string one = writeQdm({sq});
    const std::string block = writeQdmBlock(sq);

    out.push_back({"0 bytes", "", "is empty"});
    // Three bytes cannot hold the 4-byte count, so they get the same message as an empty file.
    out.push_back({"3 bytes", std::string(3, '\0'), "is empty"});
    std::string count256;
    put32(count256, 256);
    // The count is written as a 4-byte value with put32. The message repeats it in decimal, even
    // when it is 2^32 - 1.
    out.push_back({"count 256", count256, "too many materials(256)"});
    std::string countHuge;
    put32(countHuge, 0xffffffffu);
    out.push_back({"count 4294967295", countHuge, "too many materials(4294967295)"});
    std::string c1;
    put32(c1, 1);
    // A count of 1 followed by 23 zero bytes, 27 bytes in all.
    out.push_back({"count 1 in 27 bytes", c1 + std::string(23, '\0'), "broken"});
    std::string two;
    put32(two, 2);
    out.push_back({"second header short", two + block + std::string(10, '\0'), "broken"});
    // A whole first block, then the first 30 bytes of a second one. The number after "EOF!" is the
    // index of the sub-mesh being read.
    out.push_back({"second block cut", two + block + block.substr(0, 30), "unexpected EOF! 1"});
    out.push_back({"first block cut", one.substr(0, one.size() - 1), "unexpected EOF! 0"});
    // The filler of an odd face count is part of the block.
    QdmSubMesh tri = sq;
    tri.faces = {0, 1, 2};
    std::string oneTri = writeQdm({tri});
    // Three face indices is an odd count. Dropping the last two bytes removes only the filler and
    // leaves the indices whole, yet the read still ends early.
    out.push_back({"filler missing", oneTri.substr(0, oneTri.size() - 2), "unexpected EOF! 0"});
    // Counts at their largest on a tiny file.
    std::string bigCounts = one;
    // Offsets 20 to 23 of the first block, just past the 4-byte count, become 0xff. The test names
    // this both counts at 65535, far more data than the small file holds.
    bigCounts[4 + 20] = bigCounts[4 + 21] = char(0xff);
    bigCounts[4 + 22] = bigCounts[4 + 23] = char(0xff);
    out.push_back({"65535 vertices and faces", bigCounts, "unexpected EOF! 0"});

    QdmSubMesh noZero = sq;
    // With rawFields set, rawName stands as the name field's bytes. "abc" has no terminating zero.
    noZero.rawFields = true;
    noZero.rawName = "abc";
    out.push_back({"name without zero", writeQdm({noZero}), "name of sub-mesh 0 without its zero byte"});
    QdmSubMesh emptyName = noZero;
    emptyName.rawName = "";
    // A name field of no bytes at all gets the same message as a missing zero.
    out.push_back({"name field empty", writeQdm({emptyName}), "name of sub-mesh 0 without its zero byte"});
    QdmSubMesh texNoZero = makeSquare(QDM_TEXTURE, "t");
    texNoZero.rawFields = true;
    // The name here is properly ended and only the texture path lacks its zero. Putting this block
    // after sq makes the message name sub-mesh 1.
    texNoZero.rawName = std::string("t") + '\0';
    texNoZero.rawTexture = "a.png";
    out.push_back({"texture path without zero", writeQdm({sq, texNoZero}),
                   "texture path of sub-mesh 1 without its zero byte"});
    QdmSubMesh noTex = makeSquare(QDM_TEXTURE, "t");
    out.push_back({"texture bit without texture", writeQdm({noTex}), "sub-mesh 0 has the texture bit but no texture"});
    QdmSubMesh emptyTex = noTex;
    emptyTex.rawFields = true;
    emptyTex.rawName = std::string("t") + '\0';
    // A texture field of two zero bytes holds an empty path. It is reported the same way as no
    // texture at all.
    emptyTex.rawTexture = std::string("\0\0", 2);
    out.push_back({"texture path empty string", writeQdm({emptyTex}),
                   "sub-mesh 0 has the texture bit but no texture"});
    QdmSubMesh badFace = sq;
    // The square has 4 vertices, numbered 0 to 3, so index 4 is the first one out of range.
    badFace.faces[4] = 4;
    out.push_back({"face index = vertex count", writeQdm({badFace}),
                   "face index 4 of sub-mesh 0 at or past its vertex count 4"});
    QdmSubMesh noVerts = sq;
    noVerts.vertices.clear();
    // With no vertices even index 0 is out of range.
    noVerts.faces = {0, 0, 0};
    out.push_back({"faces without vertices", writeQdm({noVerts}),
                   "face index 0 of sub-mesh 0 at or past its vertex count 0"});
    QdmSubMesh badBone = makeSquare(QDM_NORMAL | QDM_WEIGHTS, "b");
    // Vertex 2's second weight points at bone 255 and is given the non-zero value 0.5.
    badBone.weights[2].index[1] = 255;
    badBone.weights[2].value[1] = 0.5f;
    out.push_back({"bone index 255", writeQdm({badBone}),
                   "bone index 255 of sub-mesh 0 at or past the bone count 255"});
    return out;
}

}  // namespace testsupport
