// Armature fixtures for tests and benchmarks, broken ones included.
#include "support/armature_writer.hpp"

#include <cmath>
#include <cstdint>

#include "writers/bytes.hpp"

namespace testsupport {

// For example, a = 1, f = 2, b = 0 gives location (1002, 0, 0.5) and z, w = sin 0.15, cos 0.15, a
// half angle of 0.15 for a 0.3 rad turn.
PoseRecord recordOf(int a, int f, int b) {
    PoseRecord r;
    r.location[0] = float(1000 * a + f);
    r.location[1] = float(b);
    r.location[2] = 0.5f;
    double h = 0.05 * (f + 1);
    r.rotation[2] = float(std::sin(h));
    r.rotation[3] = float(std::cos(h));
    return r;
}

std::string writeTurningBone() {
    ArmatureSpec spec;
    spec.bones.push_back(ArmatureBone{"blade"});
    for (int a = 0; a < 2; ++a) {
        ArmatureAnim anim;
        anim.name = a == 0 ? "swing" : "stand";
        for (int f = 0; f < 31; ++f) {
            PoseRecord r;
            // Half angle 0.05f, so frame f of "swing" has turned 0.1f rad. "stand" keeps the half
            // angle at 0, so its z, w are (0, 1).
            const double half = a == 0 ? 0.05 * f : 0.0;
            r.rotation[2] = float(std::sin(half));
            r.rotation[3] = float(std::cos(half));
            anim.frames.push_back({r});
        }
        spec.anims.push_back(anim);
    }
    return writeArmature(spec);
}

ArmatureSpec makeArmature(int bones, const std::vector<int>& frameCounts, const std::string& prefix,
                          int firstAnim, int poseBones) {
    ArmatureSpec spec;
    // A negative poseBones gives every bone a record in each frame.
    if (poseBones < 0) poseBones = bones;
    for (int b = 0; b < bones; ++b) {
        ArmatureBone bone;
        bone.name = "bone" + std::to_string(b);
        // Bone 0 gets 255, and every other bone points at the one before it.
        bone.parent = b == 0 ? 255u : unsigned(b - 1);
        bone.offset[3] = float(-b);  // moves a bound point back to the bone's origin
        spec.bones.push_back(bone);
    }
    for (size_t i = 0; i < frameCounts.size(); ++i) {
        // Numbering continues from firstAnim, so both names and recordOf values differ between
        // armatures built with different starts.
        int a = firstAnim + int(i);
        ArmatureAnim anim;
        anim.name = prefix + std::to_string(a);
        for (int f = 0; f < frameCounts[i]; ++f) {
            std::vector<PoseRecord> frame;
            for (int b = 0; b < poseBones; ++b) frame.push_back(recordOf(a, f, b));
            anim.frames.push_back(frame);
        }
        spec.anims.push_back(anim);
    }
    return spec;
}

std::vector<BrokenFile> brokenArmatureFiles() {
    std::vector<BrokenFile> out;
    // Three bones and two animations with 2 and 1 frames. The parent bytes follow 3 × 48 bytes of
    // bones and 3 frames × 3 bones × 40 bytes of poses.
    const std::string good = writeArmature(makeArmature(3, {2, 1}));
    const size_t h = armatureHeaderSize(2);
    const size_t parents = h + 48 * 3 + 40 * 3 * 3;

    out.push_back({"empty", "", "shorter than its header"});
    out.push_back({"one byte", std::string(1, '\x03'), "shorter than its header"});
    out.push_back({"header cut", good.substr(0, h - 1), "shorter than its header"});
    std::string noAnims = good;
    // Zeroing byte 1 must make the file read as having no animations.
    noAnims[1] = 0;
    out.push_back({"no animations", noAnims, "no animations"});
    std::string zeroFrames = good;
    // Zeroing bytes 4 and 5 must give animation 1 a frame count of 0. Bytes 2 and 3 hold the count
    // that the huge case below sets to 65535.
    zeroFrames[4] = zeroFrames[5] = 0;
    out.push_back({"frame count 0", zeroFrames, "animation 1 has no frames"});
    // Ends 4 bytes before the parents, inside the pose data.
    out.push_back({"poses cut", good.substr(0, parents - 4), "shorter than its counts describe"});
    // Keeps the parents of bones 0 and 1 only.
    out.push_back({"parents cut", good.substr(0, parents + 2), "shorter than its counts describe"});
    std::string badParent = good;
    // Bone 1's parent becomes 3, equal to the bone count.
    badParent[parents + 1] = 3;
    out.push_back({"parent index 3 of 3", badParent, "bone 1 has parent index 3 (bone count 3)"});
    std::string cycle = good;
    cycle[parents + 0] = 2;  // 0 -> 2 -> 1 -> 0
    out.push_back({"parent cycle", cycle, "parent cycle at bone 0"});
    std::string self = good;
    // Bone 2 is made its own parent.
    self[parents + 2] = 2;
    out.push_back({"own parent", self, "parent cycle at bone 2"});
    // Bone names start right after the parents; cut inside them and inside
    // the animation names.
    out.push_back({"bone name unterminated", good.substr(0, parents + 3 + 8), "bone name 1 without its zero byte"});
    out.push_back({"anim name unterminated", good.substr(0, good.size() - 1),
                   "animation name 1 without its zero byte"});
    // Ends just after the last parent byte.
    out.push_back({"no names at all", good.substr(0, parents + 3), "bone name 0 without its zero byte"});
    // A huge frame count on a short file must not wrap any offset.
    std::string huge = good;
    // 65535 frames demand far more bytes than the file holds.
    huge[2] = huge[3] = char(0xff);
    out.push_back({"frame count 65535", huge, "shorter than its counts describe"});
    return out;
}

}  // namespace testsupport
