// The names of "libcommands": every function the module will have, grouped
// by topic. A group is either registered whole or not at all; the groups
// built so far must be there; nothing else is registered.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "lua/commands/libcommands.hpp"
#include "lua/host/host.hpp"

namespace {

// One topic of the module's function names. When built is set, every name of the group must be
// registered; otherwise the group may be absent, but only as a whole.
struct Group {
    const char* topic;
    bool built;  // must be registered
    std::vector<const char*> names;
};

// The names across all groups must add up to 206, with none repeated, as the first test checks.
const std::vector<Group> groups = {
    {"accessors and values", true,
     {"getAnimationIndexOf", "getAnimationTimeOf", "getWidth", "getHeight", "getPosition", "setPosition", "getAngle",
      "setAngle", "addChild", "addChildRaw", "countAnimations", "getBoneIndexOf", "createVector", "unpackVector",
      "createFraction", "getRawPtrOf", "noneCommand", "isSameAnimator", "getHeightOfAnimator", "getPlayerOfID",
      "getEnemyOfID", "getIDOfAnimator"}},
    {"command lists", true, {"createCommandList", "addToCommandList"}},
    {"animation timers", true,
     {"createTimer", "createStandardTimerUpdater", "createStrikeTimerUpdater", "createAnimationSpeedController",
      "syncAnimationSpeedToVelocity", "createSafeTimeSetter", "syncTimerToParent", "createAnimationTimes"}},
    {"terminators", true,
     {"terminateOnCollision", "terminateOnCollisionWithTerrain", "terminateWithChildren", "terminateOnAnimationEnd",
      "terminateAfterTime", "createKeshTimer", "createCadrelTimer"}},
    {"drumel and doll moves", true,
     {"launchDollBeam", "launchDollBeamWithAngle", "dollRMotion", "dollBackMotion", "drumelRunMotion",
      "drumelBackMotion", "drumelFallMotion", "drumelDetachMotion", "drumelRiseMotion", "createDrumelLauncher",
      "spinBeam"}},
    {"character controller", true, {"createCharacterController"}},
    {"motions", true,
     {"goTowardCursor", "syncFrontToVelocity", "brake", "avoidStep", "strikeStep", "fixedStep", "attackRun",
      "moveForward", "lookatCursor", "moveWave", "strikeRun", "rotateLinearly", "accelerateForward"}},
    {"followers", true,
     {"sendPlayerPositionToCursor", "recordPreviousPosition", "syncPositionToParent", "keepOffset",
      "lookatInParentSpace", "moveInParentSpace", "keepDynamicOffset", "moveAtConstantTime", "changePosition",
      "linkPositionToBone"}},
    {"input", true, {"attachInput"}},
    {"dash and throw moves", true, {"copyMoskMotion", "maidBoomerangMotion", "breltMotion", "zenfoMotion"}},
    {"upright rotation", true, {"addZRotation", "addZRotationToMesh"}},
    {"other rotations", true,
     {"addBillboardRotation", "addBillboardRotationToCommand", "addBillboardRotationToMesh", "addNoRotation",
      "addCursorRotation", "addZRotationToCommand"}},
    {"transforms", true,
     {"syncTransform", "addYRotationToMesh", "changeRotationScale", "changeRotationScaleOfCommand",
      "createZRotationTransform", "createXRotationTransform", "createBillboardRotationTransform"}},
    {"item rotations", true, {"addZRotationToItem", "addBillboardRotationToItem"}},
    {"skinned billboard", true, {"createSkinnedBillboard"}},
    {"skinned meshes", true,
     {"createSkinMesh", "createAlphaSkinMesh", "createSkinMeshWith", "createDynamicMaterialSkinMesh",
      "createPoseAndMatrices", "getVertexOfArmatureTransform"}},
    {"display lists", true,
     {"createSubMesh", "renderShadow", "loadDL", "loadAlphaDL", "renderDL", "dlToMesh", "createDLMesh",
      "setColorOfDLMesh", "drawXOR"}},
    {"procedural display lists", true, {"createDiamondDL", "createShineDL", "createSmokeDL"}},
    {"dynamic textures", true, {"createDynamicTextureMaterial", "setDynamicTextureMaterial", "animateTexture"}},
    {"bullet and launcher moves", true,
     {"quorroLMotion", "moskRMotion", "createBrotherLauncher", "createTazzoCursorLauncher", "tazzoBulletMotion",
      "homingBulletMotion"}},
    {"attacks", true,
     {"createAttackResult", "setAttackParameter", "explosionAttackTimer", "accelerateAttack", "setSelfAttackParameter",
      "createAttackHitCondition"}},
    {"sword trajectory", true,
     {"createSwordTrajectoryLocation", "createSwordTrajectoryPeriod", "createSwordTrajectoryCollision",
      "createSwordTrajectory", "toChildSwordTrajectory", "createSwordTrajectorySource"}},
    {"blade and kesh trajectories", true, {"createKeshTrajectory", "createBladeTrajectory"}},
    {"strikers", true, {"createStriker", "drawBulletTrajectory"}},
    {"particles", true,
     {"createParticle", "createAlphaParticle", "createParticleCommand", "renderPolylineParticle", "renderParticle"}},
    {"smoke", true, {"createSmoke"}},
    {"rings", true, {"createRingMesh", "createCollisionRing", "renderRingMesh"}},
    {"hit-effect lines", true, {"createEffectLine", "createEffectLinePoint", "launchEffect"}},
    {"wind and dagger attacks", true, {"taviWindLAttack", "createKillerDaggerLTrigger"}},
    {"events", true,
     {"createTimeEventProvider", "createTimeEventProvider2", "addTimeEventListener", "createLuaCallbackCommand",
      "catchLeaveEventOf", "catchEnterEventOf", "callbackAtOnce", "createCollisionEventProvider"}},
    {"talk", true, {"sendTalk", "receiveTalk", "talkerGoesAway"}},
    {"items", true, {"pickItem", "itemDropMotion", "createFirstAidKitAnimator"}},
    {"life bar", true, {"createLifeBarAnimator"}},
    {"sounds and stairs", true, {"createPlaySoundCommand", "addSoundToFactory", "listenMenuButton", "createStair"}},
    {"launchers", true,
     {"createAnimatorLauncher", "createAnimatorLauncherWithAngle", "createAnimatorLauncherWithDirection",
      "createAnimatorLauncherWithInput", "createDiscreteAnimatorLauncher", "createTargetCursorLauncher",
      "createMultiAnimatorLauncher"}},
    {"factories", true,
     {"createAnimatorFactoryList", "addFactory", "createLuaFactory", "createLuaPool", "createPool",
      "animatorToFactory"}},
    {"schedules", true, {"createTimeScheduler", "addToTimeScheduler", "createChargeTimeCommands"}},
    {"animation changers", true,
     {"createAnimationCommandTable", "setCommandToAnimationTable", "changeAnimationIfButtonPushed",
      "changeAnimationIfButtonReleased", "changeAnimationIfMultiButtonPushed", "connectAnimation", "changeAnimation",
      "changeAnimationOnEvent", "changeAnimationAtRandomIfButtonPushed", "changeAnimationIfTargetCatched",
      "createAnimationChanger"}},
    {"movement-driven animation", true,
     {"changeAnimationIfVelocity", "changeAnimationOnTurn", "changeAnimationOnStraight"}},
    {"special-move changers", true, {"startSoulS", "startFourOfAKind", "detectFarnholt"}},
};

// The keys of the global table `name`, each a function.
std::set<std::string> functionsOf(luahost::Host& host, const char* name) {
    // Reads the global name and walks it with lua_next. A key that is not a string, or a value
    // that is not a function, fails an expectation, but the key is still collected.
    std::set<std::string> keys;
    lua_State* L = host.L();
    lua_getglobal(L, name);
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        EXPECT_EQ(lua_type(L, -2), LUA_TSTRING);
        EXPECT_EQ(lua_type(L, -1), LUA_TFUNCTION) << lua_tostring(L, -2);
        keys.insert(lua_tostring(L, -2));
        // Only the value is popped: the key must stay on top for lua_next to find the following
        // pair.
        lua_pop(L, 1);
    }
    // lua_next pops the key when it returns 0, so only the table remains, and popping it leaves
    // the stack as it was.
    lua_pop(L, 1);
    return keys;
}

