#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The ".qdm" model file, little-endian, no magic number: a 32-bit sub-mesh
// count (at most 255), then one block per sub-mesh:
//   0  vertexFormat u32 (1 texture, 2 normal, 4 colour, 8 bone weights)
//   4  diffuse f32, 8 specular f32, 12 shininess u32
//   16 lenName u16, 18 lenTexturePath u16, 20 lenVertices u16, 22 lenFaces u16
//   24 name field, texture path field (zero-terminated inside the field)
//   bone weights (32 bytes a vertex, with bit 8), vertices, faces (three u16
//   a triangle), 2 filler bytes when lenFaces is odd.

enum : uint32_t { VxQdm_HAS_WEIGHTS = 8 };

// Where one sub-mesh's parts lie in the file image (offsets from its start).
struct VxQdmSubMeshLayout {
    size_t header = 0;
    size_t name = 0;
    size_t texture = 0;
    size_t weights = 0;   // 0 without weights
    size_t vertices = 0;
    size_t faces = 0;
    size_t end = 0;       // where the next block starts
    uint32_t format = 0;
    unsigned int lenVertices = 0;
    unsigned int lenFaces = 0;
    // One more than the largest bone index that skinning reads; 0 without
    // weights.
    unsigned int boneCount = 0;
};

// Checks every count, offset, field, face index and bone index of a model
// file image and gives the sub-mesh layouts. Errors are std::runtime_error
// with the path followed by the reason.
std::vector<VxQdmSubMeshLayout> VxQdm_parse(const unsigned char* data, size_t length, const std::string& path);

// Bytes of one sub-mesh block as its header gives them (header included).
size_t VxQdm_blockSize(const unsigned char* header);
