/*
 * Exercises the armature loader: the byte layout of an armature image, queries on bones and
 * animations, rejection of broken or truncated images, caching of loads by path, and merging
 * action files onto a base armature. Images come from the support writer, writeArmature applied to
 * a makeArmature spec, and are either handed over in memory through fromBytes or written to a
 * temporary folder and loaded by path, which goes through VxCache. Error messages start with the
 * file path, with "mem" for in-memory images, or with the merged cache key when the fault belongs
 * to the merge as a whole.
 */
#include <gtest/gtest.h>

#include <ios>
#include <stdexcept>

#include "support/armature_writer.hpp"
#include "support/cache_test.hpp"
#include "support/tempdir.hpp"
#include "vx/core/resource.hpp"
#include "vx/anim/armature.hpp"

using namespace testsupport;

namespace {

// Builds an instance straight from bytes, bypassing the cache; the name "mem" becomes the prefix
// of any error message, and aligned is passed through to VxFileData.
VxArmature fromBytes(const std::string& bytes, bool aligned = true) {
    return std::make_shared<VxArmatureInstance>(std::make_shared<VxFileData>(bytes.data(), bytes.size(), aligned),
                                                "mem");
}

// Checks a sample of lanes against the record the writer produced for animation a, frame f, bone
// b, with the three indexes streamed so a failure names the record.
void expectRecord(const VxPoseBone& got, int a, int f, int b) {
    PoseRecord r = recordOf(a, f, b);
    EXPECT_EQ(got.location.x, r.location[0]) << a << "/" << f << "/" << b;
    EXPECT_EQ(got.location.y, r.location[1]);
    EXPECT_EQ(got.rotation.z, r.rotation[2]);
    EXPECT_EQ(got.rotation.w, r.rotation[3]);
    EXPECT_EQ(got.scale.x, r.scale[0]);
}

using ArmatureFiles = CacheTest;

}  // namespace

TEST(Armature, HeaderSizeAndLayout) {
    // Headers grow in 16-byte steps: one to seven bones fit in 16 bytes, eight need 32, and 255
    // need 512.
    EXPECT_EQ(VxArmatureInstance::headerSize(1), 16u);
    EXPECT_EQ(VxArmatureInstance::headerSize(3), 16u);
    EXPECT_EQ(VxArmatureInstance::headerSize(7), 16u);
    EXPECT_EQ(VxArmatureInstance::headerSize(8), 32u);
    EXPECT_EQ(VxArmatureInstance::headerSize(255), 512u);

    VxArmature a = fromBytes(writeArmature(makeArmature(2, {1, 2, 3})));
    const unsigned char* base = a->getData()->ptr();
    // Two bones and animations of 1, 2 and 3 frames: the offset matrices follow the 16-byte
    // header, and poses start at 112, so each offset matrix takes 48 bytes (96 for two).
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(a->getOffsetMatrices()) - base, 16);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(a->getPose(0, 0)) - base, 112);
    // Each frame stores a record per bone, 80 bytes for two bones; animation 1 starts after
    // animation 0's single frame, and frame 1 of animation 2 lies after 1 + 2 frames plus one
    // more.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(a->getPose(1, 0)) - base, 112 + 80);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(a->getPose(2, 1)) - base, 112 + 80 * 3 + 80);

    VxArmature eight = fromBytes(writeArmature(makeArmature(1, std::vector<int>(8, 1))));
    // With eight bones the header grows to 32 bytes, so the offset matrices move with it.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(eight->getOffsetMatrices()) - eight->getData()->ptr(), 32);
}

