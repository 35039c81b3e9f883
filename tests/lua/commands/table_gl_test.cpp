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

// Each constant is the kind name the Lua binding records for a userdata of the given C++ type,
// built by ZARV_LUA_KIND from the type's spelling. EachFunctionReturnsItsKindsAndCount compares it
// with what Lua::kindNameOf reports.
const char* const COMMAND = ZARV_LUA_KIND("std::shared_ptr<Command>");
// The kind of a node, as returned by getPlayerOfID, callbackAtOnce and createLifeBarAnimator.
const char* const NODE = ZARV_LUA_KIND("std::shared_ptr<NodeAnimator>");
// The kind returned by createParticle, createSmoke, createPool and the other factory makers.
const char* const FACTORY = ZARV_LUA_KIND("std::shared_ptr<AnimatorFactory>");
// The kind returned by createAttackResult; the global ar holds one for the rows that need an
// attack result.
const char* const RESULT = ZARV_LUA_KIND("std::shared_ptr<AttackResult>");
// The kind returned by the transform makers, addYRotationToMesh and dlToMesh.
const char* const MESH = ZARV_LUA_KIND("std::shared_ptr<BasicMeshRenderer>");
// The display-list kind returned by loadDL, loadAlphaDL and the procedural DL makers.
const char* const LIST = ZARV_LUA_KIND("std::shared_ptr<VxDisplayListInstance>");
// The kind returned by createDynamicTextureMaterial; the global m holds one for the texture rows.
const char* const MATERIAL = ZARV_LUA_KIND("std::shared_ptr<VxDynamicMaterial>");
// createPoseAndMatrices returns these two kinds, the pose first and the matrices second.
const char* const MATRICES = ZARV_LUA_KIND("std::shared_ptr<VxBoneMatrices>");
const char* const POSE = ZARV_LUA_KIND("std::shared_ptr<VxCurrentPose>");
// The kind returned by createEffectLinePoint; createEffectLine takes two of them, here both p.
const char* const POINT = ZARV_LUA_KIND("std::shared_ptr<StraightLineMesh::Point>");
// The kind returned by createSwordTrajectoryLocation, held in the global loc.
const char* const LOCATION = ZARV_LUA_KIND("std::shared_ptr<SwordTrajectoryMesh::Location>");
// The {anonymous} part matches a type declared in an unnamed namespace, so the spelling has to
// follow the kind name exactly as the binding records it.
const char* const SOURCE = ZARV_LUA_KIND("std::shared_ptr<{anonymous}::SwordTrajectoryAnimator::Source>");
// The second value of createAttackHitCondition, which createAnimationChanger takes as
// hitCondition.
const char* const CONDITION = ZARV_LUA_KIND("std::shared_ptr<{anonymous}::Condition>");
// These four are held by value rather than behind shared_ptr, so their kinds spell the plain type.
const char* const VECTOR = ZARV_LUA_KIND("Vector3d");
const char* const FRACTION = ZARV_LUA_KIND("Fraction");
const char* const PERIOD = ZARV_LUA_KIND("SwordTrajectoryMesh::Period");
const char* const COLLISION = ZARV_LUA_KIND("{anonymous}::SwordTrajectoryAnimator::Collision");
// Not userdata kinds at all, but what lua_typename gives for a Lua number or boolean.
const char* const NUMBER = "number";
const char* const BOOLEAN = "boolean";
// A light userdata has no kind name; the test maps LUA_TLIGHTUSERDATA to this text, which
// getRawPtrOf's row expects.
const char* const ADDRESS = "light userdata";
// A marker, not a kind: the function returns the very value passed as its first argument, and the
// test checks this by comparing the two.
const char* const FIRST = "its first argument";

