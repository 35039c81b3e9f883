// Skinned-mesh renderers over generated armatures and models: the roles
// they answer, posing from the node's clock, blend modes, merged
// armatures, and bone-transformed points.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lua/host/host.hpp"
#include "stand_ins.hpp"
#include "support/armature_writer.hpp"
#include "support/qdm_writer.hpp"
#include "support/tempdir.hpp"
#include "vx/core/resource.hpp"
#include "vx/model/model.hpp"
#include "zarv/skinned.hpp"

namespace {

using luahost::Host;
using standins::enter;
using standins::update;
using standins::Walker;
using namespace testsupport;

// Two bones; "walk" (31 frames), "idle" (5), "jump" (1) at indices 0, 1,
// 2; a square bound to bone 0. Also an action file with one more
// animation ("wave", 4 frames) for merging.
struct Files {
    // Writes a two-bone armature with three animations, a square model bound to bone 0, and a
    // one-animation action file into a temporary directory. Each test then creates skinned-mesh
    // commands by running Lua through a Host. The tests check the roles a command answers,
    // animation lookups, posing from the Walker's timer, blend and colour modes, merged
    // animations, and bone-transformed points. Rig declares `files` before `host` and the command,
    // so the files exist before the Lua chunk that loads them runs. Files clears the resource
    // cache when it is destroyed.
    TempDir dir;
    std::string armature, model, action;

    Files() {
        ArmatureSpec spec = makeArmature(2, {31, 5, 1});
        spec.anims[0].name = "walk";
        spec.anims[1].name = "idle";
        spec.anims[2].name = "jump";
        armature = dir.put("body.arm", writeArmature(spec));
        ArmatureSpec extra = makeArmature(0, {4}, "wave", 7, 2);
        extra.anims[0].name = "wave";
        action = dir.put("wave.arm", writeArmature(extra));
        model = dir.put("body.qdm", writeQdm({makeSquare(QDM_WEIGHTS, "body", 1.0f, {0})}));
    }
    ~Files() { VxCache_clear(); }

    // Quotes both paths as Lua string literals, ready to be spliced in as the first two arguments.
    std::string args() const { return "'" + armature + "', '" + model + "'"; }
};

struct Rig {
    Files files;
    Host host;
    std::shared_ptr<Command> c;
    Walker w;

