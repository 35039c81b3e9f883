#include "vx/anim/bonematrices.hpp"

#include <stdexcept>
#include <string>

VxBoneMatrices::VxBoneMatrices(int n) {
    if (n < 0 || n > 255) throw std::out_of_range("bone matrices for " + std::to_string(n) + " bones (0 to 255)");
    if (n > 0) matrices.resize(size_t(n));
}

namespace {

// World matrix of bone i into m[i], parents first when needed. The flag is
// set before the parent is visited, so a cycle ends instead of recursing.
void world(const VxArmatureInstance& arm, const VxPose& pose, Matrix* m, bool* done, int n, int i) {
    if (done[i]) return;
    done[i] = true;
    const VxPoseBone& b = pose.bones[size_t(i)];
    Matrix local(b.location, b.rotation, b.scale);
    unsigned int p = arm.getParentIndexOf(i);
    if (p == 255 || int(p) >= n) {
        m[i] = local;
    } else {
        world(arm, pose, m, done, n, int(p));
        m[i] = m[p] * local;
    }
}

}  // namespace

VxBoneMatrices& VxBoneMatrices::set(const std::shared_ptr<VxArmatureInstance>& armature,
                                    const VxPose& pose) {
    int n = int(matrices.size());
    if (n == 0) return *this;
    if (!armature || armature->getNumBones() != n || pose.bones.size() != size_t(n))
        throw std::out_of_range("bone matrices, armature and pose of different bone counts");
    bool done[256] = {};
    Matrix* m = matrices.data();
    for (int i = n - 1; i >= 0; --i) world(*armature, pose, m, done, n, i);
    const Matrix* offsets = armature->getOffsetMatrices();
    for (int i = n - 1; i >= 0; --i) m[i] = m[i] * offsets[i];
    return *this;
}