TEST(Armature, Queries) {
    ArmatureSpec spec = makeArmature(3, {2, 4});
    // Changing one lane of bone 1's offset shows getOffsetMatrixOf reads that bone's own matrix,
    // with r0.w holding lane 3.
    spec.bones[1].offset[3] = 7.5f;
    VxArmature a = fromBytes(writeArmature(spec));
    EXPECT_EQ(a->getNumBones(), 3);
    EXPECT_EQ(a->getNumAnims(), 2);
    EXPECT_EQ(a->countAnimPoses(0), 2);
    EXPECT_EQ(a->countAnimPoses(1), 4);
    for (int an = 0; an < 2; ++an)
        for (int f = 0; f < a->countAnimPoses(an); ++f)
            for (int b = 0; b < 3; ++b) expectRecord(a->getPose(an, f)[b], an, f, b);
    // 255 marks a bone with no parent; in the spec makeArmature builds, bone 2's parent is bone 1.
    EXPECT_EQ(a->getParentIndexOf(0), 255u);
    EXPECT_EQ(a->getParentIndexOf(2), 1u);
    EXPECT_EQ(a->getOffsetMatrixOf(1).r0.w, 7.5f);
    EXPECT_EQ(a->getBoneIndex("bone2"), 2);
    EXPECT_EQ(a->getAnimIndex("anim1"), 1);
    // Unknown names give -1, and bone names are not found by getAnimIndex.
    EXPECT_EQ(a->getBoneIndex("nope"), -1);
    EXPECT_EQ(a->getAnimIndex("bone0"), -1);
}

TEST(Armature, SameNamesFindTheLaterOneAndBonelessFilesWork) {
    ArmatureSpec spec = makeArmature(0, {1, 1, 1});
    // With two animations sharing one name, the lookup returns the later index, 2, not 0; the same
    // spec checks that zero bones load.
    spec.anims[2].name = spec.anims[0].name;
    VxArmature a = fromBytes(writeArmature(spec));
    EXPECT_EQ(a->getAnimIndex("anim0"), 2);
    EXPECT_EQ(a->getNumBones(), 0);
}

TEST_F(ArmatureFiles, BrokenFilesGiveTheirMessages) {
    for (const BrokenFile& b : brokenArmatureFiles()) {
        // Every broken image is tried twice, by path and from memory, and both must give the same
        // message after their own prefix.
        std::string p = dir.put("broken.arm", b.bytes);
        try {
            VxArmatureInstance::load(p.c_str());
            ADD_FAILURE() << b.label << ": loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), p + ": " + b.message) << b.label;
        }
        // A failed load leaves nothing cached under the path.
        EXPECT_EQ(VxCache_get(p.c_str()), nullptr) << b.label;
        // The same image handed over directly.
        try {
            fromBytes(b.bytes);
            ADD_FAILURE() << b.label << ": built";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "mem: " + b.message) << b.label;
        }
    }
}

TEST_F(ArmatureFiles, EveryTruncationFailsCleanly) {
    std::string good = writeArmature(makeArmature(3, {2, 3}));
    // Every proper prefix of a valid image, including the empty one, must throw runtime_error
    // rather than read past the end.
    for (size_t n = 0; n < good.size(); ++n) EXPECT_THROW(fromBytes(good.substr(0, n)), std::runtime_error) << n;
    EXPECT_NO_THROW(fromBytes(good));
}

TEST_F(ArmatureFiles, UnreadableFileIsAnInputOutputError) {
    std::string p = dir.file("missing.arm");
    // A file that can't be read gives std::ios_base::failure rather than runtime_error, and
    // nothing is cached.
    EXPECT_THROW(VxArmatureInstance::load(p.c_str()), std::ios_base::failure);
    EXPECT_EQ(VxCache_get(p.c_str()), nullptr);
}

TEST_F(ArmatureFiles, LoadIsCachedByPath) {
    std::string p = dir.put("a.arm", writeArmature(makeArmature(2, {2})));
    VxArmature a = VxArmatureInstance::load(p.c_str());
    // A second load of the same path returns the same instance, whose data is 16-byte aligned.
    EXPECT_EQ(VxArmatureInstance::load(p.c_str()), a);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a->getData()->ptr()) % 16, 0u);
    // The cache doesn't keep the armature alive: once the last shared pointer is dropped, the
    // instance is gone.
    std::weak_ptr<VxArmatureInstance> weak = a;
    a.reset();
    EXPECT_TRUE(weak.expired());
}