    // Replaces the first "ARGS" with the two quoted paths. For example,
    // "commands.createAlphaSkinMesh(ARGS, 1)" becomes createAlphaSkinMesh('…/body.arm',
    // '…/body.qdm', 1).
    explicit Rig(const std::string& make = "commands.createSkinMesh(ARGS)") {
        std::string chunk = "c = " + make;
        const size_t at = chunk.find("ARGS");
        if (at != std::string::npos) chunk.replace(at, 4, files.args());
        host.ok(chunk);
        c = host.command("c");
    }
    // Returns null when the drawable is not a SkinnedMesh, which is why tests assert it is
    // non-null before using it.
    std::shared_ptr<SkinnedMesh> mesh() const { return std::dynamic_pointer_cast<SkinnedMesh>(c->getMesh()); }
};

TEST(SkinMesh, AnswersTheAnimationsOfItsArmature) {
    Rig r;
    EXPECT_EQ(r.c->countAnimations(), 3);
    const struct {
        const char* name;
        int index;
    } names[] = {{"walk", 0}, {"idle", 1}, {"jump", 2}, {"run", -1}, {"", -1}};
    for (const auto& n : names) EXPECT_EQ(r.c->getAnimationIndexOf(n.name), n.index) << n.name;
    const struct {
        int index;
        double time;
    } times[] = {{0, 30.0}, {1, 4.0}, {2, 0.0}, {3, 30.0}, {-1, 30.0}};
    for (const auto& t : times) EXPECT_EQ(r.c->getAnimationTimeOf(t.index), t.time) << t.index;
    r.host.ok("assert(commands.getAnimationTimeOf(c, 0) == 30)\n"
              "assert(commands.getAnimationIndexOf(c, 'jump') == 2)\n"
              "assert(commands.countAnimations(c) == 3)\n"
              "assert(commands.getBoneIndexOf(c, 'bone1') == 1)\n");
    // The command answers as itself only for the ANIMATION, ARMATURE and MESH roles, and as null
    // for every other role.
    for (int t = 0; t < Animator::TYPE_TOTAL; ++t) {
        const bool answers = t == Animator::ANIMATION || t == Animator::ARMATURE || t == Animator::MESH;
        EXPECT_EQ(r.c->find(Animator::Type(t)), answers ? r.c.get() : nullptr) << t;
    }
    ASSERT_NE(r.mesh(), nullptr);
    EXPECT_EQ(r.c->getMesh(), r.c->getMesh()) << "the same drawable each time";
    EXPECT_EQ(&r.c->getArmature(), &r.mesh()->armature);
    EXPECT_EQ(&r.c->getBoneMatrices(), &r.mesh()->matrices);
}

// The root bone's matrix carries its pose's location: (1000 a + t, 0, 0.5)
// for animation a at frame t (between frames interpolated).
TEST(SkinMesh, PosesFromTheClockOnEnterAndUpdateOnly) {
    Rig r;
    auto x = [&r] { return r.c->getBoneMatrices().matrices[0].r0.w; };
    // Animation 1 at frame 2.5 gives a root x of 1000 * 1 + 2.5 = 1002.5.
    r.w.timer.current = Timer::Item{2.5, 1, Timer::NONE};
    EXPECT_EQ(r.c->executeCommand(r.w, enter()), Animator::CONTINUE);
    EXPECT_FLOAT_EQ(x(), 1002.5f);
    // The timer moves to animation 0, frame 7, but the events that follow must leave the pose
    // unchanged until an UPDATE comes.
    r.w.timer.current = Timer::Item{7, 0, Timer::NONE};
    for (auto t : {Animator::Event::RENDER, Animator::Event::LEAVE, Animator::Event::ATTACK})
        EXPECT_EQ(r.c->executeCommand(r.w, Animator::Event(t)), Animator::CONTINUE);
    EXPECT_FLOAT_EQ(x(), 1002.5f) << "only ENTER and UPDATE pose";
    r.c->executeCommand(r.w, update(1));
    EXPECT_FLOAT_EQ(x(), 7.0f);
    // Animation 5 is beyond the three the armature has, so posing throws out_of_range.
    r.w.timer.current = Timer::Item{0, 5, Timer::NONE};
    EXPECT_THROW(r.c->executeCommand(r.w, update(1)), std::out_of_range) << "an animation the armature lacks";
}

TEST(SkinMesh, SingleColorModeStoresTheColourEitherWay) {
    Rig r;
    r.c->setSingleColorMode(true, VxColor(255, 0, 0, 255));
    EXPECT_EQ(r.mesh()->mode, SkinnedMesh::SINGLE_COLOR);
    r.c->setSingleColorMode(false, VxColor(1, 2, 3, 4));
    EXPECT_EQ(r.mesh()->mode, SkinnedMesh::STANDARD);
    EXPECT_EQ(r.mesh()->color, VxColor(1, 2, 3, 4));
}

TEST(SkinMesh, BlendModeGoesIntoTheSharedModel) {
    // The two commands load the same model object, so the later mode 3 (SCREEN) overwrites the
    // blend mode set by mode 1 for both. Modes 4, -1 and 0/0 (NaN in Lua) are rejected as bad
    // argument #3.
    Rig r("commands.createAlphaSkinMesh(ARGS, 1)");
    auto first = r.mesh();
    r.host.ok("d = commands.createAlphaSkinMesh('" + r.files.armature + "', '" + r.files.model + "', 3)");
    EXPECT_EQ(first->mesh, std::dynamic_pointer_cast<SkinnedMesh>(r.host.command("d")->getMesh())->mesh);
    EXPECT_EQ((*first->mesh)[0u].getMaterial().blendMode, VxMaterial::SCREEN) << "the later call, for both";
    for (const char* mode : {"4", "-1", "0/0"})
        EXPECT_NE(r.host.run("commands.createAlphaSkinMesh('" + r.files.armature + "', '" + r.files.model + "', " +
                             mode + ")")
                      .find("bad argument #3"),
                  std::string::npos)
            << mode;
}

TEST(SkinMesh, MergesExtraAnimationFiles) {
    // An empty table leaves the three base animations. Adding the action file appends "wave" at
    // index 3, with time 3.0 (4 frames minus one). A string instead of a table is rejected as bad
    // argument #3.
    Rig r("commands.createSkinMeshWith(ARGS, {})");
    EXPECT_EQ(r.c->countAnimations(), 3) << "an empty table: the base file alone";
    EXPECT_EQ(r.c->getArmature()->getNumBones(), 2);
    r.host.ok("d = commands.createSkinMeshWith('" + r.files.armature + "', '" + r.files.model + "', {'" +
              r.files.action + "'})");
    auto d = r.host.command("d");
    EXPECT_EQ(d->countAnimations(), 4);
    EXPECT_EQ(d->getAnimationIndexOf("wave"), 3);
    EXPECT_EQ(d->getAnimationTimeOf(3), 3.0);
    EXPECT_NE(r.host.run("commands.createSkinMeshWith('" + r.files.armature + "', '" + r.files.model + "', 'x')")
                  .find("bad argument #3"),
              std::string::npos);
}

TEST(SkinMesh, DynamicMaterialRendererKeepsItsChooser) {
    Files files;
    Host host;
    auto material = std::make_shared<standins::CountingMaterial>();
    // The material object shared with Lua must reach the drawable unchanged. Passing a command in
    // its place is rejected as bad argument #3.
    host.setShared<VxDynamicMaterial>("m", material);
    host.ok("c = commands.createDynamicMaterialSkinMesh(" + files.args() + ", m)");
    auto mesh = std::dynamic_pointer_cast<DynamicMaterialSkinnedMesh>(host.command("c")->getMesh());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->material, material);
    EXPECT_EQ(host.command("c")->countAnimations(), 3);
    EXPECT_NE(host.run("commands.createDynamicMaterialSkinMesh(" + files.args() + ", c)").find("bad argument #3"),
              std::string::npos);
}

