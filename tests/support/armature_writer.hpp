// Armatures for tests and benchmarks, and broken ones, beside the writer.
#pragma once

#include <string>
#include <vector>

#include "writers/armature.hpp"

namespace testsupport {

using namespace writers;

// The record that makeArmature puts at animation a, frame f, bone b:
// location (1000a + f, b, 0.5), scale (1, 1, 1), rotation about z by
// 0.1(f + 1) radians.
PoseRecord recordOf(int a, int f, int b);

// A chain of bones (bone i's parent is i - 1) named "bone<i>", animations
// named "<prefix><a>" with the given frame counts and recordOf poses (the
// animation numbers start at firstAnim). With bones = 0 and poseBones > 0 it
// makes an action file whose frames hold poseBones records.
ArmatureSpec makeArmature(int bones, const std::vector<int>& frameCounts, const std::string& prefix = "anim",
                          int firstAnim = 0, int poseBones = -1);

// One bone "blade" that turns about Z by 0.1 rad per frame over the 31
// frames of animation 0 ("swing") and stands still in animation 1
// ("stand"); the file image.
std::string writeTurningBone();

// A malformed armature file with the end of the error message it must give
// (the message starts with the file's path, then ": ").
struct BrokenFile {
    std::string label;
    std::string bytes;
    std::string message;  // after "<path>: "
};
std::vector<BrokenFile> brokenArmatureFiles();

}  // namespace testsupport