TEST_F(ArmatureFiles, MergedLayout) {
    std::string base = dir.put("base.arm", writeArmature(makeArmature(20, {3, 4, 5, 6, 7})));
    // The action file has no bones, and its extra arguments number its two animations from 5 for a
    // 20-bone base, so its records and names match merged indexes 5 and 6.
    std::string act = dir.put("act.arm", writeArmature(makeArmature(0, {10, 12}, "act", 5, 20)));
    const char* acts[] = {act.c_str()};
    VxArmature m = VxArmatureInstance::load(base.c_str(), acts, 1);
    // Five base animations plus two actions give seven, in order: base animation 4 keeps its 7
    // frames and the actions follow with 10 and 12.
    ASSERT_EQ(m->getNumAnims(), 7);
    EXPECT_EQ(m->getNumBones(), 20);
    EXPECT_EQ(m->countAnimPoses(4), 7);
    EXPECT_EQ(m->countAnimPoses(5), 10);
    EXPECT_EQ(m->countAnimPoses(6), 12);
    for (int a = 0; a < 7; ++a)
        for (int f = 0; f < m->countAnimPoses(a); ++f)
            for (int b = 0; b < 20; b += 19) expectRecord(m->getPose(a, f)[b], a, f, b);
    EXPECT_EQ(m->getAnimIndex("anim4"), 4);
    EXPECT_EQ(m->getAnimIndex("act5"), 5);
    EXPECT_EQ(m->getAnimIndex("act6"), 6);
    EXPECT_EQ(m->getBoneIndex("bone19"), 19);
    EXPECT_EQ(m->getParentIndexOf(19), 18u);
    // The offset matrices come from the base, and stay 16-byte aligned in the merged copy.
    EXPECT_EQ(m->getOffsetMatrixOf(3).r0.w, -3.0f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m->getOffsetMatrices()) % 16, 0u);
    // The merged image is itself a well-formed armature file.
    EXPECT_EQ(fromBytes(std::string(reinterpret_cast<const char*>(m->getData()->ptr()), m->getData()->length()))
                  ->getNumAnims(),
              7);
}

TEST_F(ArmatureFiles, MergedCacheKeys) {
    std::string base = dir.put("a.arm", writeArmature(makeArmature(2, {1})));
    std::string b = dir.put("b.arm", writeArmature(makeArmature(0, {2}, "b", 1, 2)));
    std::string c = dir.put("c.arm", writeArmature(makeArmature(0, {3}, "c", 1, 2)));
    // The cache key is the base path alone when there are no actions, otherwise the base and each
    // action path joined by ";" in the given order.
    EXPECT_EQ(VxArmatureInstance::mergedKey(base.c_str(), nullptr, 0), base);
    const char* bc[] = {b.c_str(), c.c_str()};
    const char* cb[] = {c.c_str(), b.c_str()};
    EXPECT_EQ(VxArmatureInstance::mergedKey(base.c_str(), bc, 2), base + ";" + b + ";" + c);

    VxArmature single = VxArmatureInstance::load(base.c_str());
    EXPECT_EQ(VxArmatureInstance::load(base.c_str(), nullptr, 0), single);
    VxArmature m1 = VxArmatureInstance::load(base.c_str(), bc, 2);
    VxArmature m2 = VxArmatureInstance::load(base.c_str(), cb, 2);
    VxArmature m3 = VxArmatureInstance::load(base.c_str(), bc, 1);
    // Order and count are part of the key, so reversing the actions or using only the first gives
    // different armatures.
    EXPECT_NE(m1, m2);
    EXPECT_NE(m1, m3);
    EXPECT_EQ(VxArmatureInstance::load(base.c_str(), bc, 2), m1);
    EXPECT_EQ(std::dynamic_pointer_cast<VxArmatureInstance>(VxCache_get((base + ";" + b + ";" + c).c_str())), m1);
    EXPECT_EQ(m1->countAnimPoses(1), 2);
    EXPECT_EQ(m2->countAnimPoses(1), 3);
    // Action files used in a merge are not cached under their own paths.
    EXPECT_EQ(VxCache_get(b.c_str()), nullptr);

    // Without a live single load, the merged load with no action file
    // registers an equal armature under the base path.
    single.reset();
    VxArmature again = VxArmatureInstance::load(base.c_str(), nullptr, 0);
    EXPECT_EQ(again->getNumAnims(), 1);
    EXPECT_EQ(VxArmatureInstance::load(base.c_str()), again);
}

