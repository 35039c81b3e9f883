#pragma once

#include <memory>
#include <vector>

#include "vx/anim/armature.hpp"
#include "vx/anim/bonematrices.hpp"
#include "vx/video/color.hpp"
#include "vx/video/mesh.hpp"
#include "vx/model/model.hpp"
#include "zarv/mesh.hpp"

// The one scratch array every skinned draw deforms into. It grows to the
// largest sub-mesh drawn so far (zero-filled) and never shrinks.
std::vector<float>& skinningBuffer();

// An animated model deformed on the CPU at each draw by its own pose.
// No matrix is pushed: an enclosing transform places it.
class SkinnedMesh : public BasicMeshRenderer {
public:
    enum Mode { STANDARD = 0, SINGLE_COLOR = 1 };

    // Null armature or model: std::invalid_argument.
    SkinnedMesh(const VxArmature& armature, const VxMesh& mesh);

    // Samples the pose of animation `index` at `time` frames and recomputes
    // the bone matrices. Drawing uses whatever the last call left.
    SkinnedMesh& setAnimation(int index, double time);

    const VxArmature& getArmature() const { return armature; }
    const VxBoneMatrices& getBoneMatrices() const { return matrices; }

    // The colour made current; STANDARD: each sub-mesh with its own
    // material; SINGLE_COLOR: all with an untextured, unlit material.
    void draw() const override;

    VxColor color;
    Mode mode = STANDARD;
    VxArmature armature;
    VxCurrentPose currentPose;
    VxBoneMatrices matrices;
    VxMesh mesh;

protected:
    // The STANDARD draw.
    virtual void drawStandard() const;
};

// A skinned mesh whose sub-mesh materials a chooser picks at each draw
// (not asked in single-colour mode).
class DynamicMaterialSkinnedMesh : public SkinnedMesh {
public:
    DynamicMaterialSkinnedMesh(const VxArmature& armature, const VxMesh& mesh,
                               std::shared_ptr<VxDynamicMaterial> chooser);

    std::shared_ptr<VxDynamicMaterial> material;

protected:
    void drawStandard() const override;
};

// A further model deformed by another skinned mesh's bone matrices, placed
// by a transform (whose own child is not drawn). It holds the matrices by
// shared pointer, so it draws on after the other mesh's handle is dropped.
class SubSkinnedMesh : public BasicMeshRenderer {
public:
    // matrices may be an aliasing pointer into the owner; null arguments:
    // std::invalid_argument.
    SubSkinnedMesh(const VxMesh& mesh, std::shared_ptr<const VxBoneMatrices> matrices,
                   std::shared_ptr<MeshTransform> transform);
    // Borrows owner's matrices and keeps owner alive.
    SubSkinnedMesh(const VxMesh& mesh, const std::shared_ptr<const SkinnedMesh>& owner,
                   std::shared_ptr<MeshTransform> transform);

    // Pushes and applies the transform's placement, draws in opaque white
    // with the sub-meshes' own materials, pops (also when drawing throws).
    void draw() const override;

    VxMesh mesh;
    std::shared_ptr<const VxBoneMatrices> matrices;
    std::shared_ptr<MeshTransform> transform;
};