TEST(CommandsRegistration, GroupsAreWholeAndNothingElseIsRegistered) {
    std::set<std::string> all;
    size_t total = 0;
    for (const Group& g : groups) {
        for (const char* n : g.names) all.insert(n);
        total += g.names.size();
    }
    // A name listed twice still counts toward the total but not toward the set, so the set size
    // check catches duplicates that the total alone would miss.
    ASSERT_EQ(total, 206u);
    ASSERT_EQ(all.size(), 206u) << "a name is listed twice";

    // The host exposes the module as the global commands, which is the table read here.
    luahost::Host host;
    const std::set<std::string> registered = functionsOf(host, "commands");
    // Every registered name must appear in some group, so a function missing from the list fails
    // here.
    for (const std::string& n : registered) EXPECT_TRUE(all.count(n)) << n << " is no function of the module";
    for (const Group& g : groups) {
        size_t present = 0;
        for (const char* n : g.names) present += registered.count(n);
        // For example, a group of three names with two registered gives present 2 and fails with
        // "topic: 2 of 3".
        EXPECT_TRUE(present == 0 || present == g.names.size()) << g.topic << ": " << present << " of " << g.names.size();
        if (g.built) {
            EXPECT_EQ(present, g.names.size()) << g.topic;
        }
    }
}

// Counts the pairs of the table at index by walking it with lua_next. index must be absolute
// (positive or a pseudo-index): pushing nil shifts relative indices, so a negative one would name
// the wrong slot.
size_t countEntries(lua_State* L, int index) {
    size_t n = 0;
    lua_pushnil(L);
    while (lua_next(L, index)) {
        ++n;
        lua_pop(L, 1);
    }
    return n;
}

// The global table and the registry are counted before and after calling luaopen_libcommands.
// Opening must return the module table without storing anything in either.
TEST(CommandsRegistration, OpeningSetsNoGlobalAndNoRegistryEntry) {
    Lua lua;
    lua_State* L = lua.get();
    // The counts below use index 1, so the global table must be the first stack slot of the fresh
    // state.
    lua_pushglobaltable(L);
    const size_t globals = countEntries(L, 1);
    const size_t registry = countEntries(L, LUA_REGISTRYINDEX);
    lua_pushcfunction(L, luaopen_libcommands);
    lua.call(2, 1);
    // After the call, slot 2 must hold the module table, while the global table stays at slot 1
    // for the recount.
    EXPECT_EQ(lua_type(L, 2), LUA_TTABLE);
    EXPECT_EQ(countEntries(L, 1), globals);
    EXPECT_EQ(countEntries(L, LUA_REGISTRYINDEX), registry);
}

}  // namespace
