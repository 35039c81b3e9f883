/*
 * Builds a VxMeshInstance from a model file. The whole file image is read into data, VxQdm_parse
 * checks it and returns one layout per block, and each SubMesh keeps pointers into that image for
 * its name, weights and vertices. The model's boneCount is the largest among its sub-meshes.
 * Skinned drawing first checks that enough matrices were given; each sub-mesh then skins into the
 * shared scratch buffer and draws.
 */
#include "vx/model/model.hpp"

#include <cstdint>
#include <cstring>
#include <stdexcept>

VxMeshInstance::SubMesh::SubMesh(const unsigned char* image, const VxQdmSubMeshLayout& l,
                                 const std::string& folder)
    : material(image + l.header, folder),
      name(reinterpret_cast<const char*>(image + l.name)),
      weights(nullptr),
      primitive(image + l.header, image + l.faces),  // replaced below
      endp(image + l.end),
      boneCount(l.boneCount) {
    // Without weights the copy starts at the vertices; either way it runs to the end of the block,
    // faces included. Example: a block at offset 4 with a 5-byte name and no texture has its
    // weights at offset 33, which is off a 4-byte boundary whenever the image starts on one, so
    // those bytes get copied.
    size_t from = l.weights ? l.weights : l.vertices;
    const unsigned char* block = image + from;
    if (reinterpret_cast<std::uintptr_t>(block) % 4 != 0) {
        size_t bytes = l.end - from;
        // (bytes + 3) / 4 rounds up, so a tail of 1 to 3 bytes still fits in the float array.
        aligned.reset(new float[(bytes + 3) / 4]);
        std::memcpy(aligned.get(), block, bytes);
        block = reinterpret_cast<const unsigned char*>(aligned.get());
    }
    if (l.weights) weights = reinterpret_cast<const VxBoneWeight*>(block);
    // The vertices keep the same distance from the start of the block in the copy as they have in
    // the image.
    primitive = VxPrimitive(image + l.header, block + (l.vertices - from));
}

const float* VxMeshInstance::SubMesh::getSkinnedVertices(const Matrix* matrices, std::vector<float>& buffer) const {
    // The number of floats the deformed vertices take; for example, 32 bytes a vertex times 100
    // vertices gives 800 floats.
    size_t needed = size_t(VxPrimitive::bytesPerVertex(primitive.format)) * primitive.numVertices / 4;
    if (buffer.size() < needed) buffer.resize(needed, 0.0f);
    // A sub-mesh with no vertex data skips skinning; the returned pointer may then be null if the
    // buffer is empty.
    if (needed == 0) return buffer.data();
    return skinning(primitive.format, matrices, weights, primitive.vertices, primitive.numVertices, buffer.data());
}

VxMeshInstance::VxMeshInstance(const char* p) : path(p), boneCount(0) {
    data = std::make_unique<VxFileData>(p);
    std::string folder = VxPath_dirname(p);
    std::vector<VxQdmSubMeshLayout> layouts = VxQdm_parse(data->ptr(), data->length(), path);
    submeshes.reserve(layouts.size());
    for (const VxQdmSubMeshLayout& l : layouts) {
        submeshes.push_back(std::make_unique<SubMesh>(data->ptr(), l, folder));
        if (l.boneCount > boneCount) boneCount = l.boneCount;
    }
}

// data is declared before submeshes, so the file image is destroyed after the sub-meshes that
// point into it.
VxMeshInstance::~VxMeshInstance() = default;

std::shared_ptr<VxMeshInstance> VxMeshInstance::load(const char* p) {
    return VxCache_load<VxMeshInstance>(p, [p] { return std::make_shared<VxMeshInstance>(p); });
}

const VxMeshInstance::SubMesh& VxMeshInstance::operator[](const char* n) const {
    for (const auto& s : submeshes)
        if (std::strcmp(s->getName(), n) == 0) return *s;
    throw std::out_of_range(std::string(n) + ": no such mesh!");
}

VxMeshInstance::SubMesh& VxMeshInstance::operator[](const char* n) {
    return const_cast<SubMesh&>(static_cast<const VxMeshInstance&>(*this)[n]);
}

void VxMeshInstance::setBlendMode(VxMaterial::BlendMode mode) {
    for (auto& s : submeshes) s->getMaterial().blendMode = mode;
}

void VxMeshInstance::checkBones(size_t n) const {
    // A rigid model has boneCount 0 and never throws. Example: boneCount 3 with n 2 reports bone
    // index 2 at or past the bone count 2.
    if (boneCount > n)
        throw std::out_of_range(path + ": bone index " + std::to_string(boneCount - 1) +
                                " at or past the bone count " + std::to_string(n));
}

void VxMeshInstance::draw(const Matrix* m, size_t n, std::vector<float>& buffer) const {
    checkBones(n);
    for (const auto& s : submeshes) s->draw(m, buffer);
}

void VxMeshInstance::draw(const Matrix* m, size_t n, std::vector<float>& buffer, const VxMaterial& material) const {
    checkBones(n);
    for (const auto& s : submeshes) s->draw(m, buffer, material);
}

void VxMeshInstance::draw(const Matrix* m, size_t n, std::vector<float>& buffer, VxDynamicMaterial& chooser) const {
    checkBones(n);
    int i = 0;
    for (const auto& s : submeshes) {
        // i counts sub-meshes in file order from 0, which matches the indices of
        // operator[](unsigned int).
        const VxMaterial& material = chooser(i++, s->getName(), s->getMaterial());
        s->draw(m, buffer, material);
    }
}
