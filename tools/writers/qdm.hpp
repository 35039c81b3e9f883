#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writers of ".qdm" model files.
namespace writers {

enum : uint32_t { QDM_TEXTURE = 1, QDM_NORMAL = 2, QDM_COLOR = 4, QDM_WEIGHTS = 8 };

struct QdmVertex {
    float position[3] = {0, 0, 0};
    float uv[2] = {0, 0};
    float normal[3] = {0, 0, 1};
    uint8_t color[4] = {255, 255, 255, 255};
};

struct QdmWeight {
    uint32_t index[4] = {0, 0, 0, 0};
    float value[4] = {1, 0, 0, 0};
};

struct QdmSubMesh {
    uint32_t format = 0;
    float diffuse = 1.0f;
    float specular = 1.0f;
    uint32_t shininess = 8;
    std::string name;       // written with its zero byte
    std::string texture;    // written with its zero byte when not empty
    std::vector<QdmVertex> vertices;
    std::vector<QdmWeight> weights;  // one per vertex with QDM_WEIGHTS
    std::vector<uint16_t> faces;     // three per triangle
    // Raw field contents instead of name / texture (no zero byte added).
    bool rawFields = false;
    std::string rawName, rawTexture;
};

size_t qdmBytesPerVertex(uint32_t format);
// The block's size: header, fields, weights, vertices, faces and filler.
size_t qdmBlockSize(const QdmSubMesh& m);
std::string writeQdmBlock(const QdmSubMesh& m);
std::string writeQdm(const std::vector<QdmSubMesh>& meshes);

// A square of two triangles in the z = 0 plane from (-s, -s) to (s, s),
// facing +z, in the given format, named name; with QDM_WEIGHTS vertex k is
// bound to bone boneOf[k % boneOf.size()] with weight 1.
QdmSubMesh makeSquare(uint32_t format, const std::string& name, float s = 1.0f,
                      const std::vector<uint32_t>& boneOf = {0});

}  // namespace writers