// One entry per function in the commands table.
struct Row {
    const char* name;
    // The number of entries also sets how many values the call must return; an empty list means
    // none.
    std::vector<const char*> kinds;  // one per value returned
    // Pasted as Lua text between the call's parentheses and evaluated against GLOBALS and the
    // fixture's globals.
    std::string args;                // "" for a function without arguments
    // Set for a function that accepts being called with nothing, so the refusal test skips it even
    // though args is not empty.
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

// Builds the rows fresh on every call. S is the quoted armature and model pair, used by the one
// row that takes paths instead of the skin global.
std::vector<Row> rows(const std::string& S) {
    // The four trailing arguments shared by the particle rows, all of them fixture globals.
    const std::string P = "at, zero, one, white";
    // Every registered function needs exactly one row, since the first test compares names with
    // the commands table both ways and fails on a repeated name. A row's args only has to build
    // something, so many rows pass a global from GLOBALS to give the call an object of the right
    // kind.
    return {
        // Module opener, conventions and core accessors
        {"getAnimationIndexOf", {NUMBER}, "skin, 'play'"},
        {"getAnimationTimeOf", {NUMBER}, "skin, 0"},
        {"getWidth", {NUMBER}, "cmd"},
        {"getHeight", {NUMBER}, "cmd"},
        {"getPosition", {VECTOR}, "loose"},
        {"setPosition", {FIRST}, "loose, v"},
        {"getAngle", {NUMBER}, "loose"},
        {"setAngle", {FIRST}, "loose, 1"},
        {"addChild", {FIRST}, "child, machine.createMachine()"},
        {"addChildRaw", {FIRST}, "commands.getRawPtrOf(child), machine.createMachine()"},
        {"countAnimations", {NUMBER}, "skin"},
        {"getBoneIndexOf", {NUMBER}, "skin, 'root'"},
        {"createVector", {VECTOR}, "1, 2, 3"},
        {"unpackVector", {NUMBER, NUMBER, NUMBER}, "v"},
        {"createFraction", {FRACTION}, "1, 3"},
        {"getRawPtrOf", {ADDRESS}, "child"},
        {"noneCommand", {COMMAND}, ""},
        {"isSameAnimator", {BOOLEAN}, "child, loose"},
        {"getHeightOfAnimator", {NUMBER}, "loose"},
        {"getPlayerOfID", {NODE}, "child, 1"},
        {"getEnemyOfID", {NODE}, "child, 2"},
        {"getIDOfAnimator", {NUMBER}, "loose"},
        // Command lists
        {"createCommandList", {COMMAND}, ""},
        {"addToCommandList", {FIRST}, "cmdList, cmd"},
        // Animation timers
        {"createTimer", {COMMAND}, "0"},
        {"createStandardTimerUpdater", {COMMAND}, ""},
        {"createStrikeTimerUpdater", {COMMAND}, "10, 2"},
        {"createAnimationSpeedController", {COMMAND}, ""},
        {"syncAnimationSpeedToVelocity", {FIRST}, "speeds, 0, 1"},
        {"createSafeTimeSetter", {COMMAND}, "10"},
        {"syncTimerToParent", {COMMAND}, "{{0, 0, 0}}"},
        {"createAnimationTimes", {COMMAND}, "{30}"},
        // Terminators and special timers
        {"terminateOnCollision", {COMMAND}, ""},
        {"terminateOnCollisionWithTerrain", {COMMAND}, ""},
        {"terminateWithChildren", {COMMAND}, ""},
        {"terminateOnAnimationEnd", {COMMAND}, "fn", true},
        {"terminateAfterTime", {COMMAND}, "10"},
        {"createKeshTimer", {COMMAND}, "1, 2"},
        {"createCadrelTimer", {COMMAND}, "5, cmd, {1}"},
        // Drumel and doll special moves
        {"launchDollBeam", {COMMAND}, "0, 2, 0, maker"},
        {"launchDollBeamWithAngle", {COMMAND}, "0, 2, 0, 1, maker"},
        {"dollRMotion", {COMMAND}, "loose, 1"},
        {"dollBackMotion", {COMMAND}, "1"},
        {"drumelRunMotion", {COMMAND}, "1, 2, 3, loose, 0"},
        {"drumelBackMotion", {COMMAND}, "0.5, 4"},
        {"drumelFallMotion", {COMMAND}, ""},
        {"drumelDetachMotion", {COMMAND}, ""},
        {"drumelRiseMotion", {COMMAND}, ""},
        {"createDrumelLauncher", {COMMAND}, "v, v, {loose}"},
        {"spinBeam", {COMMAND}, "0, 10, v, 1"},
        // Character body
        {"createCharacterController", {COMMAND}, "0.6, 1.8, loose"},
        // Motions and steps
        {"goTowardCursor", {COMMAND}, "10, 1"},
        {"syncFrontToVelocity", {COMMAND}, "0.1"},
        {"brake", {COMMAND}, "1"},
        {"avoidStep", {COMMAND}, "1"},
        {"strikeStep", {COMMAND}, "1"},
        {"fixedStep", {COMMAND}, "0, 1, 0"},
        {"attackRun", {COMMAND}, "1, 0.1"},
        {"moveForward", {COMMAND}, "1"},
        {"lookatCursor", {COMMAND}, ""},
        {"moveWave", {COMMAND}, "1, 0.1, 1"},
        {"strikeRun", {COMMAND}, "1, 1, 0.1"},
        {"rotateLinearly", {COMMAND}, "0.1"},
        {"accelerateForward", {COMMAND}, "0.1"},
        // Position followers and offsets
        {"sendPlayerPositionToCursor", {COMMAND}, "loose"},
        {"recordPreviousPosition", {COMMAND}, ""},
        {"syncPositionToParent", {COMMAND}, "v"},
        {"keepOffset", {COMMAND}, ""},
        {"lookatInParentSpace", {COMMAND}, "0, 1, 0"},
        {"moveInParentSpace", {COMMAND}, "0, 1, 0, 10"},
        {"keepDynamicOffset", {COMMAND}, "fn"},
        {"moveAtConstantTime", {COMMAND}, "0, 1, 0, true"},
        {"changePosition", {COMMAND}, "curve"},
        {"linkPositionToBone", {COMMAND}, "0, 0, 0, 0"},
        // Input attachment
        {"attachInput", {COMMAND}, "loose"},
        // Dash and throw special moves
        {"copyMoskMotion", {COMMAND}, "10, 2, 0"},
        {"maidBoomerangMotion", {COMMAND}, "8"},
        {"breltMotion", {COMMAND}, "4, 1, 0, 7"},
        {"zenfoMotion", {COMMAND}, "5, 0, 10"},
        // Upright rotation
        {"addZRotation", {COMMAND}, "skin"},
        {"addZRotationToMesh", {COMMAND}, "blank"},
        // Other rotations
        {"addBillboardRotation", {COMMAND}, "renderer"},
        {"addBillboardRotationToCommand", {COMMAND}, "renderer"},
        {"addBillboardRotationToMesh", {COMMAND}, "blank"},
        {"addNoRotation", {COMMAND}, "renderer"},
        {"addCursorRotation", {COMMAND}, "blank"},
        {"addZRotationToCommand", {COMMAND}, "renderer, 1"},
        // Transforms
        {"syncTransform", {COMMAND}, "maker"},
        {"addYRotationToMesh", {MESH}, "blank"},
        {"changeRotationScale", {COMMAND}, "commands.createZRotationTransform(blank), zero, one"},
        {"changeRotationScaleOfCommand", {COMMAND}, "rot, zero, one"},
        {"createZRotationTransform", {MESH}, "blank"},
        {"createXRotationTransform", {MESH}, "blank"},
        {"createBillboardRotationTransform", {MESH}, "blank"},
        // Item rotations
        {"addZRotationToItem", {COMMAND}, "blank"},
        {"addBillboardRotationToItem", {COMMAND}, "blank"},
        // Rotation animator nodes
        {"createSkinnedBillboard", {NODE}, S + ", 1"},
        // Skinned meshes
        {"createSkinMesh", {COMMAND}, "arm, sprite"},
        {"createAlphaSkinMesh", {COMMAND}, "arm, sprite, 1"},
        {"createSkinMeshWith", {COMMAND}, "arm, sprite, {}"},
        {"createDynamicMaterialSkinMesh", {COMMAND}, "arm, sprite, m"},
        {"createPoseAndMatrices", {POSE, MATRICES}, "skin"},
        {"getVertexOfArmatureTransform", {NUMBER, NUMBER, NUMBER}, "skin, pose, mats, 0, 0, 0, 1, 2, 3"},
        // Display lists
        {"createSubMesh", {COMMAND}, "square, skin, rot"},
        {"renderShadow", {COMMAND}, "0.5"},
        {"loadDL", {LIST}, "square"},
        {"loadAlphaDL", {LIST}, "square, 3"},
        {"renderDL", {COMMAND}, "dl"},
        {"dlToMesh", {MESH}, "dl"},
        {"createDLMesh", {MESH}, "square"},
        {"setColorOfDLMesh", {FIRST}, "mesh, 255"},
        {"drawXOR", {COMMAND}, "node, renderer"},
        // Procedural display lists
        {"createDiamondDL", {LIST}, "1, 2, 0, 0"},
        {"createShineDL", {LIST}, "0.2, 1, 0, 0"},
        {"createSmokeDL", {LIST}, "0, 4294967295"},
        // Texture animation
        {"createDynamicTextureMaterial", {MATERIAL}, ""},
        {"setDynamicTextureMaterial", {}, "m, png"},
        {"animateTexture", {COMMAND}, "m, 1000, {png}"},
        // Bullet and launcher special moves
        {"quorroLMotion", {COMMAND}, "1, maker"},
        {"moskRMotion", {COMMAND}, "5, 10, maker"},
        {"createBrotherLauncher", {COMMAND}, "v, maker"},
        {"createTazzoCursorLauncher", {COMMAND}, "loose"},
        {"tazzoBulletMotion", {COMMAND}, "loose, 1, maker"},
        {"homingBulletMotion", {COMMAND}, "0.1, 1, 0.1"},
        // Attacks
        {"createAttackResult", {RESULT}, "maker, 2, 0, 1, fr"},
        {"setAttackParameter", {COMMAND}, "ar"},
        {"explosionAttackTimer", {COMMAND}, "1, 0, 10, 2"},
        {"accelerateAttack", {COMMAND}, "ar, 1, 10, maker"},
        {"setSelfAttackParameter", {COMMAND}, "ar"},
        {"createAttackHitCondition", {COMMAND, CONDITION}, ""},
        // Sword trajectory
        {"createSwordTrajectoryLocation", {LOCATION}, "0, v, v"},
        {"createSwordTrajectoryPeriod", {PERIOD}, "2, 10"},
        {"createSwordTrajectoryCollision", {COLLISION}, "0.1, 1"},
        {"createSwordTrajectory", {COMMAND}, "'', 0, loc, per, col, ar"},
        {"toChildSwordTrajectory", {}, "commands.createSwordTrajectory('', 0, loc, per, col, ar)"},
        {"createSwordTrajectorySource", {SOURCE}, "'', 0, loc, per, col, ar"},
        // Blade and Kesh trajectories
        {"createKeshTrajectory", {COMMAND}, "'', 0, loc, per, col, ar, kesh, 10, maker"},
        {"createBladeTrajectory", {COMMAND}, "src, 0, 1, 0, 0.2, ar"},
        // Strikers and the bullet trail
        {"createStriker", {COMMAND}, "ar, 5, v, 0.5"},
        {"drawBulletTrajectory", {COMMAND}, "2, 0.1, png, 0"},
        // Particles
        {"createParticle", {FACTORY}, "dl, 5, 2, 10, " + P},
        {"createAlphaParticle", {FACTORY}, "dl, 5, 2, 10, " + P},
        {"createParticleCommand", {COMMAND}, "dl, 2, 10, 5, " + P},
        {"renderPolylineParticle", {COMMAND}, "png, 0, 1, 10, 0.5, 8, 1, alongX, thick, white"},
        {"renderParticle", {COMMAND}, "dl, 5, 2, 10, " + P},
        // Smoke
        {"createSmoke", {FACTORY}, "0, 4294967295, 5, 2, 10, " + P},
        // Rings
        {"createRingMesh", {FACTORY}, "3, 1, 20, 0, 0, 1"},
        {"createCollisionRing", {NODE}, "3, 1, 20, 0, 0, 1"},
        {"renderRingMesh", {COMMAND}, "3, 1, 20, 0, 0, 1"},
        // Hit-effect lines
        {"createEffectLine", {FACTORY}, "3, 2, 4, p, p"},
        {"createEffectLinePoint", {POINT}, "at, zero, white"},
        {"launchEffect", {}, "child, maker, v"},
        // Wind and dagger special attacks
        {"taviWindLAttack", {COMMAND}, "4, 3, 0.2, 10"},
        {"createKillerDaggerLTrigger", {COMMAND}, "1, loose, 0, 1, 0, 2"},
        // Event providers and Lua callbacks
        {"createTimeEventProvider", {COMMAND}, ""},
        {"createTimeEventProvider2", {COMMAND}, ""},
        {"addTimeEventListener", {FIRST}, "timeEvents, 5, cmd"},
        {"createLuaCallbackCommand", {COMMAND}, "fn"},
        {"catchLeaveEventOf", {}, "loose, fn"},
        {"catchEnterEventOf", {}, "loose, fn"},
        {"callbackAtOnce", {NODE}, "fn"},
        {"createCollisionEventProvider", {COMMAND}, "cmd"},
        // Talk
        {"sendTalk", {COMMAND}, "3"},
        {"receiveTalk", {COMMAND}, "3, 1, 2, fn"},
        {"talkerGoesAway", {COMMAND}, "5, 2"},
        // Items and the first-aid kit
        {"pickItem", {COMMAND}, ""},
        {"itemDropMotion", {COMMAND}, "maker, maker, fn"},
        {"createFirstAidKitAnimator", {NODE}, "fn"},
        // Life bar
        {"createLifeBarAnimator", {NODE}, ""},
        // Menu button, stairs and sounds
        {"createPlaySoundCommand", {COMMAND}, "wav, v"},
        {"addSoundToFactory", {FIRST}, "flist, wav"},
        {"listenMenuButton", {}, "loose, fn"},
        {"createStair", {NODE}, "4, 2, 1, fn"},
        // Animator launchers
        {"createAnimatorLauncher", {COMMAND}, "v, maker"},
        {"createAnimatorLauncherWithAngle", {COMMAND}, "v, 1, maker"},
        {"createAnimatorLauncherWithDirection", {COMMAND}, "v, v, maker"},
        {"createAnimatorLauncherWithInput", {COMMAND}, "v, maker"},
        {"createDiscreteAnimatorLauncher", {COMMAND}, "v, maker, 1"},
        {"createTargetCursorLauncher", {COMMAND}, "loose"},
        {"createMultiAnimatorLauncher", {COMMAND}, "v, {maker, flist}"},
        // Factories and pools
        {"createAnimatorFactoryList", {FACTORY}, ""},
        {"addFactory", {FIRST}, "flist, maker"},
        {"createLuaFactory", {FACTORY}, "fn"},
        {"createLuaPool", {FACTORY}, "fn"},
        {"createPool", {FACTORY}, "maker"},
        {"animatorToFactory", {FACTORY}, "loose"},
        // Schedules and charge timing
        {"createTimeScheduler", {COMMAND}, "cmd, true"},
        {"addToTimeScheduler", {}, "scheduler, 10, cmd"},
        {"createChargeTimeCommands", {COMMAND, COMMAND}, "{{10, cmd}}, cmd"},
        // Conditions and animation changers
        {"createAnimationCommandTable", {COMMAND}, "2"},
        {"setCommandToAnimationTable", {FIRST}, "slots, 1, cmd"},
        {"changeAnimationIfButtonPushed", {COMMAND}, "1, 0, 0"},
        {"changeAnimationIfButtonReleased", {COMMAND}, "1, 0, 0"},
        {"changeAnimationIfMultiButtonPushed", {COMMAND}, "1, 0, 0"},
        {"connectAnimation", {COMMAND}, "1, 0"},
        {"changeAnimation", {COMMAND}, "1, 0"},
        {"changeAnimationOnEvent", {COMMAND}, "5, 0, 1"},
        {"changeAnimationAtRandomIfButtonPushed", {COMMAND}, "0, {{0, 1}}"},
        {"changeAnimationIfTargetCatched", {COMMAND}, "1, 1, 0"},
        {"createAnimationChanger", {COMMAND}, "hitCondition, 1, 0"},
        // Movement-driven animation
        {"changeAnimationIfVelocity", {COMMAND}, "true, 0.1, 1, 0"},
        {"changeAnimationOnTurn", {COMMAND}, "0.1, 0, 1, 2"},
        {"changeAnimationOnStraight", {COMMAND}, "0.1, 1, 0, 1"},
        // Special-move changers
        {"startSoulS", {COMMAND}, "0, 4, loose"},
        {"startFourOfAKind", {COMMAND}, "10, 1, 0, 9"},
        {"detectFarnholt", {COMMAND}, "0, 7, 3, 0.1"},
    };
}

// The effect fixture's window and globals, with the data the other
// functions read: the kit icon, the digits and a sound.
class CommandTable : public EffectsGL {
protected:
    // The effect fixture's SetUp runs first; the files and globals below are added on top of it.
    void SetUp() override {
        EffectsGL::SetUp();
        // The digit model and the first-aid kit icon are written where other functions read them.
        std::filesystem::create_directories(dir.file("digit"));
        testsupport::writeFile(dir.file("digit/digit.qdm"), testsupport::writeDigitModel());
        testsupport::writeFile(dir.file("action/icon/first_aid_kit.qdm"),
                               testsupport::writeQdm({testsupport::makeSquare(0, "kit", 0.05f)}));
        // A WAV file whose path createPlaySoundCommand and addSoundToFactory receive through the
        // global wav.
        testsupport::writeWav(dir.file("bell.wav"), testsupport::WavFormat(),
                              testsupport::pcm16Bytes(testsupport::sineWave(440, 0.1, 22050, 1, 0.5)));
        // arm, sprite and wav are set in the same chunk ahead of GLOBALS, because GLOBALS calls
        // createSkinMesh(arm, sprite).
        host->ok("arm, sprite = '" + sprite.armature + "', '" + sprite.model + "'\nwav = '" + dir.file("bell.wav") +
                 "'\n" + GLOBALS);
    }
    // Both paths quoted as Lua strings, for createSkinnedBillboard's row.
    std::string S() const { return "'" + sprite.armature + "', '" + sprite.model + "'"; }
};

TEST_F(CommandTable, TheTableHoldsExactlyTheFunctionsOfTheRows) {
    const std::vector<Row> all = rows(S());
    std::set<std::string> names;
    for (const Row& r : all) names.insert(r.name);
    // A different count shows that a row was added or removed without this number changing.
    EXPECT_EQ(all.size(), 206u);
    // A repeated name collapses in the set, so the set comes out smaller than the list.
    EXPECT_EQ(names.size(), all.size()) << "a name is listed twice";
    lua_State* L = host->L();
    std::set<std::string> registered;
    lua_getglobal(L, "commands");
    lua_pushnil(L);
    // lua_pushnil starts lua_next over every key of the commands table. Each round leaves the key
    // at -2 and the value at -1, and popping only the value keeps the key for the next round.
    while (lua_next(L, -2)) {
        registered.insert(lua_tostring(L, -2));
        // Every entry must be a C function, so a Lua function or any other value in the table
        // fails here.
        EXPECT_TRUE(lua_iscfunction(L, -1)) << lua_tostring(L, -2);
        lua_pop(L, 1);
    }
    // Pops the commands table, leaving the stack as it was.
    lua_pop(L, 1);
    // Set equality fails both on a registered function without a row and on a row naming a
    // function that is not registered.
    EXPECT_EQ(registered, names);
}

TEST_F(CommandTable, EachFunctionReturnsItsKindsAndCount) {
    lua_State* L = host->L();
    for (const Row& r : rows(S())) {
        // For example, "commands.createVector(1, 2, 3)".
        const std::string call = std::string("commands.") + r.name + "(" + r.args + ")";
        // A function that returns its first argument: compare with it.
        const bool chains = !r.kinds.empty() && r.kinds[0] == FIRST;
        // The first argument is the args text up to the first comma, such as "loose" from "loose,
        // v". It is evaluated again as a separate expression, so FIRST rows pass something that
        // yields the same value each time.
        const std::string first = chains ? r.args.substr(0, r.args.find(',')) : "nil";
        // table.pack keeps the count n even when values are nil, so n is the true number of values
        // returned. For rows that do not chain, a is nil, which makes same false.
        host->ok("local a = " + first + "\nlocal t = table.pack(" + call +
                 ")\nn, results = t.n, t\nsame = a ~= nil and t[1] == a");
        // ASSERT ends the test at the first row whose count differs, before the per-value checks
        // would index past what was returned.
        ASSERT_EQ(host->number("n"), double(r.kinds.size())) << r.name;
        for (size_t i = 0; i < r.kinds.size(); ++i) {
            std::string kind;
            // Only the first value can be FIRST. When it is not the same value, the real kind is
            // computed instead, and the comparison fails with that kind shown.
            if (i == 0 && host->boolean("same") && r.kinds[0] == FIRST) {
                kind = FIRST;
            } else {
                // Reads the returned value back through the results global; both it and the table
                // are popped afterward.
                lua_getglobal(L, "results");
                lua_rawgeti(L, -1, int(i) + 1);
                const int type = lua_type(L, -1);
                // A full userdata is named by its kind, a light userdata by ADDRESS, and anything
                // else by its Lua type name.
                kind = type == LUA_TUSERDATA        ? Lua::kindNameOf(L, -1)
                       : type == LUA_TLIGHTUSERDATA ? ADDRESS
                                                    : lua_typename(L, type);
                lua_pop(L, 2);
            }
            EXPECT_EQ(kind, r.kinds[i]) << r.name << " value " << i + 1;
        }
    }
}

TEST_F(CommandTable, EachFunctionThatTakesArgumentsRefusesNone) {
    for (const Row& r : rows(S())) {
        // Functions without arguments are already called bare in the other test, and optional ones
        // accept a bare call, so both are skipped.
        if (r.args.empty() || r.optional) continue;
        // pcall keeps the error from failing host->ok, so the failure shows up in ok and message
        // instead.
        host->ok(std::string("ok, message = pcall(commands.") + r.name + ")");
        EXPECT_FALSE(host->boolean("ok")) << r.name;
        // Only the standard "bad argument" text is checked, not which argument is named.
        EXPECT_NE(host->text("message").find("bad argument"), std::string::npos) << r.name << ": "
                                                                                   << host->text("message");
        // A plain call after each refusal shows the Lua state still runs code, so a failure here
        // points at the row just tried.
        host->ok("x = commands.createVector(1, 2, 3)");
    }
}

}  // namespace
