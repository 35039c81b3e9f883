#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vx/core/resource.hpp"
#include "vx/video/color.hpp"
#include "vx/video/mesh.hpp"
#include "vx/model/model.hpp"

// One compiled OpenGL display list and the textures its calls bind.
// Main thread, with the OpenGL context current.
class VxDisplayListInstance : public VxResource {
public:
    // Every sub-mesh of the model with its own material; keeps the texture
    // of every textured sub-mesh (once per sub-mesh).
    explicit VxDisplayListInstance(const std::shared_ptr<VxMeshInstance>& mesh);
    VxDisplayListInstance(const VxMaterial& material, const VxPrimitive& primitive);
    // The primitive drawn as a triangle fan; the flag's value is not read.
    VxDisplayListInstance(const VxMaterial& material, const VxPrimitive& primitive, bool fan);
    // The colour made current, then the primitive.
    VxDisplayListInstance(const VxColor& color, const VxMaterial& material, const VxPrimitive& primitive);
    // Whatever draw does when called once with arg. An exception from it
    // still ends the list, then propagates.
    VxDisplayListInstance(const void* arg, void (*draw)(const void*));
    ~VxDisplayListInstance() override;

    void call() const;

    uint32_t getName() const { return dl; }
    const std::vector<VxTexture>& getTextures() const { return textures; }

    VxDisplayListInstance(const VxDisplayListInstance&) = delete;
    VxDisplayListInstance& operator=(const VxDisplayListInstance&) = delete;

private:
    template <typename Record>
    void record(Record r);
    void keep(const VxMaterial& material);

    uint32_t dl;
    std::vector<VxTexture> textures;
};

using VxDisplayList = std::shared_ptr<VxDisplayListInstance>;

// The list of a model file, cached under the path (the blend mode, when
// given, applies to the first compile only and is not part of the key).
VxDisplayList VxDisplayList_load(const char* path);
VxDisplayList VxDisplayList_load(const char* path, VxMaterial::BlendMode mode);