TEST(SkinMesh, LoaderErrorsReachTheScript) {
    Files files;
    Host host;
    const std::string missing = files.dir.file("missing.arm");
    // The loader's error, naming the missing file, reaches the script. Leaving out the model path
    // is reported as bad argument #2.
    EXPECT_NE(host.run("commands.createSkinMesh('" + missing + "', '" + files.model + "')").find("missing.arm"),
              std::string::npos);
    EXPECT_NE(host.run("commands.createSkinMesh('" + files.armature + "')").find("bad argument #2"), std::string::npos);
}

// A private pose and matrices: the point (0, 0, 0) moved by a bone is the
// bone's translation, the same the renderer computes for that pose.
TEST(SkinMesh, BoneTransformedPoints) {
    Rig r;
    // The arguments are: command, pose, matrices, animation, time, bone, then the point. The point
    // (0, 0, 0) moved by bone 1 gives bone 1's translation. The point (1, 0, 0) moved by bone 0
    // gives r0.x + r0.w.
    r.host.ok("pose, matrices = commands.createPoseAndMatrices(c)\n"
              "x, y, z = commands.getVertexOfArmatureTransform(c, pose, matrices, 1, 2, 1, 0, 0, 0)\n"
              "px = commands.getVertexOfArmatureTransform(c, pose, matrices, 1, 2, 0, 1, 0, 0)\n");
    EXPECT_EQ(r.host.shared<VxCurrentPose>("pose")->pose.bones.size(), 2u);
    EXPECT_EQ(r.host.shared<VxBoneMatrices>("matrices")->size(), 2u);
    // Poses the command at the same animation 1 and time 2 used in Lua, so its matrices match the
    // values computed from the private pose.
    r.w.timer.current = Timer::Item{2, 1, Timer::NONE};
    r.c->executeCommand(r.w, update(1));
    const Matrix& bone1 = r.c->getBoneMatrices().matrices[1];
    EXPECT_FLOAT_EQ(float(r.host.number("x")), bone1.r0.w);
    EXPECT_FLOAT_EQ(float(r.host.number("y")), bone1.r1.w);
    EXPECT_FLOAT_EQ(float(r.host.number("z")), bone1.r2.w);
    const Matrix& bone0 = r.c->getBoneMatrices().matrices[0];
    EXPECT_FLOAT_EQ(float(r.host.number("px")), bone0.r0.x + bone0.r0.w);
}

TEST(SkinMesh, BoneTransformRefusesWhatThePoseCannotTake) {
    Rig r;
    r.host.ok("pose, matrices = commands.createPoseAndMatrices(c)");
    // Another armature of one bone.
    const std::string one = r.files.dir.put("one.arm", writeArmature(makeArmature(1, {2})));
    r.host.ok("other = commands.createSkinMesh('" + one + "', '" + r.files.model + "')\n"
              "pose1, matrices1 = commands.createPoseAndMatrices(other)\n");
    // Animation 3 or -1 is outside the three animations, and bone 2 is outside the two bones. A
    // pose or matrices from the one-bone armature are refused. Swapping pose and matrices, or
    // passing strings for the point, fails at that argument's position.
    const struct {
        const char* args;
        const char* error;
    } cases[] = {
        {"c, pose, matrices, 3, 0, 0, 0, 0, 0", "animation index outside the armature"},
        {"c, pose, matrices, -1, 0, 0, 0, 0, 0", "animation index outside the armature"},
        {"c, pose, matrices, 0, 0, 2, 0, 0, 0", "bone index outside the armature"},
        {"c, pose1, matrices, 0, 0, 0, 0, 0, 0", "pose of another armature"},
        {"c, pose, matrices1, 0, 0, 0, 0, 0, 0", "bone matrices of another armature"},
        {"c, matrices, pose, 0, 0, 0, 0, 0, 0", "bad argument #2"},
        {"c, pose, matrices, 0, 0, 0, 'x', 'y', 'z'", "bad argument #9"},
        {"commands.noneCommand(), pose, matrices, 0, 0, 0, 0, 0, 0", "(command with an armature expected)"},
    };
    for (const auto& c : cases)
        EXPECT_NE(r.host.run(std::string("commands.getVertexOfArmatureTransform(") + c.args + ")").find(c.error),
                  std::string::npos)
            << c.args;
    EXPECT_NE(r.host.run("commands.createPoseAndMatrices(commands.noneCommand())")
                  .find("bad argument #1 to 'createPoseAndMatrices' (command with an armature expected)"),
              std::string::npos);
}

}  // namespace
