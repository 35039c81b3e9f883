#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Writers of armature files.
namespace writers {

struct PoseRecord {
    float location[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};  // x, y, z, w
    float scale[3] = {1, 1, 1};
};

struct ArmatureBone {
    std::string name;
    unsigned int parent = 255;
    float offset[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};  // three rows of four
};

struct ArmatureAnim {
    std::string name;
    std::vector<std::vector<PoseRecord>> frames;  // frames[f][bone]
};

struct ArmatureSpec {
    std::vector<ArmatureBone> bones;
    std::vector<ArmatureAnim> anims;
};

// The file image: counts, frame counts, padding, offset matrices, pose
// records (as many per frame as each frame holds), parents, names.
std::string writeArmature(const ArmatureSpec& spec);

// The size of the header (counts, frame counts and padding) of a file of
// `anims` animations.
size_t armatureHeaderSize(unsigned int anims);

}  // namespace writers
