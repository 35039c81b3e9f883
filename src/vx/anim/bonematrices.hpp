#pragma once

#include <memory>
#include <vector>

#include "vx/core/alignment_allocator.hpp"
#include "vx/math/matrix.hpp"
#include "vx/anim/armature.hpp"

// One skinning matrix per bone: the bone's world matrix times its offset
// matrix. Storage is 16-byte aligned for the skinning routine.
class VxBoneMatrices {
public:
    explicit VxBoneMatrices(int n);

    // Recomputes every matrix from the armature and the pose. The matrix
    // count, the pose's bone count and the armature's must agree, else
    // std::out_of_range.
    VxBoneMatrices& set(const std::shared_ptr<VxArmatureInstance>& armature, const VxPose& pose);

    const Matrix* get() const { return matrices.empty() ? nullptr : matrices.data(); }
    size_t size() const { return matrices.size(); }

    std::vector<Matrix, AlignmentAllocator<Matrix, 16>> matrices;
};
