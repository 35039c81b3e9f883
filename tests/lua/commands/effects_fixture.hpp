// Fixtures of the effect tests: a skinned sprite (one bone that never
// moves, a unit square bound to it) and the Lua globals most tests start
// from.
#pragma once

#include <string>
#include <vector>

#include "support/armature_writer.hpp"
#include "support/qdm_writer.hpp"
#include "support/tempdir.hpp"

namespace effectsfixture {

// An armature of one bone whose single animation has `frames` frames, all
// at rest.
inline std::string restingArmature(int frames) {
    testsupport::ArmatureSpec spec;
    spec.bones.push_back({"root", 255, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}});
    spec.anims.push_back({"play", std::vector<std::vector<testsupport::PoseRecord>>(size_t(frames),
                                                                                  {testsupport::PoseRecord()})});
    return testsupport::writeArmature(spec);
}

// "sprite.arm" (10 frames), "blink.arm" (1 frame), "still.arm" (no
// animation) and "sprite.qdm" (a white square from -s to s bound to the
// bone) in `dir`.
struct SpriteFiles {
    explicit SpriteFiles(const testsupport::TempDir& dir, float s = 0.5f)
        : armature(dir.put("sprite.arm", restingArmature(10))), blink(dir.put("blink.arm", restingArmature(1))),
          still(dir.put("still.arm", testsupport::writeArmature({{{"root", 255, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}}},
                                                                  {}}))),
          model(dir.put("sprite.qdm", testsupport::writeQdm({testsupport::makeSquare(testsupport::QDM_WEIGHTS,
                                                                                      "sprite", s, {0})}))) {}

    // The Lua call that makes the billboard over `arm`.
    std::string billboard(const std::string& arm, const std::string& alpha = "false") const {
        return "commands.createSkinnedBillboard('" + arm + "', '" + model + "', " + alpha + ")";
    }

    std::string armature, blink, still, model;
};

}  // namespace effectsfixture
