#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "vx/core/resource.hpp"
#include "vx/file/path.hpp"
#include "vx/math/matrix.hpp"
#include "vx/anim/bonematrices.hpp"
#include "vx/video/mesh.hpp"
#include "vx/model/model_file.hpp"

// A loaded ".qdm" model: the whole file image with one sub-mesh per block
// pointing into it (see model_file.hpp for the layout).
class VxMeshInstance : public VxResource {
public:
    class SubMesh : public VxResource {
    public:
        // Over a checked block; the texture, when the format has one, is
        // loaded from folder joined with the stored path.
        SubMesh(const unsigned char* image, const VxQdmSubMeshLayout& layout, const std::string& folder);

        const VxMaterial& getMaterial() const { return material; }
        VxMaterial& getMaterial() { return material; }
        const char* getName() const { return name; }
        const VxBoneWeight* getWeights() const { return weights; }
        const VxPrimitive& getPrimitive() const { return primitive; }
        // Where the next block starts in the file image.
        const void* end() const { return endp; }
        // One more than the largest bone index its skinning reads.
        unsigned int getBoneCount() const { return boneCount; }

        // Deforms the vertices by the matrices into buffer (grown, never
        // shrunk, to this sub-mesh's size) and returns its storage. The
        // caller has checked the bone count.
        const float* getSkinnedVertices(const Matrix* matrices, std::vector<float>& buffer) const;

        void draw() const { primitive.draw(material); }
        void draw(const VxMaterial& m) const { primitive.draw(m); }
        void draw(const Matrix* matrices, std::vector<float>& buffer) const {
            primitive.draw(material, getSkinnedVertices(matrices, buffer));
        }
        void draw(const Matrix* matrices, std::vector<float>& buffer, const VxMaterial& m) const {
            primitive.draw(m, getSkinnedVertices(matrices, buffer));
        }

        SubMesh(const SubMesh&) = delete;
        SubMesh& operator=(const SubMesh&) = delete;

    private:
        VxMaterial material;
        const char* name;
        // Weights, vertices and faces copied to 16-byte aligned storage when
        // the strings leave them at an odd place in the image.
        std::unique_ptr<float[]> aligned;
        const VxBoneWeight* weights;
        VxPrimitive primitive;
        const void* endp;
        unsigned int boneCount;
    };

    // Reads and checks a model file without the cache. Errors are
    // std::runtime_error starting with the path; an unreadable file or
    // texture passes its own error through.
    explicit VxMeshInstance(const char* path);
    ~VxMeshInstance() override;

    // The model cached under the path, else read and cached.
    static std::shared_ptr<VxMeshInstance> load(const char* path);

    unsigned int length() const { return unsigned(submeshes.size()); }
    const SubMesh& operator[](unsigned int i) const { return *submeshes.at(i); }
    SubMesh& operator[](unsigned int i) { return *submeshes.at(i); }
    // The first sub-mesh of that name; std::out_of_range "<name>: no such mesh!".
    const SubMesh& operator[](const char* name) const;
    SubMesh& operator[](const char* name);

    void setBlendMode(VxMaterial::BlendMode mode);

    // The matrices skinned drawing needs: one more than the largest bone
    // index of any sub-mesh (0 for a rigid model).
    unsigned int getBoneCount() const { return boneCount; }
    const std::string& getPath() const { return path; }
    const VxFileData& getData() const { return *data; }

    // Rigid drawing, each sub-mesh with its own material.
    void draw() const {
        for (const auto& s : submeshes) s->draw();
    }

    // Skinned drawing into a scratch buffer that only grows. numMatrices is
    // the length of the matrix array; a model that needs more raises
    // std::out_of_range naming the file, before anything is drawn.
    void draw(const Matrix* matrices, size_t numMatrices, std::vector<float>& buffer) const;
    // Every sub-mesh with the given material.
    void draw(const Matrix* matrices, size_t numMatrices, std::vector<float>& buffer, const VxMaterial& m) const;
    // Sub-mesh i with chooser(i, its name, its own material).
    void draw(const Matrix* matrices, size_t numMatrices, std::vector<float>& buffer,
              VxDynamicMaterial& chooser) const;

    void draw(const VxBoneMatrices& m, std::vector<float>& buffer) const { draw(m.get(), m.size(), buffer); }
    void draw(const VxBoneMatrices& m, std::vector<float>& buffer, const VxMaterial& material) const {
        draw(m.get(), m.size(), buffer, material);
    }
    void draw(const VxBoneMatrices& m, std::vector<float>& buffer, VxDynamicMaterial& chooser) const {
        draw(m.get(), m.size(), buffer, chooser);
    }

    VxMeshInstance(const VxMeshInstance&) = delete;
    VxMeshInstance& operator=(const VxMeshInstance&) = delete;

private:
    void checkBones(size_t numMatrices) const;

    std::unique_ptr<VxFileData> data;
    std::vector<std::unique_ptr<SubMesh>> submeshes;
    std::string path;
    unsigned int boneCount;
};

using VxMesh = std::shared_ptr<VxMeshInstance>;
