/*
 * Draws animated models deformed on the CPU. SkinnedMesh turns an animation index and a time into
 * a pose and bone matrices, and each draw deforms its mesh with them into one shared scratch
 * buffer. DynamicMaterialSkinnedMesh swaps a chosen material into the standard draw.
 * SubSkinnedMesh draws a further mesh with another mesh's matrices under a transform's placement.
 */
#include "zarv/skinned.hpp"

#include <stdexcept>

std::vector<float>& skinningBuffer() {
    static std::vector<float> buffer;
    return buffer;
}

namespace {

// Runs inside the initializer list, so a null armature throws before currentPose and matrices,
// which are built next from it, dereference it.
const VxArmature& checkedArmature(const VxArmature& a) {
    if (!a) throw std::invalid_argument("a skinned mesh without an armature");
    return a;
}

}  // namespace

SkinnedMesh::SkinnedMesh(const VxArmature& a, const VxMesh& m)
    : armature(checkedArmature(a)), currentPose(armature), matrices(armature->getNumBones()), mesh(m) {
    if (!mesh) throw std::invalid_argument("a skinned mesh without a model");
}

SkinnedMesh& SkinnedMesh::setAnimation(int index, double time) {
    currentPose.update(armature, index, time);
    matrices.set(armature, currentPose.get());
    return *this;
}

void SkinnedMesh::drawStandard() const { mesh->draw(matrices, skinningBuffer()); }

void SkinnedMesh::draw() const {
    color.apply();
    if (mode == STANDARD) {
        drawStandard();
    } else {
        const VxMaterial flat;
        mesh->draw(matrices, skinningBuffer(), flat);
    }
}

DynamicMaterialSkinnedMesh::DynamicMaterialSkinnedMesh(const VxArmature& a, const VxMesh& m,
                                                       std::shared_ptr<VxDynamicMaterial> chooser)
    : SkinnedMesh(a, m), material(std::move(chooser)) {}

void DynamicMaterialSkinnedMesh::drawStandard() const {
    if (material)
        mesh->draw(matrices, skinningBuffer(), *material);
    else
        SkinnedMesh::drawStandard();
}

SubSkinnedMesh::SubSkinnedMesh(const VxMesh& m, std::shared_ptr<const VxBoneMatrices> bm,
                               std::shared_ptr<MeshTransform> t)
    : mesh(m), matrices(std::move(bm)), transform(std::move(t)) {
    if (!mesh || !matrices || !transform)
        throw std::invalid_argument("a sub-mesh without a model, bone matrices or transform");
}

// The aliasing shared_ptr points at owner's matrices but shares owner's ownership. A null owner
// passes null, so the delegated constructor throws.
SubSkinnedMesh::SubSkinnedMesh(const VxMesh& m, const std::shared_ptr<const SkinnedMesh>& owner,
                               std::shared_ptr<MeshTransform> t)
    : SubSkinnedMesh(m, owner ? std::shared_ptr<const VxBoneMatrices>(owner, &owner->matrices) : nullptr,
                     std::move(t)) {}

void SubSkinnedMesh::draw() const {
    // Stands in when the transform has no rotation set.
    static const NoRotation noRotation;
    const Rotation& none = noRotation;
    MatrixSetter m(transform->location, transform->rotation ? *transform->rotation : none, transform->scale);
    VxColor().apply();
    mesh->draw(*matrices, skinningBuffer());
}
