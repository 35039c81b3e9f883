// The whole function table of "libcommands" in a real window (Xvfb): one
// row per function with the smallest arguments that build something, the
// kinds it returns and how many values; each function that takes arguments
// refuses to run without them and leaves the state usable.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "effects_window.hpp"
#include "support/audio_writers.hpp"
#include "support/digit_model.hpp"
#include "zarv/lua_kinds.hpp"

namespace {

using namespace effectswindow;

const char* const COMMAND = ZARV_LUA_KIND("std::shared_ptr<Command>");
const char* const NODE = ZARV_LUA_KIND("std::shared_ptr<NodeAnimator>");
const char* const FACTORY = ZARV_LUA_KIND("std::shared_ptr<AnimatorFactory>");
const char* const RESULT = ZARV_LUA_KIND("std::shared_ptr<AttackResult>");
const char* const MESH = ZARV_LUA_KIND("std::shared_ptr<BasicMeshRenderer>");
const char* const LIST = ZARV_LUA_KIND("std::shared_ptr<VxDisplayListInstance>");
const char* const MATERIAL = ZARV_LUA_KIND("std::shared_ptr<VxDynamicMaterial>");
const char* const MATRICES = ZARV_LUA_KIND("std::shared_ptr<VxBoneMatrices>");
const char* const POSE = ZARV_LUA_KIND("std::shared_ptr<VxCurrentPose>");
const char* const POINT = ZARV_LUA_KIND("std::shared_ptr<StraightLineMesh::Point>");
const char* const LOCATION = ZARV_LUA_KIND("std::shared_ptr<SwordTrajectoryMesh::Location>");
const char* const SOURCE = ZARV_LUA_KIND("std::shared_ptr<{anonymous}::SwordTrajectoryAnimator::Source>");
const char* const CONDITION = ZARV_LUA_KIND("std::shared_ptr<{anonymous}::Condition>");
const char* const VECTOR = ZARV_LUA_KIND("Vector3d");
const char* const FRACTION = ZARV_LUA_KIND("Fraction");
const char* const PERIOD = ZARV_LUA_KIND("SwordTrajectoryMesh::Period");
const char* const COLLISION = ZARV_LUA_KIND("{anonymous}::SwordTrajectoryAnimator::Collision");
const char* const NUMBER = "number";
const char* const BOOLEAN = "boolean";
const char* const ADDRESS = "light userdata";
const char* const FIRST = "its first argument";

struct Row {
    const char* name;
    const char* part;
    std::vector<const char*> kinds;  // one per value returned
    std::string args;                // "" for a function without arguments
    bool optional = false;           // its arguments may all be left out
};

// Globals beyond the effect fixture's: a node in a tree (child) and one
// alone (loose), a command, a factory list, a function, values, an attack
// result and the sword's parts, a skinned mesh, a curve, and the paths of
// the armature, a WAV sound and the digits.
const std::string GLOBALS =
    "v = commands.createVector(0, 0, 1)\n"
    "fr = commands.createFraction(1, 2)\n"
    "fn = function() end\n"
    "loose = machine.createMachine()\n"
    "child = machine.createMachine()\n"
    "commands.addChild(scene, child)\n"
    "action.addPlayer(scene, machine.createIDMachine(1))\n"
    "action.addEnemy(scene, machine.createIDMachine(2))\n"
    "cmd = commands.noneCommand()\n"
    "flist = commands.createAnimatorFactoryList()\n"
    "ar = commands.createAttackResult(maker, 2, 0, 1, fr)\n"
    "loc = commands.createSwordTrajectoryLocation(0, v, commands.createVector(0, 1, 0))\n"
    "per = commands.createSwordTrajectoryPeriod(2, 10)\n"
    "col = commands.createSwordTrajectoryCollision(0.1, 1)\n"
    "src = commands.createSwordTrajectorySource('', 0, loc, per, col, ar)\n"
    "skin = commands.createSkinMesh(arm, sprite)\n"
    "pose, mats = commands.createPoseAndMatrices(skin)\n"
    "kesh = commands.createKeshTimer(1, 2)\n"
    "timeEvents = commands.createTimeEventProvider()\n"
    "scheduler = commands.createTimeScheduler(cmd)\n"
    "speeds = commands.createAnimationSpeedController()\n"
    "slots = commands.createAnimationCommandTable(2)\n"
    "cmdList = commands.createCommandList()\n"
    "hit, hitCondition = commands.createAttackHitCondition()\n"
    "curve = particle.createSwirlMotion(0, 0, 0)\n"
    "m = commands.createDynamicTextureMaterial()\n"
    "p = commands.createEffectLinePoint(at, zero, white)\n"
    "mesh = commands.dlToMesh(dl)\n"
    "rot = commands.addZRotation(skin)\n";

std::vector<Row> rows(const std::string& S) {
    const std::string P = "at, zero, one, white";
    return {
        // Module opener, conventions and core accessors
        {"getAnimationIndexOf", "3.101", {NUMBER}, "skin, 'play'"},
        {"getAnimationTimeOf", "3.101", {NUMBER}, "skin, 0"},
        {"getWidth", "3.101", {NUMBER}, "cmd"},
        {"getHeight", "3.101", {NUMBER}, "cmd"},
        {"getPosition", "3.101", {VECTOR}, "loose"},
        {"setPosition", "3.101", {FIRST}, "loose, v"},
        {"getAngle", "3.101", {NUMBER}, "loose"},
        {"setAngle", "3.101", {FIRST}, "loose, 1"},
        {"addChild", "3.101", {FIRST}, "child, machine.createMachine()"},
        {"addChildRaw", "3.101", {FIRST}, "commands.getRawPtrOf(child), machine.createMachine()"},
        {"countAnimations", "3.101", {NUMBER}, "skin"},
        {"getBoneIndexOf", "3.101", {NUMBER}, "skin, 'root'"},
        {"createVector", "3.101", {VECTOR}, "1, 2, 3"},
        {"unpackVector", "3.101", {NUMBER, NUMBER, NUMBER}, "v"},
        {"createFraction", "3.101", {FRACTION}, "1, 3"},
        {"getRawPtrOf", "3.101", {ADDRESS}, "child"},
        {"noneCommand", "3.101", {COMMAND}, ""},
        {"isSameAnimator", "3.101", {BOOLEAN}, "child, loose"},
        {"getHeightOfAnimator", "3.101", {NUMBER}, "loose"},
        {"getPlayerOfID", "3.101", {NODE}, "child, 1"},
        {"getEnemyOfID", "3.101", {NODE}, "child, 2"},
        {"getIDOfAnimator", "3.101", {NUMBER}, "loose"},
        // Command lists
        {"createCommandList", "3.102", {COMMAND}, ""},
        {"addToCommandList", "3.102", {FIRST}, "cmdList, cmd"},
        // Animation timers
        {"createTimer", "3.103", {COMMAND}, "0"},
        {"createStandardTimerUpdater", "3.103", {COMMAND}, ""},
        {"createStrikeTimerUpdater", "3.103", {COMMAND}, "10, 2"},
        {"createAnimationSpeedController", "3.103", {COMMAND}, ""},
        {"syncAnimationSpeedToVelocity", "3.103", {FIRST}, "speeds, 0, 1"},
        {"createSafeTimeSetter", "3.103", {COMMAND}, "10"},
        {"syncTimerToParent", "3.103", {COMMAND}, "{{0, 0, 0}}"},
        {"createAnimationTimes", "3.103", {COMMAND}, "{30}"},
        // Terminators and special timers
        {"terminateOnCollision", "3.104", {COMMAND}, ""},
        {"terminateOnCollisionWithTerrain", "3.104", {COMMAND}, ""},
        {"terminateWithChildren", "3.104", {COMMAND}, ""},
        {"terminateOnAnimationEnd", "3.104", {COMMAND}, "fn", true},
        {"terminateAfterTime", "3.104", {COMMAND}, "10"},
        {"createKeshTimer", "3.104", {COMMAND}, "1, 2"},
        {"createCadrelTimer", "3.104", {COMMAND}, "5, cmd, {1}"},
        // Drumel and doll special moves
        {"launchDollBeam", "3.105", {COMMAND}, "0, 2, 0, maker"},
        {"launchDollBeamWithAngle", "3.105", {COMMAND}, "0, 2, 0, 1, maker"},
        {"dollRMotion", "3.105", {COMMAND}, "loose, 1"},
        {"dollBackMotion", "3.105", {COMMAND}, "1"},
        {"drumelRunMotion", "3.105", {COMMAND}, "1, 2, 3, loose, 0"},
        {"drumelBackMotion", "3.105", {COMMAND}, "0.5, 4"},
        {"drumelFallMotion", "3.105", {COMMAND}, ""},
        {"drumelDetachMotion", "3.105", {COMMAND}, ""},
        {"drumelRiseMotion", "3.105", {COMMAND}, ""},
        {"createDrumelLauncher", "3.105", {COMMAND}, "v, v, {loose}"},
        {"spinBeam", "3.105", {COMMAND}, "0, 10, v, 1"},
        // Character body
        {"createCharacterController", "3.110", {COMMAND}, "0.6, 1.8, loose"},
        // Motions and steps
        {"goTowardCursor", "3.111", {COMMAND}, "10, 1"},
        {"syncFrontToVelocity", "3.111", {COMMAND}, "0.1"},
        {"brake", "3.111", {COMMAND}, "1"},
        {"avoidStep", "3.111", {COMMAND}, "1"},
        {"strikeStep", "3.111", {COMMAND}, "1"},
        {"fixedStep", "3.111", {COMMAND}, "0, 1, 0"},
        {"attackRun", "3.111", {COMMAND}, "1, 0.1"},
        {"moveForward", "3.111", {COMMAND}, "1"},
        {"lookatCursor", "3.111", {COMMAND}, ""},
        {"moveWave", "3.111", {COMMAND}, "1, 0.1, 1"},
        {"strikeRun", "3.111", {COMMAND}, "1, 1, 0.1"},
        {"rotateLinearly", "3.111", {COMMAND}, "0.1"},
        {"accelerateForward", "3.111", {COMMAND}, "0.1"},
        // Position followers and offsets
        {"sendPlayerPositionToCursor", "3.112", {COMMAND}, "loose"},
        {"recordPreviousPosition", "3.112", {COMMAND}, ""},
        {"syncPositionToParent", "3.112", {COMMAND}, "v"},
        {"keepOffset", "3.112", {COMMAND}, ""},
        {"lookatInParentSpace", "3.112", {COMMAND}, "0, 1, 0"},
        {"moveInParentSpace", "3.112", {COMMAND}, "0, 1, 0, 10"},
        {"keepDynamicOffset", "3.112", {COMMAND}, "fn"},
        {"moveAtConstantTime", "3.112", {COMMAND}, "0, 1, 0, true"},
        {"changePosition", "3.112", {COMMAND}, "curve"},
        {"linkPositionToBone", "3.112", {COMMAND}, "0, 0, 0, 0"},
        // Input attachment
        {"attachInput", "3.113", {COMMAND}, "loose"},
        // Dash and throw special moves
        {"copyMoskMotion", "3.114", {COMMAND}, "10, 2, 0"},
        {"maidBoomerangMotion", "3.114", {COMMAND}, "8"},
        {"breltMotion", "3.114", {COMMAND}, "4, 1, 0, 7"},
        {"zenfoMotion", "3.114", {COMMAND}, "5, 0, 10"},
        // Upright rotation
        {"addZRotation", "3.120", {COMMAND}, "skin"},
        {"addZRotationToMesh", "3.120", {COMMAND}, "blank"},
        // Other rotations
        {"addBillboardRotation", "3.121", {COMMAND}, "renderer"},
        {"addBillboardRotationToCommand", "3.121", {COMMAND}, "renderer"},
        {"addBillboardRotationToMesh", "3.121", {COMMAND}, "blank"},
        {"addNoRotation", "3.121", {COMMAND}, "renderer"},
        {"addCursorRotation", "3.121", {COMMAND}, "blank"},
        {"addZRotationToCommand", "3.121", {COMMAND}, "renderer, 1"},
        // Transforms
        {"syncTransform", "3.122", {COMMAND}, "maker"},
        {"addYRotationToMesh", "3.122", {MESH}, "blank"},
        {"changeRotationScale", "3.122", {COMMAND}, "commands.createZRotationTransform(blank), zero, one"},
        {"changeRotationScaleOfCommand", "3.122", {COMMAND}, "rot, zero, one"},
        {"createZRotationTransform", "3.122", {MESH}, "blank"},
        {"createXRotationTransform", "3.122", {MESH}, "blank"},
        {"createBillboardRotationTransform", "3.122", {MESH}, "blank"},
        // Item rotations
        {"addZRotationToItem", "3.123", {COMMAND}, "blank"},
        {"addBillboardRotationToItem", "3.123", {COMMAND}, "blank"},
        // Rotation animator nodes
        {"createSkinnedBillboard", "3.124", {NODE}, S + ", 1"},
        // Skinned meshes
        {"createSkinMesh", "3.130", {COMMAND}, "arm, sprite"},
        {"createAlphaSkinMesh", "3.130", {COMMAND}, "arm, sprite, 1"},
        {"createSkinMeshWith", "3.130", {COMMAND}, "arm, sprite, {}"},
        {"createDynamicMaterialSkinMesh", "3.130", {COMMAND}, "arm, sprite, m"},
        {"createPoseAndMatrices", "3.130", {POSE, MATRICES}, "skin"},
        {"getVertexOfArmatureTransform", "3.130", {NUMBER, NUMBER, NUMBER}, "skin, pose, mats, 0, 0, 0, 1, 2, 3"},
        // Display lists
        {"createSubMesh", "3.131", {COMMAND}, "square, skin, rot"},
        {"renderShadow", "3.131", {COMMAND}, "0.5"},
        {"loadDL", "3.131", {LIST}, "square"},
        {"loadAlphaDL", "3.131", {LIST}, "square, 3"},
        {"renderDL", "3.131", {COMMAND}, "dl"},
        {"dlToMesh", "3.131", {MESH}, "dl"},
        {"createDLMesh", "3.131", {MESH}, "square"},
        {"setColorOfDLMesh", "3.131", {FIRST}, "mesh, 255"},
        {"drawXOR", "3.131", {COMMAND}, "node, renderer"},
        // Procedural display lists
        {"createDiamondDL", "3.132", {LIST}, "1, 2, 0, 0"},
        {"createShineDL", "3.132", {LIST}, "0.2, 1, 0, 0"},
        {"createSmokeDL", "3.132", {LIST}, "0, 4294967295"},
        // Texture animation
        {"createDynamicTextureMaterial", "3.133", {MATERIAL}, ""},
        {"setDynamicTextureMaterial", "3.133", {}, "m, png"},
        {"animateTexture", "3.133", {COMMAND}, "m, 1000, {png}"},
        // Bullet and launcher special moves
        {"quorroLMotion", "3.134", {COMMAND}, "1, maker"},
        {"moskRMotion", "3.134", {COMMAND}, "5, 10, maker"},
        {"createBrotherLauncher", "3.134", {COMMAND}, "v, maker"},
        {"createTazzoCursorLauncher", "3.134", {COMMAND}, "loose"},
        {"tazzoBulletMotion", "3.134", {COMMAND}, "loose, 1, maker"},
        {"homingBulletMotion", "3.134", {COMMAND}, "0.1, 1, 0.1"},
        // Attacks
        {"createAttackResult", "3.140", {RESULT}, "maker, 2, 0, 1, fr"},
        {"setAttackParameter", "3.140", {COMMAND}, "ar"},
        {"explosionAttackTimer", "3.140", {COMMAND}, "1, 0, 10, 2"},
        {"accelerateAttack", "3.140", {COMMAND}, "ar, 1, 10, maker"},
        {"setSelfAttackParameter", "3.140", {COMMAND}, "ar"},
        {"createAttackHitCondition", "3.140", {COMMAND, CONDITION}, ""},
        // Sword trajectory
        {"createSwordTrajectoryLocation", "3.141", {LOCATION}, "0, v, v"},
        {"createSwordTrajectoryPeriod", "3.141", {PERIOD}, "2, 10"},
        {"createSwordTrajectoryCollision", "3.141", {COLLISION}, "0.1, 1"},
        {"createSwordTrajectory", "3.141", {COMMAND}, "'', 0, loc, per, col, ar"},
        {"toChildSwordTrajectory", "3.141", {}, "commands.createSwordTrajectory('', 0, loc, per, col, ar)"},
        {"createSwordTrajectorySource", "3.141", {SOURCE}, "'', 0, loc, per, col, ar"},
        // Blade and Kesh trajectories
        {"createKeshTrajectory", "3.142", {COMMAND}, "'', 0, loc, per, col, ar, kesh, 10, maker"},
        {"createBladeTrajectory", "3.142", {COMMAND}, "src, 0, 1, 0, 0.2, ar"},
        // Strikers and the bullet trail
        {"createStriker", "3.143", {COMMAND}, "ar, 5, v, 0.5"},
        {"drawBulletTrajectory", "3.143", {COMMAND}, "2, 0.1, png, 0"},
        // Particles
        {"createParticle", "3.150", {FACTORY}, "dl, 5, 2, 10, " + P},
        {"createAlphaParticle", "3.150", {FACTORY}, "dl, 5, 2, 10, " + P},
        {"createParticleCommand", "3.150", {COMMAND}, "dl, 2, 10, 5, " + P},
        {"renderPolylineParticle", "3.150", {COMMAND}, "png, 0, 1, 10, 0.5, 8, 1, alongX, thick, white"},
        {"renderParticle", "3.150", {COMMAND}, "dl, 5, 2, 10, " + P},
        // Smoke
        {"createSmoke", "3.151", {FACTORY}, "0, 4294967295, 5, 2, 10, " + P},
        // Rings
        {"createRingMesh", "3.152", {FACTORY}, "3, 1, 20, 0, 0, 1"},
        {"createCollisionRing", "3.152", {NODE}, "3, 1, 20, 0, 0, 1"},
        {"renderRingMesh", "3.152", {COMMAND}, "3, 1, 20, 0, 0, 1"},
        // Hit-effect lines
        {"createEffectLine", "3.153", {FACTORY}, "3, 2, 4, p, p"},
        {"createEffectLinePoint", "3.153", {POINT}, "at, zero, white"},
        {"launchEffect", "3.153", {}, "child, maker, v"},
        // Wind and dagger special attacks
        {"taviWindLAttack", "3.154", {COMMAND}, "4, 3, 0.2, 10"},
        {"createKillerDaggerLTrigger", "3.154", {COMMAND}, "1, loose, 0, 1, 0, 2"},
        // Event providers and Lua callbacks
        {"createTimeEventProvider", "3.160", {COMMAND}, ""},
        {"createTimeEventProvider2", "3.160", {COMMAND}, ""},
        {"addTimeEventListener", "3.160", {FIRST}, "timeEvents, 5, cmd"},
        {"createLuaCallbackCommand", "3.160", {COMMAND}, "fn"},
        {"catchLeaveEventOf", "3.160", {}, "loose, fn"},
        {"catchEnterEventOf", "3.160", {}, "loose, fn"},
        {"callbackAtOnce", "3.160", {NODE}, "fn"},
        {"createCollisionEventProvider", "3.160", {COMMAND}, "cmd"},
        // Talk
        {"sendTalk", "3.161", {COMMAND}, "3"},
        {"receiveTalk", "3.161", {COMMAND}, "3, 1, 2, fn"},
        {"talkerGoesAway", "3.161", {COMMAND}, "5, 2"},
        // Items and the first-aid kit
        {"pickItem", "3.162", {COMMAND}, ""},
        {"itemDropMotion", "3.162", {COMMAND}, "maker, maker, fn"},
        {"createFirstAidKitAnimator", "3.162", {NODE}, "fn"},
        // Life bar
        {"createLifeBarAnimator", "3.163", {NODE}, ""},
        // Menu button, stairs and sounds
        {"createPlaySoundCommand", "3.164", {COMMAND}, "wav, v"},
        {"addSoundToFactory", "3.164", {FIRST}, "flist, wav"},
        {"listenMenuButton", "3.164", {}, "loose, fn"},
        {"createStair", "3.164", {NODE}, "4, 2, 1, fn"},
        // Animator launchers
        {"createAnimatorLauncher", "3.170", {COMMAND}, "v, maker"},
        {"createAnimatorLauncherWithAngle", "3.170", {COMMAND}, "v, 1, maker"},
        {"createAnimatorLauncherWithDirection", "3.170", {COMMAND}, "v, v, maker"},
        {"createAnimatorLauncherWithInput", "3.170", {COMMAND}, "v, maker"},
        {"createDiscreteAnimatorLauncher", "3.170", {COMMAND}, "v, maker, 1"},
        {"createTargetCursorLauncher", "3.170", {COMMAND}, "loose"},
        {"createMultiAnimatorLauncher", "3.170", {COMMAND}, "v, {maker, flist}"},
        // Factories and pools
        {"createAnimatorFactoryList", "3.171", {FACTORY}, ""},
        {"addFactory", "3.171", {FIRST}, "flist, maker"},
        {"createLuaFactory", "3.171", {FACTORY}, "fn"},
        {"createLuaPool", "3.171", {FACTORY}, "fn"},
        {"createPool", "3.171", {FACTORY}, "maker"},
        {"animatorToFactory", "3.171", {FACTORY}, "loose"},
        // Schedules and charge timing
        {"createTimeScheduler", "3.172", {COMMAND}, "cmd, true"},
        {"addToTimeScheduler", "3.172", {}, "scheduler, 10, cmd"},
        {"createChargeTimeCommands", "3.172", {COMMAND, COMMAND}, "{{10, cmd}}, cmd"},
        // Conditions and animation changers
        {"createAnimationCommandTable", "3.173", {COMMAND}, "2"},
        {"setCommandToAnimationTable", "3.173", {FIRST}, "slots, 1, cmd"},
        {"changeAnimationIfButtonPushed", "3.173", {COMMAND}, "1, 0, 0"},
        {"changeAnimationIfButtonReleased", "3.173", {COMMAND}, "1, 0, 0"},
        {"changeAnimationIfMultiButtonPushed", "3.173", {COMMAND}, "1, 0, 0"},
        {"connectAnimation", "3.173", {COMMAND}, "1, 0"},
        {"changeAnimation", "3.173", {COMMAND}, "1, 0"},
        {"changeAnimationOnEvent", "3.173", {COMMAND}, "5, 0, 1"},
        {"changeAnimationAtRandomIfButtonPushed", "3.173", {COMMAND}, "0, {{0, 1}}"},
        {"changeAnimationIfTargetCatched", "3.173", {COMMAND}, "1, 1, 0"},
        {"createAnimationChanger", "3.173", {COMMAND}, "hitCondition, 1, 0"},
        // Movement-driven animation
        {"changeAnimationIfVelocity", "3.174", {COMMAND}, "true, 0.1, 1, 0"},
        {"changeAnimationOnTurn", "3.174", {COMMAND}, "0.1, 0, 1, 2"},
        {"changeAnimationOnStraight", "3.174", {COMMAND}, "0.1, 1, 0, 1"},
        // Special-move changers
        {"startSoulS", "3.175", {COMMAND}, "0, 4, loose"},
        {"startFourOfAKind", "3.175", {COMMAND}, "10, 1, 0, 9"},
        {"detectFarnholt", "3.175", {COMMAND}, "0, 7, 3, 0.1"},
    };
}

// The effect fixture's window and globals, with the data the other
// functions read: the kit icon, the digits and a sound.
class CommandTable : public EffectsGL {
protected:
    void SetUp() override {
        EffectsGL::SetUp();
        std::filesystem::create_directories(dir.file("digit"));
        testsupport::writeFile(dir.file("digit/digit.qdm"), testsupport::writeDigitModel());
        testsupport::writeFile(dir.file("action/icon/first_aid_kit.qdm"),
                               testsupport::writeQdm({testsupport::makeSquare(0, "kit", 0.05f)}));
        testsupport::writeWav(dir.file("bell.wav"), testsupport::WavFormat(),
                              testsupport::pcm16Bytes(testsupport::sineWave(440, 0.1, 22050, 1, 0.5)));
        host->ok("arm, sprite = '" + sprite.armature + "', '" + sprite.model + "'\nwav = '" + dir.file("bell.wav") +
                 "'\n" + GLOBALS);
    }
    std::string S() const { return "'" + sprite.armature + "', '" + sprite.model + "'"; }
};

TEST_F(CommandTable, TheTableHoldsExactlyTheFunctionsOfTheRows) {
    const std::vector<Row> all = rows(S());
    std::set<std::string> names;
    for (const Row& r : all) names.insert(r.name);
    EXPECT_EQ(all.size(), 206u);
    EXPECT_EQ(names.size(), all.size()) << "a name is listed twice";
    lua_State* L = host->L();
    std::set<std::string> registered;
    lua_getglobal(L, "commands");
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        registered.insert(lua_tostring(L, -2));
        EXPECT_TRUE(lua_iscfunction(L, -1)) << lua_tostring(L, -2);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    EXPECT_EQ(registered, names);
}

TEST_F(CommandTable, EachFunctionReturnsItsKindsAndCount) {
    lua_State* L = host->L();
    for (const Row& r : rows(S())) {
        const std::string call = std::string("commands.") + r.name + "(" + r.args + ")";
        // A function that returns its first argument: compare with it.
        const bool chains = !r.kinds.empty() && r.kinds[0] == FIRST;
        const std::string first = chains ? r.args.substr(0, r.args.find(',')) : "nil";
        host->ok("local a = " + first + "\nlocal t = table.pack(" + call +
                 ")\nn, results = t.n, t\nsame = a ~= nil and t[1] == a");
        ASSERT_EQ(host->number("n"), double(r.kinds.size())) << r.name;
        for (size_t i = 0; i < r.kinds.size(); ++i) {
            std::string kind;
            if (i == 0 && host->boolean("same") && r.kinds[0] == FIRST) {
                kind = FIRST;
            } else {
                lua_getglobal(L, "results");
                lua_rawgeti(L, -1, int(i) + 1);
                const int type = lua_type(L, -1);
                kind = type == LUA_TUSERDATA        ? Lua::kindOf(L, -1)
                       : type == LUA_TLIGHTUSERDATA ? ADDRESS
                                                    : lua_typename(L, type);
                lua_pop(L, 2);
            }
            EXPECT_EQ(kind, r.kinds[i]) << r.name << " (" << r.part << ") value " << i + 1;
        }
    }
}

TEST_F(CommandTable, EachFunctionThatTakesArgumentsRefusesNone) {
    for (const Row& r : rows(S())) {
        if (r.args.empty() || r.optional) continue;
        host->ok(std::string("ok, message = pcall(commands.") + r.name + ")");
        EXPECT_FALSE(host->boolean("ok")) << r.name;
        EXPECT_NE(host->text("message").find("bad argument"), std::string::npos) << r.name << ": "
                                                                                   << host->text("message");
        host->ok("x = commands.createVector(1, 2, 3)");
    }
}

}  // namespace
