// Compares the kind table with the names g++ prints for the naming template.
// Only the spelling of each type matters here, so types that live in other
// libraries are declared, not included; module-local types are declared in
// an unnamed namespace, as in their modules. This program links nothing but
// the headers, so the stand-ins below meet no other definition.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarv/animator.hpp"
#include "zarv/lua.hpp"
#include "zarv/lua_kinds.hpp"

class BasicMeshRenderer;
class VxDisplayListInstance;
class VxDynamicMaterial;
class VxBoneMatrices;
class VxCurrentPose;
class ParticleVector3d;
class ParticleAngle;
class ParticleColor;
class VxRigidBody;
class Widget;
class VxFont;
class VxSoundBuffer;
class TCPClient;
class MailBuffer;
// The outer types are defined only so their nested types can be named; the nested types stay
// incomplete.
struct StraightLineMesh {
    struct Point;
};
struct SwordTrajectoryMesh {
    struct Location;
    struct Period;
};

namespace {
// Inside the unnamed namespace, so g++ spells these with {anonymous}::, the form the clang rewrite
// below also produces.
struct SwordTrajectoryAnimator {
    struct Source;
    struct Collision;
};
struct Condition;
struct DynamicPosition;
struct TerrainSourceInstance;

// S<T> is shorthand for std::shared_ptr<T>, the shared form of a kind.
template <class T>
using S = std::shared_ptr<T>;

TEST(LuaKinds, TableMatchesTheCompilerForEveryKind) {
    // Order matters: entry i here is compared with luaKinds[i], 24 shared kinds first and then 5
    // value kinds.
    const std::vector<const char*> compiler = {
        Lua::getMetaNameOf<S<NodeAnimator>>(),
        Lua::getMetaNameOf<S<Command>>(),
        Lua::getMetaNameOf<S<AnimatorFactory>>(),
        Lua::getMetaNameOf<S<AttackResult>>(),
        Lua::getMetaNameOf<S<BasicMeshRenderer>>(),
        Lua::getMetaNameOf<S<VxDisplayListInstance>>(),
        Lua::getMetaNameOf<S<VxDynamicMaterial>>(),
        Lua::getMetaNameOf<S<VxBoneMatrices>>(),
        Lua::getMetaNameOf<S<VxCurrentPose>>(),
        Lua::getMetaNameOf<S<StraightLineMesh::Point>>(),
        Lua::getMetaNameOf<S<SwordTrajectoryMesh::Location>>(),
        Lua::getMetaNameOf<S<SwordTrajectoryAnimator::Source>>(),
        Lua::getMetaNameOf<S<Condition>>(),
        Lua::getMetaNameOf<S<ParticleVector3d>>(),
        Lua::getMetaNameOf<S<ParticleAngle>>(),
        Lua::getMetaNameOf<S<ParticleColor>>(),
        Lua::getMetaNameOf<S<DynamicPosition>>(),
        Lua::getMetaNameOf<S<VxRigidBody>>(),
        Lua::getMetaNameOf<S<TerrainSourceInstance>>(),
        Lua::getMetaNameOf<S<Widget>>(),
        Lua::getMetaNameOf<S<VxFont>>(),
        Lua::getMetaNameOf<S<VxSoundBuffer>>(),
        Lua::getMetaNameOf<S<TCPClient>>(),
        Lua::getMetaNameOf<S<MailBuffer>>(),
        Lua::getMetaNameOf<Vector3d>(),
        Lua::getMetaNameOf<Fraction>(),
        Lua::getMetaNameOf<CharacterStatus>(),
        Lua::getMetaNameOf<SwordTrajectoryMesh::Period>(),
        Lua::getMetaNameOf<SwordTrajectoryAnimator::Collision>(),
    };
    // A kind added to the table without a matching line here, or the reverse, fails before any
    // per-entry check.
    ASSERT_EQ(compiler.size(), luaKindCount);
    for (size_t i = 0; i < luaKindCount; ++i) {
        EXPECT_STREQ(luaKinds[i].name, compiler[i]) << "kind " << i;
        // The lookup must return the table's own entry, by address, for the exact compiler string.
        EXPECT_EQ(findLuaKind(compiler[i]), &luaKinds[i]);
        // The form is derived from the text: a shared_ptr argument must be SHARED and anything
        // else VALUE, so the Vector3d entry must be VALUE.
        bool shared = std::string(compiler[i]).find("[with T = std::shared_ptr<") != std::string::npos;
        EXPECT_EQ(luaKinds[i].form, shared ? LuaKind::SHARED : LuaKind::VALUE) << "kind " << i;
    }
    // int is not a kind, so even a well-formed name for it finds nothing.
    EXPECT_EQ(findLuaKind("static const char* Lua::getMetaNameOf() [with T = int]"), nullptr);
}

TEST(LuaKinds, NodeKindText) {
    // Pins the full g++ text for one kind, so any change in how the name is built shows up here.
    EXPECT_STREQ(Lua::getMetaNameOf<std::shared_ptr<NodeAnimator>>(),
                 "static const char* Lua::getMetaNameOf() [with T = std::shared_ptr<NodeAnimator>]");
}

// A clang build names kinds as g++ does, so it finds them in the table.
TEST(LuaKinds, ClangSpellingIsRewrittenToTheTables) {
    const std::string gcc = "static const char* Lua::getMetaNameOf() [with T = ";
    // clang writes "char *" with the space moved, "[T = " instead of "[with T = ", and "(anonymous
    // namespace)::"; gccSpelling rewrites each, nested arguments included, and leaves g++ text
    // unchanged.
    const std::string clang = "static const char *Lua::getMetaNameOf() [T = ";
    const struct {
        std::string in, out;
    } cases[] = {
        {clang + "std::shared_ptr<NodeAnimator>]", gcc + "std::shared_ptr<NodeAnimator>]"},
        {clang + "std::shared_ptr<(anonymous namespace)::Condition>]", gcc + "std::shared_ptr<{anonymous}::Condition>]"},
        {clang + "(anonymous namespace)::A<(anonymous namespace)::B>]", gcc + "{anonymous}::A<{anonymous}::B>]"},
        {gcc + "CharacterStatus]", gcc + "CharacterStatus]"},
    };
    for (const auto& c : cases) EXPECT_EQ(Lua::gccSpelling(c.in.c_str()), c.out) << c.in;
    // After rewriting, a clang name for a shared TCPClient is found in the table.
    EXPECT_NE(findLuaKind(Lua::gccSpelling((clang + "std::shared_ptr<TCPClient>]").c_str()).c_str()), nullptr);
}

}  // namespace
