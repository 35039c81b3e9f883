#pragma once

#include <cstddef>
#include <cstring>

// The object kinds that cross into Lua, with their metatable names: the text
// that g++ gives for Lua::getMetaNameOf<T>(). Every module uses these names,
// so an object made by one module is accepted by every other. Messages to
// script authors never show a name; they use the kind's word.
struct LuaKind {
    enum Form { SHARED, VALUE };
    const char* name;  // the metatable name
    Form form;         // SHARED: a std::shared_ptr in the userdata, released by "__gc"
    const char* word;  // what error messages call it, as the module guides do
};

#define ZARV_LUA_KIND(X) "static const char* Lua::getMetaNameOf() [with T = " X "]"

inline constexpr LuaKind luaKinds[] = {
    {ZARV_LUA_KIND("std::shared_ptr<NodeAnimator>"), LuaKind::SHARED, "node"},
    {ZARV_LUA_KIND("std::shared_ptr<Command>"), LuaKind::SHARED, "command"},
    {ZARV_LUA_KIND("std::shared_ptr<AnimatorFactory>"), LuaKind::SHARED, "factory"},
    {ZARV_LUA_KIND("std::shared_ptr<AttackResult>"), LuaKind::SHARED, "attack result"},
    {ZARV_LUA_KIND("std::shared_ptr<BasicMeshRenderer>"), LuaKind::SHARED, "mesh renderer"},
    {ZARV_LUA_KIND("std::shared_ptr<VxDisplayListInstance>"), LuaKind::SHARED, "display list"},
    {ZARV_LUA_KIND("std::shared_ptr<VxDynamicMaterial>"), LuaKind::SHARED, "dynamic material"},
    {ZARV_LUA_KIND("std::shared_ptr<VxBoneMatrices>"), LuaKind::SHARED, "bone matrices"},
    {ZARV_LUA_KIND("std::shared_ptr<VxCurrentPose>"), LuaKind::SHARED, "pose"},
    {ZARV_LUA_KIND("std::shared_ptr<StraightLineMesh::Point>"), LuaKind::SHARED, "line point"},
    {ZARV_LUA_KIND("std::shared_ptr<SwordTrajectoryMesh::Location>"), LuaKind::SHARED, "trajectory location"},
    {ZARV_LUA_KIND("std::shared_ptr<{anonymous}::SwordTrajectoryAnimator::Source>"), LuaKind::SHARED, "sword source"},
    {ZARV_LUA_KIND("std::shared_ptr<{anonymous}::Condition>"), LuaKind::SHARED, "condition"},
    {ZARV_LUA_KIND("std::shared_ptr<ParticleVector3d>"), LuaKind::SHARED, "particle vector curve"},
    {ZARV_LUA_KIND("std::shared_ptr<ParticleAngle>"), LuaKind::SHARED, "particle angle curve"},
    {ZARV_LUA_KIND("std::shared_ptr<ParticleColor>"), LuaKind::SHARED, "particle colour curve"},
    {ZARV_LUA_KIND("std::shared_ptr<{anonymous}::DynamicPosition>"), LuaKind::SHARED, "dynamic position"},
    {ZARV_LUA_KIND("std::shared_ptr<VxRigidBody>"), LuaKind::SHARED, "terrain body"},
    {ZARV_LUA_KIND("std::shared_ptr<{anonymous}::TerrainSourceInstance>"), LuaKind::SHARED, "terrain source"},
    {ZARV_LUA_KIND("std::shared_ptr<Widget>"), LuaKind::SHARED, "widget"},
    {ZARV_LUA_KIND("std::shared_ptr<VxFont>"), LuaKind::SHARED, "font"},
    {ZARV_LUA_KIND("std::shared_ptr<VxSoundBuffer>"), LuaKind::SHARED, "sound"},
    {ZARV_LUA_KIND("std::shared_ptr<TCPClient>"), LuaKind::SHARED, "client"},
    {ZARV_LUA_KIND("std::shared_ptr<MailBuffer>"), LuaKind::SHARED, "mail buffer"},
    {ZARV_LUA_KIND("Vector3d"), LuaKind::VALUE, "vector"},
    {ZARV_LUA_KIND("Fraction"), LuaKind::VALUE, "fraction"},
    {ZARV_LUA_KIND("CharacterStatus"), LuaKind::VALUE, "character status"},
    {ZARV_LUA_KIND("SwordTrajectoryMesh::Period"), LuaKind::VALUE, "trajectory period"},
    {ZARV_LUA_KIND("{anonymous}::SwordTrajectoryAnimator::Collision"), LuaKind::VALUE, "trajectory collision"},
};

inline constexpr size_t luaKindCount = sizeof(luaKinds) / sizeof(luaKinds[0]);

// The table entry with that metatable name, or null.
inline const LuaKind* findLuaKind(const char* name) {
    if (!name) return nullptr;
    for (const LuaKind& k : luaKinds)
        if (std::strcmp(k.name, name) == 0) return &k;
    return nullptr;
}

// The word of the kind with that metatable name; the name itself for a kind
// outside the table.
inline const char* luaKindWord(const char* name) {
    const LuaKind* k = findLuaKind(name);
    return k ? k->word : name;
}