TEST_F(ArmatureFiles, MergedErrors) {
    // The base has 200 animations; the error cases push the merged total past the limit or give
    // action files shapes the merge refuses.
    std::string base = dir.put("base.arm", writeArmature(makeArmature(3, std::vector<int>(200, 1))));
    std::string many = dir.put("many.arm", writeArmature(makeArmature(0, std::vector<int>(56, 1), "m", 0, 3)));
    std::string ok = dir.put("ok.arm", writeArmature(makeArmature(0, {1}, "x", 0, 3)));
    std::string own = dir.put("own.arm", writeArmature(makeArmature(2, {1}, "o", 0, 3)));
    std::string more = dir.put("more.arm", writeArmature(makeArmature(4, {1})));
    std::string shortPoses = dir.put("short.arm", writeArmature(makeArmature(0, {1}, "s", 0, 2)));
    ArmatureSpec zero = makeArmature(0, {1}, "z", 0, 3);
    std::string zbytes = writeArmature(zero);
    // Clearing this byte of the written image is what gives animation 0 of zero.arm no frames.
    zbytes[2] = 0;
    std::string zeroFrames = dir.put("zero.arm", zbytes);
    std::string missing = dir.file("missing.arm");

    struct Case {
        std::vector<std::string> acts;
        std::string file;  // the path the message starts with; empty: the key
        std::string message;
    };
    // 200 + 56 makes 256 and 200 + 1 + 1 + 56 makes 258, both over the limit and reported under
    // the merged key; faults of one action file are reported under its own path.
    std::vector<Case> cases = {
        {{many}, "", "too many animations(256)"},
        {{ok, ok, many}, "", "too many animations(258)"},
        {{own}, own, "action file with bones of its own(2)"},
        {{ok, more}, more, "action file with more bones(4) than the base(3)"},
        {{shortPoses}, shortPoses, "shorter than its counts describe"},
        {{zeroFrames}, zeroFrames, "animation 0 has no frames"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> acts;
        for (const auto& s : c.acts) acts.push_back(s.c_str());
        std::string key = VxArmatureInstance::mergedKey(base.c_str(), acts.data(), unsigned(acts.size()));
        try {
            VxArmatureInstance::load(base.c_str(), acts.data(), unsigned(acts.size()));
            ADD_FAILURE() << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), (c.file.empty() ? key : c.file) + ": " + c.message);
        }
        // A failed merge caches nothing under its key.
        EXPECT_EQ(VxCache_get(key.c_str()), nullptr);
    }
    std::vector<const char*> fit = {many.c_str()};
    // 199 + 56 = 255 still fits.
    std::string base199 = dir.put("b199.arm", writeArmature(makeArmature(3, std::vector<int>(199, 1))));
    EXPECT_EQ(VxArmatureInstance::load(base199.c_str(), fit.data(), 1)->getNumAnims(), 255);
    std::vector<const char*> gone = {missing.c_str()};
    // A missing action file is an I/O failure, as for a single load.
    EXPECT_THROW(VxArmatureInstance::load(base.c_str(), gone.data(), 1), std::ios_base::failure);
}
