/*
 * Exercises pose sampling and skinning matrices: VxPoseBone blending, VxCurrentPose picking and
 * cross-fading frames of an armature's animations as time moves, and VxBoneMatrices turning a pose
 * into world-times-offset matrices per bone. Armatures are built in memory from makeArmature
 * specs, and expected poses are computed from the stored frames with the same blend calls, so most
 * comparisons are exact; FLOAT_EQ is kept for worked numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/armature_writer.hpp"
#include "vx/anim/armature.hpp"
#include "vx/anim/bonematrices.hpp"

using namespace testsupport;

namespace {

// Builds an aligned in-memory armature from a spec, named "mem", without going through the cache.
VxArmature fromSpec(const ArmatureSpec& spec) {
    std::string bytes = writeArmature(spec);
    return std::make_shared<VxArmatureInstance>(std::make_shared<VxFileData>(bytes.data(), bytes.size(), true),
                                                "mem");
}

void expectBone(const VxPoseBone& a, const VxPoseBone& b, const char* what) {
    EXPECT_EQ(a.location.x, b.location.x) << what;
    EXPECT_EQ(a.location.y, b.location.y) << what;
    EXPECT_EQ(a.location.z, b.location.z) << what;
    EXPECT_EQ(a.rotation.x, b.rotation.x) << what;
    EXPECT_EQ(a.rotation.y, b.rotation.y) << what;
    EXPECT_EQ(a.rotation.z, b.rotation.z) << what;
    EXPECT_EQ(a.rotation.w, b.rotation.w) << what;
    EXPECT_EQ(a.scale.x, b.scale.x) << what;
    EXPECT_EQ(a.scale.y, b.scale.y) << what;
    EXPECT_EQ(a.scale.z, b.scale.z) << what;
}

// Compares as many records as the pose has bones, so records must hold at least that many.
void expectPose(const VxPose& p, const VxPoseBone* records, const char* what) {
    for (size_t b = 0; b < p.bones.size(); ++b) expectBone(p.bones[b], records[b], what);
}

// Walks the twelve floats from r0.x on, so rows are taken to lie contiguously.
void expectMatrix(const Matrix& a, const Matrix& b, const std::string& what) {
    const float* x = &a.r0.x;
    const float* y = &b.r0.x;
    for (int i = 0; i < 12; ++i) EXPECT_EQ(x[i], y[i]) << what << " lane " << i;
}

const double kInf = std::numeric_limits<double>::infinity();

}  // namespace

TEST(PoseBone, DefaultsAndBlend) {
    VxPoseBone d;
    EXPECT_EQ(d.rotation.w, 1.0f);
    // A default bone has identity rotation but zero scale.
    EXPECT_EQ(d.scale.x, 0.0f);

    VxPoseBone from(Vector3(0, 2, 4), Quaternion(0, 0, 0, 1), Vector3(1, 1, 1));
    VxPoseBone to(Vector3(4, 2, 0), Quaternion(0, 0, 0, 1), Vector3(3, 3, 3));
    VxPoseBone r;
    // The weights apply to from and to in turn: x = 0 * 0.75 + 4 * 0.25 = 1, z = 4 * 0.75 + 0 *
    // 0.25 = 3, scale 1 * 0.75 + 3 * 0.25 = 1.5.
    r.blend(from, to, 0.75f, 0.25f);
    EXPECT_FLOAT_EQ(r.location.x, 1.0f);
    EXPECT_FLOAT_EQ(r.location.z, 3.0f);
    EXPECT_FLOAT_EQ(r.scale.y, 1.5f);

    // Dot 0.97: lane-wise and not renormalised; -0.97: the first is negated.
    float s = std::sqrt(1.0f - 0.97f * 0.97f);
    Quaternion q0(0, 0, 0, 1), q1(0, 0, s, 0.97f);
    from.rotation = q0;
    to.rotation = q1;
    r.blend(from, to, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(r.rotation.z, s * 0.5f);
    EXPECT_FLOAT_EQ(r.rotation.w, (1.0f + 0.97f) * 0.5f);
    // Negating the first quaternion flips the sign of the dot; the blend flips it back, so the
    // result matches the positive case.
    from.rotation = Quaternion(0, 0, 0, -1);
    r.blend(from, to, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(r.rotation.z, s * 0.5f);
    EXPECT_FLOAT_EQ(r.rotation.w, (1.0f + 0.97f) * 0.5f);
}

TEST(CurrentPose, StartsAtTheFirstFrame) {
    VxArmature a = fromSpec(makeArmature(3, {4, 2}));
    VxCurrentPose p(a);
    EXPECT_EQ(p.topFrame, -1.0);
    // A fresh pose shows frame 0 of animation 0, with topFrame -1 and that frame saved as topPose.
    EXPECT_EQ(p.previousIndex, 0);
    ASSERT_EQ(p.get().bones.size(), 3u);
    expectPose(p.get(), a->getPose(0, 0), "start");
    expectPose(p.topPose, a->getPose(0, 0), "saved");
    // Animation 0 at -0.5 blends frame 0 with itself.
    p.update(a, 0, -0.5);
    expectPose(p.get(), a->getPose(0, 0), "-0.5");
}

TEST(CurrentPose, SamplingAndHoldingTheLastFrame) {
    VxArmature a = fromSpec(makeArmature(2, {1, 10}));
    VxCurrentPose p(a);
    // An animation of one frame shows that frame at any time, including huge and infinite ones.
    for (double t : {0.0, 0.5, 3.75, 1e300, kInf}) {
        p.update(a, 0, t);
        expectPose(p.get(), a->getPose(0, 0), "N=1");
    }
    p.update(a, 1, 8.25);
    VxPose want(a->getPose(1, 8), 2);
    // 8.25 blends frame 8 toward frame 9 with weight 0.25, so x lies a quarter of the way, at
    // 1008.25.
    want.blend(a->getPose(1, 8), a->getPose(1, 9), 0.25f);
    expectPose(p.get(), want.bones.data(), "8.25");
    EXPECT_FLOAT_EQ(p.get().bones[0].location.x, 1008.25f);
    for (double t : {9.0, 9.5, 100.0, 1e19, kInf}) {
        // Each time is preceded by 8.5, so seeing frame 9 proves the time is clamped to the last
        // frame rather than left unchanged.
        p.update(a, 1, 8.5);
        p.update(a, 1, t);
        expectPose(p.get(), a->getPose(1, 9), "last frame");
    }
    p.update(a, 1, 3.0);
    expectPose(p.get(), a->getPose(1, 3), "whole frame");
    // A NaN time changes nothing.
    p.update(a, 1, std::nan(""));
    expectPose(p.get(), a->getPose(1, 3), "NaN");
}

TEST(CurrentPose, CrossFade) {
    VxArmature a = fromSpec(makeArmature(2, {5, 3, 2, 4}));
    VxCurrentPose p(a);
    p.update(a, 1, 1.5);
    VxPose shown = p.get();

    // Switching animations at a negative time starts a fade: the shown pose stays, is saved as
    // topPose, and the start time goes into topFrame.
    p.update(a, 3, -5.0);
    expectPose(p.get(), shown.bones.data(), "start keeps the pose");
    EXPECT_EQ(p.topFrame, -5.0);
    expectPose(p.topPose, shown.bones.data(), "saved");

    // At -2.5, halfway from -5 to 0, the first frame of the new animation and the saved pose mix
    // at 0.5.
    p.update(a, 3, -2.5);
    VxPose half = shown;
    half.blend(a->getPose(3, 0), shown.bones.data(), 0.5f);
    expectPose(p.get(), half.bones.data(), "halfway");
    EXPECT_FLOAT_EQ(p.get().bones[0].location.x, (3000.0f + 1001.5f) / 2);

    p.update(a, 3, 0.0);
    expectPose(p.get(), a->getPose(3, 0), "frame 0");

    // Below the start time the pose stays.
    p.update(a, 1, 2.0);
    p.update(a, 3, -5.0);
    // -7 lies beyond the fade's start of -5, so the pose of animation 1 at 2.0 is still shown.
    p.update(a, 3, -7.0);
    expectPose(p.get(), a->getPose(1, 2), "k = 1.4");
    p.update(a, 3, -kInf);
    expectPose(p.get(), a->getPose(1, 2), "-inf");
}

TEST(CurrentPose, BadAnimationIndexIsAnError) {
    VxArmature a = fromSpec(makeArmature(2, {1, 1}));
    VxArmature other = fromSpec(makeArmature(3, {1}));
    VxCurrentPose p(a);
    const struct {
        const VxArmature& armature;
        int animation;
        const char* message;
    } cases[] = {
        {a, 2, "no animation 2 in the armature (animations 0..1)"},
        {a, -1, "no animation -1 in the armature (animations 0..1)"},
        {other, 0, "a pose of 2 bones for an armature of 3"},
    };
    // An index outside 0..getNumAnims()-1, or a pose sized for another armature, throws
    // out_of_range with these messages.
    for (const auto& c : cases) {
        try {
            p.update(c.armature, c.animation, 0.0);
            ADD_FAILURE() << c.message << ": no error";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // With a count of zero the message says the armature has none instead of giving a range.
    EXPECT_EQ(VxArmatureInstance::noSuch("bone", 0, 0), "no bone 0 in the armature (it has none)");
}

TEST(BoneMatrices, IdentityAtStartAndEmpty) {
    VxBoneMatrices m(3);
    ASSERT_EQ(m.size(), 3u);
    // The buffer is 16-byte aligned and starts as identity matrices.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m.get()) % 16, 0u);
    expectMatrix(m.get()[2], Matrix(), "identity");
    VxBoneMatrices none(0);
    EXPECT_EQ(none.get(), nullptr);
    VxArmature a = fromSpec(makeArmature(2, {1}));
    VxPose pose(a->getPose(0, 0), 2);
    // A zero-size set has no matrices to fill and does nothing, while a set whose pose doesn't
    // match the three-bone buffer throws out_of_range.
    EXPECT_NO_THROW(none.set(a, pose));
    EXPECT_EQ(none.size(), 0u);
    EXPECT_THROW(m.set(a, pose), std::out_of_range);
}

TEST(BoneMatrices, WorldTimesOffset) {
    ArmatureSpec spec = makeArmature(3, {2});
    VxArmature a = fromSpec(spec);
    VxCurrentPose p(a);
    p.update(a, 0, 1.0);
    VxBoneMatrices m(3);
    m.set(a, p.get());
    const auto& b = p.get().bones;
    Matrix l0(b[0].location, b[0].rotation, b[0].scale);
    Matrix l1(b[1].location, b[1].rotation, b[1].scale);
    Matrix l2(b[2].location, b[2].rotation, b[2].scale);
    // The chain built by makeArmature multiplies each parent's world matrix by the child's local
    // one.
    Matrix w1 = l0 * l1;
    Matrix w2 = w1 * l2;
    expectMatrix(m.get()[0], l0 * a->getOffsetMatrixOf(0), "bone 0");
    expectMatrix(m.get()[1], w1 * a->getOffsetMatrixOf(1), "bone 1");
    expectMatrix(m.get()[2], w2 * a->getOffsetMatrixOf(2), "bone 2");
    // Bone 2's offset moves its origin back: a point at the bone's rest
    // position (2, 0, 0) lands where the posed bone puts its origin.
    Vector3 v = m.get()[2] * Vector3(2, 0, 0);
    Vector3 o = w2 * Vector3(0, 0, 0);
    EXPECT_FLOAT_EQ(v.x, o.x);
    EXPECT_FLOAT_EQ(v.y, o.y);
}

// Bone order must not matter: listing the chain child first has to give the same matrix for each
// bone.
TEST(BoneMatrices, ChildFirstChainEqualsParentFirst) {
    ArmatureSpec parentFirst = makeArmature(3, {2});
    for (int b = 0; b < 3; ++b) parentFirst.bones[size_t(b)].offset[7] = float(b) * 0.25f;
    // The same chain listed child first: new bone j is old bone 2 - j.
    ArmatureSpec childFirst = parentFirst;
    for (int j = 0; j < 3; ++j) {
        childFirst.bones[size_t(j)] = parentFirst.bones[size_t(2 - j)];
        for (size_t f = 0; f < 2; ++f) childFirst.anims[0].frames[f][size_t(j)] = parentFirst.anims[0].frames[f][size_t(2 - j)];
    }
    // The parents are renumbered for the new order, bone 2 becoming the root.
    childFirst.bones[0].parent = 1;
    childFirst.bones[1].parent = 2;
    childFirst.bones[2].parent = 255;
    VxArmature pa = fromSpec(parentFirst), ca = fromSpec(childFirst);
    VxCurrentPose pp(pa), cp(ca);
    pp.update(pa, 0, 0.5);
    cp.update(ca, 0, 0.5);
    VxBoneMatrices pm(3), cm(3);
    pm.set(pa, pp.get());
    cm.set(ca, cp.get());
    for (int j = 0; j < 3; ++j) expectMatrix(cm.get()[j], pm.get()[2 - j], "bone " + std::to_string(j));
    // Recomputing gives the same again (no stale world matrices).
    cm.set(ca, cp.get());
    for (int j = 0; j < 3; ++j) expectMatrix(cm.get()[j], pm.get()[2 - j], "again " + std::to_string(j));
}
