// Fuzzes the armature reader: one image over memory, or a base file merged
// with action files. Input: a first byte whose value mod 4 is the number of
// action files k; with k = 0 the rest is one armature image, else k action
// files follow (each a 16-bit little-endian length and its bytes), then the
// base file. Every armature accepted is read whole, posed and turned into
// bone matrices.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "vx/anim/armature.hpp"
#include "vx/anim/bonematrices.hpp"

namespace {

void exercise(const std::shared_ptr<VxArmatureInstance>& arm) {
    using fuzz::require;
    const int bones = arm->getNumBones(), anims = arm->getNumAnims();
    require(anims >= 1, "at least one animation");
    fuzz::touch(arm->getOffsetMatrices(), sizeof(Matrix) * size_t(bones));
    for (int b = 0; b < bones; ++b) {
        const unsigned p = arm->getParentIndexOf(b);
        require(p == 255 || p < unsigned(bones), "parents are bones");
    }
    for (int a = 0; a < anims; ++a) {
        const int frames = arm->countAnimPoses(a);
        require(frames >= 1, "every animation has frames");
        // Without bones the frames hold nothing (and may number millions).
        for (int f = 0; f < frames && bones > 0; ++f)
            fuzz::touch(arm->getPose(a, f), sizeof(VxPoseBone) * size_t(bones));
    }

    VxCurrentPose pose(arm);
    VxBoneMatrices matrices(bones);
    const double inf = std::numeric_limits<double>::infinity();
    for (int a = 0; a < anims && a < 4; ++a) {
        const double last = arm->countAnimPoses(a) - 1;
        for (double t : {0.0, 0.5, last, last + 0.5, 1e300, inf, -2.0, -1.0, std::nan("")}) {
            pose.update(arm, a, t);
            matrices.set(arm, pose.get());
            fuzz::touch(matrices.get(), sizeof(Matrix) * matrices.size());
        }
    }
}

fuzz::InputFile baseFile(".arm");
fuzz::InputFile actionFiles[3] = {fuzz::InputFile(".act0"), fuzz::InputFile(".act1"), fuzz::InputFile(".act2")};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const unsigned actions = data[0] % 4;
    size_t at = 1;
    try {
        std::shared_ptr<VxArmatureInstance> arm;
        if (actions == 0) {
            auto image = std::make_shared<VxFileData>(data + at, size - at);
            arm = std::make_shared<VxArmatureInstance>(image, "fuzz.arm");
        } else {
            const char* paths[3];
            for (unsigned i = 0; i < actions; ++i) {
                size_t length = size - at >= 2 ? size_t(data[at] | data[at + 1] << 8) : 0;
                at += size - at >= 2 ? 2 : size - at;
                if (length > size - at) length = size - at;
                paths[i] = actionFiles[i].write(data + at, length);
                at += length;
            }
            const char* base = baseFile.write(data + at, size - at);
            arm = VxArmatureInstance::load(base, paths, actions);
        }
        exercise(arm);
    } catch (const std::runtime_error&) {
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
