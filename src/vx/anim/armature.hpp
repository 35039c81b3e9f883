#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "vx/core/aa.hpp"
#include "vx/core/resource.hpp"
#include "vx/file/path.hpp"
#include "vx/math/matrix.hpp"
#include "vx/math/quaternion.hpp"
#include "vx/math/vector.hpp"

// One bone's transform relative to its parent; also the 40-byte pose record
// of the armature file.
struct VxPoseBone {
    Vector3 location;
    Quaternion rotation;
    Vector3 scale;

    VxPoseBone() : location(0, 0, 0), rotation(0, 0, 0, 1), scale(0, 0, 0) {}
    VxPoseBone(const Vector3& l, const Quaternion& r, const Vector3& s)
        : location(l), rotation(r), scale(s) {}

    // This = from * l + to * k (rotation by shortest-path slerp with k).
    VxPoseBone& blend(const VxPoseBone& from, const VxPoseBone& to, float l, float k);
};
static_assert(sizeof(VxPoseBone) == 40, "pose records are 40 bytes");

// One local transform per bone, in bone order.
struct VxPose {
    std::vector<VxPoseBone> bones;

    VxPose() = default;
    VxPose(const VxPoseBone* records, size_t count) : bones(records, records + count) {}
    VxPose(const VxPose&) = default;
    VxPose& operator=(const VxPose&) = default;

    // Copies as many records as the pose has bones.
    VxPose& operator=(const VxPoseBone* records);
    // Every bone = blend of from[i] and to[i] with weight k on to.
    VxPose& blend(const VxPoseBone* from, const VxPoseBone* to, float k);
};

// A skeleton and its animations, kept as the file image and answered in place.
//
// File layout (little-endian): byte 0 bone count B, byte 1 animation count A,
// A 16-bit frame counts, zero padding to H = (2A + 17) & ~15, B offset
// matrices (48 bytes each), the pose records of every frame of every
// animation (B records of 40 bytes a frame), B parent bytes (255: none),
// B zero-terminated bone names, A zero-terminated animation names.
class VxArmatureInstance : public VxResource {
public:
    // Builds over a file image after checking every count, offset, parent
    // index and name against it; a bad image raises std::runtime_error
    // starting with name. An image that is not 16-byte aligned is copied.
    explicit VxArmatureInstance(const std::shared_ptr<VxFileData>& data,
                                const std::string& name = "armature");
    ~VxArmatureInstance() override;

    // The armature of one file, shared through the cache under the path.
    static std::shared_ptr<VxArmatureInstance> load(const char* path);
    // The base file's skeleton and animations followed by the animations of
    // every action file, cached under "base;act1;act2".
    static std::shared_ptr<VxArmatureInstance> load(const char* base, const char** actionPaths,
                                                    unsigned int n);
    // The cache key of a merged load.
    static std::string mergedKey(const char* base, const char** actionPaths, unsigned int n);

    int getNumBones() const { return data->ptr()[0]; }
    int getNumAnims() const { return data->ptr()[1]; }
    int countAnimPoses(int anim) const {
        const unsigned char* p = data->ptr() + 2 + 2 * anim;
        return p[0] | (p[1] << 8);
    }
    const VxPoseBone* getPose(int anim, int frame) const {
        return animations[size_t(anim)] + size_t(frame) * size_t(getNumBones());
    }
    const Matrix* getOffsetMatrices() const {
        return reinterpret_cast<const Matrix*>(data->ptr() + headerSize(getNumAnims()));
    }
    const Matrix& getOffsetMatrixOf(int bone) const { return getOffsetMatrices()[bone]; }
    unsigned int getParentIndexOf(int bone) const { return parentIndices[bone]; }
    int getBoneIndex(const char* name) const { return boneIndex.get(name, -1); }
    int getAnimIndex(const char* name) const { return animIndex.get(name, -1); }

    const std::shared_ptr<VxFileData>& getData() const { return data; }

    // The text for an index outside the armature, kind "animation" or
    // "bone": "no animation 9 in the armature (animations 0..4)".
    static std::string noSuch(const char* kind, int index, int count);

    // H: the two count bytes and A frame counts padded to a multiple of 16.
    static size_t headerSize(unsigned int numAnims) { return (2 * size_t(numAnims) + 17) & ~size_t(15); }

    VxArmatureInstance(const VxArmatureInstance&) = delete;
    VxArmatureInstance& operator=(const VxArmatureInstance&) = delete;

private:
    std::shared_ptr<VxFileData> data;
    std::vector<const VxPoseBone*> animations;
    const unsigned char* parentIndices;
    VxAA<int> boneIndex;
    VxAA<int> animIndex;
};

using VxArmature = std::shared_ptr<VxArmatureInstance>;

// The pose an animated model shows: sampled from an animation at a time in
// frames, cross-fading from the previous pose when an animation is started at
// a negative time.
class VxCurrentPose {
public:
    explicit VxCurrentPose(const VxArmature& armature);

    // t >= 0 samples animation a at t (the last frame held from N - 1 on,
    // infinity included); t < 0 with a new a saves the pose and t; t < 0 with
    // the same a fades from the saved pose to frame 0 of a. A NaN time leaves
    // the pose as it is. An animation index outside the armature or a pose
    // of another bone count raises std::out_of_range.
    VxCurrentPose& update(const std::shared_ptr<VxArmatureInstance>& armature, int a, double t);
    const VxPose& get() const { return pose; }

    VxPose pose;
    VxPose topPose;
    double topFrame;
    int previousIndex;
};
