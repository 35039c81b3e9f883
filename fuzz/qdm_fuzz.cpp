// Fuzzes the model file reader, then skins every sub-mesh it accepts with
// exactly as many bone matrices as the reader says it needs, over a copy of
// exactly the block's bytes.

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "fuzz_support.hpp"
#include "vx/video/mesh.hpp"
#include "vx/model/model_file.hpp"

namespace {

unsigned u16(const uint8_t* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }

void check(const uint8_t* p, size_t size, const VxQdmSubMeshLayout& l) {
    using fuzz::require;
    require(l.header + 24 <= l.name && l.name <= l.texture && l.texture <= l.vertices, "fields in order");
    require(l.end <= size && l.end == l.header + VxQdm_blockSize(p + l.header), "the block inside the file");
    const size_t stride = VxPrimitive::bytesPerVertex(l.format);
    require(l.faces == l.vertices + stride * l.lenVertices && l.faces + 6 * size_t(l.lenFaces) <= l.end,
            "vertices and faces inside the block");
    require(std::strlen(reinterpret_cast<const char*>(p + l.name)) < l.texture - l.name, "name inside its field");
    for (size_t k = 0; k < 3 * size_t(l.lenFaces); ++k)
        require(u16(p + l.faces + 2 * k) < l.lenVertices, "face indices below the vertex count");
    require(l.weights ? l.weights + 32 * size_t(l.lenVertices) == l.vertices : l.boneCount == 0,
            "weights just before the vertices");

    // Skinning reads the weights and vertices from an aligned copy, as the
    // model does, and the matrices by the weights' bone indices.
    if (l.lenVertices == 0) return;
    const size_t from = l.weights ? l.weights : l.vertices;
    std::vector<float> block((l.faces - from) / 4);
    std::memcpy(block.data(), p + from, l.faces - from);
    const VxBoneWeight* weights = l.weights ? reinterpret_cast<const VxBoneWeight*>(block.data()) : nullptr;
    const float* vertices = block.data() + (l.vertices - from) / 4;
    std::vector<Matrix> matrices(l.boneCount);
    std::vector<float> out(stride * l.lenVertices / 4);
    skinning(l.format, matrices.data(), weights, vertices, l.lenVertices, out.data());
    fuzz::touch(out.data(), out.size() * sizeof(float));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        for (const VxQdmSubMeshLayout& l : VxQdm_parse(data, size, "fuzz.qdm")) check(data, size, l);
    } catch (const std::runtime_error& e) {
        fuzz::require(std::strncmp(e.what(), "fuzz.qdm: ", 10) == 0, "errors name the file");
    }
    return 0;
}
