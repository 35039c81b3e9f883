// Opens "libcommands": one table holding the functions of every topic file.
//
// Layout: src/lua/commands/ holds one topic file per group of functions.
// A topic file keeps its own classes in an unnamed namespace and ends with
// its registration array `libcommands::<topic>` of ZARV_LUA_FUNCTION
// entries; this opener joins the arrays. A new topic adds its file, its line
// in CMakeLists.txt, one declaration and one list entry below, and edits no
// other topic.
//
// Module-internal headers, for topics that derive from, cast to or call
// what another topic made:
//   commands.hpp       object arguments and checked downcasts, results,
//                      callbacks, countLuaTable, tableKey, double2Color, the
//                      Vector3d and Fraction values
//   lists.hpp          CommandList, NodeAnimatorList, CommandHolder and
//                      the refusal of a command that would hold itself
//   effect.hpp         EffectPosition, EffectAngle
//   factories.hpp      AnimatorFactoryList
//   timer_command.hpp  TimerCommand
//   motions.hpp        distance2velocity, distance2angle, lookat
//   input.hpp          InputStateRestore
//   changers.hpp       Condition, MultiCondition, ButtonCondition,
//                      MultiAnimationChanger, the Lua condition kind
//   zrotation.hpp      ZRotationCommand, ZRotationMeshCommand, both enemy
//                      icons, createTriangle, the hit-stop shake
//   lifebar.hpp        getLifeColor
//   attacks.hpp        the attack-result argument, status merging, hit
//                      lists, strength scaling, the attack node Attacker
//   sword.hpp          SwordTrajectoryAnimator and its launcher, the
//                      launch arguments and the sword kinds
//   bullets.hpp        goalOfBullet, BulletTrajectory
//   moves.hpp          the parent a command reads and its clock, animation progress,
//                      terrain on a segment, objects of a table argument
//   meshes.hpp         drawables and display lists as arguments and results
//   rotations.hpp      NoRotationCommand, BillboardRotationCommand(s), the
//                      placement at the node with the hit-stop shake
//   rotation_nodes.hpp ZRotationAnimator, BillboardRotationAnimator
//   item_rotations.hpp the item indicators
//   shapes.hpp         generated shapes: diamond, shine, smoke puff, ring
//   particles.hpp      ParticleSource, readCurves, newParticleNode
#include "lua/commands/libcommands.hpp"

#include "zarv/lua.hpp"

namespace libcommands {
extern const luaL_Reg core[];         // core.cpp: accessors, values, lookup by id
extern const luaL_Reg lists[];        // lists.cpp: command lists
extern const luaL_Reg timers[];       // timers.cpp: animation clocks
extern const luaL_Reg terminators[];  // terminators.cpp: terminators, charge timers
extern const luaL_Reg events[];       // events.cpp: event providers, Lua callbacks
extern const luaL_Reg factories[];    // factories.cpp: factories and pools
extern const luaL_Reg body[];         // body.cpp: the character body
extern const luaL_Reg motions[];      // motions.cpp: motions and steps
extern const luaL_Reg input[];        // input.cpp: input attachment
extern const luaL_Reg schedules[];    // schedules.cpp: schedules, charge timing
extern const luaL_Reg changers[];     // changers.cpp: conditions, animation changers
extern const luaL_Reg movementChangers[];  // movement_changers.cpp: changes by movement
extern const luaL_Reg skinmesh[];     // skinmesh.cpp: skinned-mesh renderers
extern const luaL_Reg zrotation[];    // zrotation.cpp: upright rotation, enemy icons
extern const luaL_Reg lifebar[];      // lifebar.cpp: the life bar
extern const luaL_Reg attacks[];      // attacks.cpp: attack results and attack commands
extern const luaL_Reg sword[];        // sword.cpp: sword trajectories
extern const luaL_Reg blade[];        // blade.cpp: blade and Kesh trajectories
extern const luaL_Reg strikers[];     // strikers.cpp: strikers
extern const luaL_Reg bullets[];      // bullets.cpp: bullet trails
extern const luaL_Reg drumel[];       // drumel.cpp: drumel moves and launcher
extern const luaL_Reg doll[];         // doll.cpp: doll moves and beams
extern const luaL_Reg followers[];    // followers.cpp: position followers and offsets
extern const luaL_Reg dashes[];       // dashes.cpp: dash and throw moves
extern const luaL_Reg specialBullets[];  // special_bullets.cpp: bullet and launcher moves
extern const luaL_Reg wind[];         // wind.cpp: wind attack, dagger trigger
extern const luaL_Reg talk[];         // talk.cpp: talk
extern const luaL_Reg items[];        // items.cpp: items, the first-aid kit count
extern const luaL_Reg stairs[];       // stairs.cpp: menu button, stairs, sounds
extern const luaL_Reg launchers[];    // launchers.cpp: animator launchers
extern const luaL_Reg specialChangers[];  // special_changers.cpp: special-move changers
extern const luaL_Reg rotations[];    // rotations.cpp: unturned, billboard, cursor rotations
extern const luaL_Reg transforms[];   // transforms.cpp: transforms and transform commands
extern const luaL_Reg itemRotations[];     // item_rotations.cpp: item markers and arrows
extern const luaL_Reg skinnedBillboard[];  // skinned_billboard.cpp: the skinned billboard
extern const luaL_Reg displayLists[];      // display_lists.cpp: display lists, simple renderers
extern const luaL_Reg procedural[];   // procedural.cpp: generated display lists
extern const luaL_Reg dynamicTexture[];    // dynamic_texture.cpp: texture materials, animation
extern const luaL_Reg particles[];    // particles.cpp: particle effects
extern const luaL_Reg smoke[];        // smoke.cpp: the smoke effect
extern const luaL_Reg rings[];        // rings.cpp: ring meshes
extern const luaL_Reg effectLines[];  // effect_lines.cpp: hit-effect lines, launchEffect
}  // namespace libcommands

// The table has room for all 206 functions of the module.
int luaopen_libcommands(lua_State* L) {
    using namespace libcommands;
    return Lua::openModule(L, {core, lists, timers, terminators, events, factories, body, motions, input, schedules,
                                  changers, movementChangers, skinmesh, zrotation, lifebar, attacks, sword, blade,
                                  strikers, bullets, drumel, doll, followers, dashes, specialBullets, wind, talk, items,
                                  stairs, launchers, specialChangers,
                                  rotations, transforms, itemRotations, skinnedBillboard, displayLists,
                                  procedural, dynamicTexture, particles, smoke, rings, effectLines},
                             206);
}
