/*
 * Blends pose records and drives VxCurrentPose. VxPoseBone::blend mixes location and scale
 * linearly with weights l and k and slerps the rotation by k. VxPose::blend applies this to each
 * bone with l = 1 - k. VxCurrentPose::update interpolates between neighbouring frames for times of
 * zero or more. For negative times the first call with a new animation saves the pose and time,
 * and later calls with the same animation fade from it toward frame 0.
 */
#include <cmath>
#include <stdexcept>
#include <string>

#include "vx/anim/armature.hpp"

VxPoseBone& VxPoseBone::blend(const VxPoseBone& from, const VxPoseBone& to, float l, float k) {
    location = Vector3(from.location.x * l + to.location.x * k, from.location.y * l + to.location.y * k,
                       from.location.z * l + to.location.z * k);
    scale = Vector3(from.scale.x * l + to.scale.x * k, from.scale.y * l + to.scale.y * k,
                    from.scale.z * l + to.scale.z * k);
    rotation = from.rotation.slerp(to.rotation, k);
    return *this;
}

VxPose& VxPose::operator=(const VxPoseBone* records) {
    // records must hold at least bones.size() entries.
    for (size_t i = 0; i < bones.size(); ++i) bones[i] = records[i];
    return *this;
}

VxPose& VxPose::blend(const VxPoseBone* from, const VxPoseBone* to, float k) {
    float l = 1.0f - k;
    for (size_t i = 0; i < bones.size(); ++i) bones[i].blend(from[i], to[i], l, k);
    return *this;
}

VxCurrentPose::VxCurrentPose(const VxArmature& armature) : topFrame(-1.0), previousIndex(0) {
    if (!armature) throw std::invalid_argument("a pose without an armature");
    // parse guarantees at least one animation with at least one frame, so frame 0 of animation 0
    // exists.
    pose = VxPose(armature->getPose(0, 0), size_t(armature->getNumBones()));
    topPose = pose;
}

VxCurrentPose& VxCurrentPose::update(const std::shared_ptr<VxArmatureInstance>& armature, int a,
                                     double t) {
    if (!armature) throw std::out_of_range("no armature to pose");
    if (a < 0 || a >= armature->getNumAnims())
        throw std::out_of_range(VxArmatureInstance::noSuch("animation", a, armature->getNumAnims()));
    if (size_t(armature->getNumBones()) != pose.bones.size() || topPose.bones.size() != pose.bones.size())
        throw std::out_of_range("a pose of " + std::to_string(pose.bones.size()) + " bones for an armature of " +
                                std::to_string(armature->getNumBones()));
    if (std::isnan(t)) {
        // Recording a means a later negative time with the same a fades with the earlier saved
        // pose instead of saving a new one.
        previousIndex = a;
        return *this;
    }
    if (t >= 0) {
        // Frame counts are at least 1 (checked when the armature was built).
        int n = armature->countAnimPoses(a);
        double whole;
        double k = std::modf(t, &whole);
        // Example: n = 4, t = 1.25 gives whole 1 and k 0.25, blending frames 1 and 2 with a
        // quarter on frame 2; t = 3 holds frame 3.
        if (whole + 1.0 < double(n)) {
            int i = int(whole) + 1;
            pose.blend(armature->getPose(a, i - 1), armature->getPose(a, i), float(k));
        } else {
            pose = armature->getPose(a, n - 1);
        }
    } else if (previousIndex != a) {
        // The pose itself is left unchanged on this call.
        topPose = pose;
        topFrame = t;
    } else {
        // Example: topFrame -10 and t -4 give k 0.4, 40% saved pose and 60% frame 0; a t below
        // topFrame gives k > 1 and is skipped.
        double k = t / topFrame;
        if (k >= 0.0 && k <= 1.0) pose.blend(armature->getPose(a, 0), topPose.bones.data(), float(k));
    }
    previousIndex = a;
    return *this;
}
