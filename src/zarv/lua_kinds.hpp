#pragma once

#include <cstddef>
#include <cstring>

// The object kinds that cross into Lua, with their metatable names: the text
// that g++ gives for Lua::getMetaNameOf<T>(). Every module uses these names,
// so an object made by one module is accepted by every other.
struct LuaKind {
    enum Form { SHARED, VALUE };
    const char* name;  // the metatable name
    Form form;         // SHARED: a std::shared_ptr in the userdata, released by "__gc"
};

#define ZARV_LUA_KIND(X) "static const char* Lua::getMetaNameOf() [with T = " X "]"

inline constexpr LuaKind luaKinds[] = {
    {ZARV_LUA_KIND("std::shared_ptr<NodeAnimator>"), LuaKind::SHARED},
    {ZARV_LUA_KIND("std::shared_ptr<Command>"), LuaKind::SHARED},
    {ZARV_LUA_KIND("std::shared_ptr<AnimatorFactory>"), LuaKind::SHARED},
    {ZARV_LUA_KIND("std::shared_ptr<AttackResult>"), LuaKind::SHARED},
    {ZARV_LUA_KIND("std::shared_ptr<BasicMeshRenderer>"), LuaKind::SHARED},
    {ZARV_LUA_KIND("std::shared_ptr<VxDisplayListInstance>"), LuaKind::SHARED},
    {ZARV_LUA_KIND("std::shared_ptr<VxDynamicMaterial>"), LuaKind::SHARED},
    {ZARV_LUA_KIND("std::shared_ptr<VxBoneMatrices>"), LuaKind::SHARED},
    {ZARV_LUA_KIND("std::shared_ptr<VxCurrentPose>"), LuaKind::SHARED},
    {ZARV_LUA_KIND("std::shared_ptr<StraightLineMesh::Point>"), LuaKind::SHARED},
    {ZARV_LUA_KIND("std::shared_ptr<SwordTrajectoryMesh::Location>"), LuaKind::SHARED},
    {ZARV_LUA_KIND("std::shared_ptr<{anonymous}::SwordTrajectoryAnimator::Source>"), LuaKind::SHARED},
    {ZARV_LUA_KIND("std::shared_ptr<{anonymous}::Condition>"), LuaKind::SHARED},
    {ZARV_LUA_KIND("std::shared_ptr<ParticleVector3d>"), LuaKind::SHARED},
    {ZARV_LUA_KIND("std::shared_ptr<ParticleAngle>"), LuaKind::SHARED},
    {ZARV_LUA_KIND("std::shared_ptr<ParticleColor>"), LuaKind::SHARED},
    {ZARV_LUA_KIND("std::shared_ptr<{anonymous}::DynamicPosition>"), LuaKind::SHARED},
    {ZARV_LUA_KIND("std::shared_ptr<VxRigidBody>"), LuaKind::SHARED},
    {ZARV_LUA_KIND("std::shared_ptr<{anonymous}::TerrainSourceInstance>"), LuaKind::SHARED},
    {ZARV_LUA_KIND("std::shared_ptr<Widget>"), LuaKind::SHARED},
    {ZARV_LUA_KIND("std::shared_ptr<VxFont>"), LuaKind::SHARED},
    {ZARV_LUA_KIND("std::shared_ptr<VxSoundBuffer>"), LuaKind::SHARED},
    {ZARV_LUA_KIND("std::shared_ptr<TCPClient>"), LuaKind::SHARED},
    {ZARV_LUA_KIND("std::shared_ptr<MailBuffer>"), LuaKind::SHARED},
    {ZARV_LUA_KIND("Vector3d"), LuaKind::VALUE},
    {ZARV_LUA_KIND("Fraction"), LuaKind::VALUE},
    {ZARV_LUA_KIND("CharacterStatus"), LuaKind::VALUE},
    {ZARV_LUA_KIND("SwordTrajectoryMesh::Period"), LuaKind::VALUE},
    {ZARV_LUA_KIND("{anonymous}::SwordTrajectoryAnimator::Collision"), LuaKind::VALUE},
};

inline constexpr size_t luaKindCount = sizeof(luaKinds) / sizeof(luaKinds[0]);

// The table entry with that metatable name, or null.
inline const LuaKind* findLuaKind(const char* name) {
    if (!name) return nullptr;
    for (const LuaKind& k : luaKinds)
        if (std::strcmp(k.name, name) == 0) return &k;
    return nullptr;
}
