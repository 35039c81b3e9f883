// "libterrain" without a window: triangle files, bodies in a real Bullet
// world, the terrain body command and the collision corners of models.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "lua/host/host.hpp"
#include "lua/terrain/libterrain.hpp"
#include "support/physics_mesh.hpp"
#include "support/qdm_writer.hpp"
#include "support/tempdir.hpp"
#include "support/terrain_writer.hpp"
#include "vx/physics/charactercontroller.hpp"
#include "vx/physics/rigidbody.hpp"
#include "vx/physics/world.hpp"
#include "vx/video/mesh.hpp"
#include "vx/model/model.hpp"
#include "zarv/animator.hpp"
#include "zarv/lua.hpp"

using namespace testsupport;

namespace {

// A root with a physics world of its own.
class WorldRoot : public NodeAnimator {
public:
    // Nodes beneath this root reach their world through it; the test with a plain NodeAnimator as
    // root expects ENTER to throw instead.
    VxSharedDynamicsWorld& getWorld() override { return world; }
    VxSharedDynamicsWorld world = std::make_shared<VxDynamicsWorld>();
};

// The test host with a plain node `owner`.
class Terrain : public luahost::Host {
public:
    // Binds the Lua global `owner` to the node below so chunks can pass it as a body owner.
    Terrain() { set("owner", owner); }
    std::shared_ptr<NodeAnimator> owner = std::make_shared<NodeAnimator>();
};

// Wraps a path so it can be spliced into a Lua chunk as a single-quoted string literal.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Every ray here is cast from the player group against the terrain group.
const std::uint16_t PLAYER = Animator::GROUP_PLAYER, TERRAIN = Animator::GROUP_TERRAIN;

// Whether a ray straight down through (x, y) hits something owned by owner.
bool hitsDown(const VxDynamicsWorld& world, double x, double y, const void* owner) {
    VxRayResult r = world.rayTest(Vector3d(x, y, 10), Vector3d(x, y, -10), PLAYER, TERRAIN, nullptr);
    // The null check keeps a miss from counting as a hit when owner is null.
    return r.receiver && r.receiver == owner;
}

TEST(TerrainModule, OpensTheTableOfAllFunctions) {
    Terrain t;
    // pairs counts every key in the table, so an extra entry fails the count even when all six
    // names are functions.
    EXPECT_EQ(t.run("local names = {'addBodyToTerrain', 'renderTerrain', 'loadTerrainSource',\n"
                    "  'createTrianglesBody', 'createTrianglesBodyFromQDT', 'createGroundBody'}\n"
                    "local n = 0\n"
                    "for k, v in pairs(terrain) do n = n + 1 end\n"
                    "assert(n == #names, n)\n"
                    "for _, k in ipairs(names) do assert(type(terrain[k]) == 'function', k) end\n"),
              "");
}

TEST(TerrainFiles, BrokenFilesAreRefusedWithTheirReasonWhateverTheOwner) {
    TempDir dir;
    Terrain t;
    for (const BrokenFile& b : brokenTerrainFiles()) {
        const std::string path = dir.put("broken.qdt", b.bytes);
        // The message carries the function name, the path and the broken file's own reason.
        const std::string expected = "scene.lua:1: createTrianglesBodyFromQDT: " + path + ": " + b.message;
        EXPECT_EQ(t.run("body = terrain.createTrianglesBodyFromQDT(" + quoted(path) + ", owner)"), expected)
            << b.label;
        // The file is read before the owner is looked at.
        EXPECT_EQ(t.run("body = terrain.createTrianglesBodyFromQDT(" + quoted(path) + ", 42)"), expected)
            << b.label;
    }
}

TEST(TerrainFiles, AMissingFileIsAReadErrorAndABadOwnerAnArgumentError) {
    TempDir dir;
    Terrain t;
    const std::string missing = dir.file("missing.qdt");
    // Even with a nil owner, the missing file is reported as a read error; only the start of the
    // message is fixed.
    EXPECT_EQ(t.run("terrain.createTrianglesBodyFromQDT(" + quoted(missing) + ", nil)")
                  .rfind("scene.lua:1: " + missing + ": couldn't read! ", 0),
              0u);
    const std::string good = dir.put("good.qdt", writeTerrainFile({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    // A readable one-triangle file isolates the owner check, so a table owner fails as argument
    // #2.
    EXPECT_NE(t.run("terrain.createTrianglesBodyFromQDT(" + quoted(good) + ", {})")
                  .find("bad argument #2 to 'createTrianglesBodyFromQDT'"),
              std::string::npos);
    // With no arguments at all, the path is the first to fail.
    EXPECT_NE(t.run("terrain.createTrianglesBodyFromQDT()").find("bad argument #1"), std::string::npos);
}

TEST(TerrainFiles, TheCountedCornersMakeTheBodyAndTrailingBytesAreIgnored) {
    TempDir dir;
    Terrain t;
    // Six corners make two triangles: one at z 0 near the origin and one at z 1 near x 10.
    const std::vector<Vector3> two = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {10, 0, 1}, {11, 0, 1}, {10, 1, 1}};
    // The trailing bytes hold a whole third triangle that is not counted.
    const std::string third = writeTerrainFile({{20, 0, 0}, {21, 0, 0}, {20, 1, 0}}).substr(4);
    // The explicit count of 6 limits the body to the first two triangles, and the bytes of the
    // third follow the counted corners.
    const std::string path = dir.put("two.qdt", writeTerrainFile(two, 6, third));
    ASSERT_EQ(t.run("body = terrain.createTrianglesBodyFromQDT(" + quoted(path) + ", owner)"), "");
    auto body = t.shared<VxRigidBody>("body");
    EXPECT_EQ(body->getWorld(), nullptr);

    WorldRoot root;
    body->enter(root.world, TERRAIN, 0xFFFE);
    // The rays hit over each counted triangle; (20.2, 0.2) lies over the uncounted third triangle
    // and (5, 5) over nothing.
    EXPECT_TRUE(hitsDown(*root.world, 0.2, 0.2, t.owner.get()));
    EXPECT_TRUE(hitsDown(*root.world, 10.2, 0.2, t.owner.get()));
    EXPECT_FALSE(hitsDown(*root.world, 20.2, 0.2, t.owner.get()));
    EXPECT_FALSE(hitsDown(*root.world, 5, 5, t.owner.get()));
    VxRayResult r = root.world->rayTest(Vector3d(10.2, 0.2, 5), Vector3d(10.2, 0.2, -5), PLAYER, TERRAIN, nullptr);
    // The second triangle lies at z 1, so the ray stops there.
    EXPECT_NEAR(r.point.z, 1.0, 1e-5);
    body->leave();
}

TEST(TerrainBodies, TheGroundIsThePlaneZeroOwnedByTheNode) {
    Terrain t;
    ASSERT_EQ(t.run("ground = terrain.createGroundBody(owner)"), "");
    // A number is not an owner node and fails as argument #1.
    EXPECT_NE(t.run("terrain.createGroundBody(1)").find("bad argument #1 to 'createGroundBody'"), std::string::npos);
    auto ground = t.shared<VxRigidBody>("ground");
    WorldRoot root;
    ground->enter(root.world, TERRAIN, 0xFFFE);
    // The ray through (3, 4) lies away from the origin and still meets the ground at z 0.
    VxRayResult r = root.world->rayTest(Vector3d(3, 4, 5), Vector3d(3, 4, -5), PLAYER, TERRAIN, nullptr);
    EXPECT_EQ(r.receiver, t.owner.get());
    EXPECT_NEAR(r.point.z, 0.0, 1e-6);
    ground->leave();
}

TEST(TerrainBodies, TheCommandKeepsTheBodyInTheRootsWorldWhileItsNodeIsThere) {
    Terrain t;
    ASSERT_EQ(t.run("ground = terrain.createGroundBody(owner)\n"
                    "command = terrain.addBodyToTerrain(ground)"),
              "");
    // addBodyToTerrain wants a body, so a node is rejected as argument #1.
    EXPECT_NE(t.run("terrain.addBodyToTerrain(owner)").find("bad argument #1 to 'addBodyToTerrain'"),
              std::string::npos);
    auto body = t.shared<VxRigidBody>("ground");
    auto command = t.shared<Command>("command");
    EXPECT_EQ(body->getWorld(), nullptr);  // made, not yet entered

    // The world belongs to the root, two levels above the node the command runs on, so the command
    // must look up the tree to find it.
    auto root = std::make_shared<WorldRoot>();
    auto middle = std::make_shared<NodeAnimator>(), node = std::make_shared<NodeAnimator>();
    root->addChild(middle, 0);
    middle->addChild(node, 0);
    // UPDATE, RENDER and ATTACK leave the body outside every world; only ENTER adds it.
    for (auto type : {Animator::Event::UPDATE, Animator::Event::RENDER, Animator::Event::ATTACK})
        EXPECT_EQ(command->executeCommand(*node, Animator::Event(type)), Animator::CONTINUE);
    EXPECT_EQ(body->getWorld(), nullptr);

    EXPECT_EQ(command->executeCommand(*node, Animator::Event(Animator::Event::ENTER)), Animator::CONTINUE);
    // On ENTER the body joins the root's world with the terrain group and mask 0xFFFE.
    EXPECT_EQ(body->getWorld(), root->world);
    EXPECT_EQ(body->getGroup(), TERRAIN);
    EXPECT_EQ(body->getMask(), 0xFFFE);
    EXPECT_TRUE(hitsDown(*root->world, 1, 2, t.owner.get()));
    // Terrain never meets terrain.
    EXPECT_FALSE(root->world->rayTest(Vector3d(1, 2, 5), Vector3d(1, 2, -5), TERRAIN, TERRAIN, nullptr).receiver);

    // LEAVE takes the body out again, and the same ray then misses.
    EXPECT_EQ(command->executeCommand(*node, Animator::Event(Animator::Event::LEAVE)), Animator::CONTINUE);
    EXPECT_EQ(body->getWorld(), nullptr);
    EXPECT_FALSE(hitsDown(*root->world, 1, 2, t.owner.get()));

    // The position role, through the body.
    for (int type = 0; type < Animator::TYPE_TOTAL; ++type)
        EXPECT_EQ(command->find(Animator::Type(type)), type == Animator::POSITION ? command.get() : nullptr) << type;
    // The command answers find only for POSITION, returning itself. setPosition moves the body,
    // and getPosition reads the body's position back.
    command->setPosition(Vector3d(1, 2, 3));
    EXPECT_EQ(body->getPosition().z, 3.0);
    EXPECT_EQ(command->getPosition().y, 2.0);
}

TEST(TerrainBodies, EnteringATreeWithoutAWorldRaisesTheRootsError) {
    Terrain t;
    ASSERT_EQ(t.run("command = terrain.addBodyToTerrain(terrain.createGroundBody(owner))"), "");
    auto command = t.shared<Command>("command");
    auto root = std::make_shared<NodeAnimator>(), node = std::make_shared<NodeAnimator>();
    root->addChild(node, 0);
    // The root here is a plain NodeAnimator with no world of its own, so ENTER throws the root's
    // logic_error instead of entering.
    EXPECT_THROW(command->executeCommand(*node, Animator::Event(Animator::Event::ENTER)), std::logic_error);
}

// A terrain machine carrying a body, in an action scene: its body is in the
// scene's world while the machine is in the entered tree, as the machine.
TEST(TerrainMachines, TheBodyIsInTheScenesWorldWhileItsMachineIsInTheTree) {
    TempDir dir;
    // tan(0.35) is about 0.365, so at x = 2 the slope lies about 0.73 below z 0.
    const double slope = 0.35;  // radians, falling towards +x
    const std::string file = dir.put("slope.qdt", writeTerrainFile(support::slopeCorners(slope)));
    // Each case pairs the Lua expression that makes the body with the tangent of its ground's
    // slope; the flat ground has tangent 0.
    const struct {
        std::string body;
        double tan;  // of the ground's slope
    } cases[] = {
        {"terrain.createTrianglesBodyFromQDT('" + file + "', m)", std::tan(slope)},
        {"terrain.createGroundBody(m)", 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // A fresh host for each case gives each machine and body its own scene and world.
        luahost::Host h;
        h.ok("m = machine.createTerrainMachine()\n"
             "machine.setCommandToMachine(m, terrain.addBodyToTerrain(" + c.body + "))\n"
             "action.addChest(scene, m)\n");
        const std::shared_ptr<NodeAnimator> m = h.node("m");
        const VxSharedDynamicsWorld world = h.scene->getWorld();
        auto down = [&](double x, double y) {
            return world->rayTest(Vector3d(x, y, 20), Vector3d(x, y, -20), PLAYER, TERRAIN, nullptr);
        };
        EXPECT_EQ(down(2, 1).receiver, nullptr);  // in the tree, not yet entered

        // ENTER down the machine alone (the whole scene would need a window).
        m->executeEnterR(Animator::Event(Animator::Event::ENTER));
        // With the slope falling towards +x through the origin, the ground at x = 2 lies at -2
        // tan: about -0.73 on the slope and 0 on the flat ground.
        VxRayResult hit = down(2, 1);
        EXPECT_EQ(hit.receiver, m.get());
        EXPECT_NEAR(hit.point.z, -2 * c.tan, 1e-4);
        // The machine's position is the body's.
        m->setPosition(Vector3d(0, 0, 1));
        EXPECT_NEAR(down(2, 1).point.z, 1 - 2 * c.tan, 1e-4);
        EXPECT_EQ(m->getPosition().z, 1.0);

        // A character dropped above comes to rest on it.
        VxCharacterController walker(1.0, 2.0, nullptr);
        walker.setPosition(Vector3d(-1, 0.5, 4));
        walker.enter(world, PLAYER, TERRAIN | Animator::GROUP_ENEMY);
        // 120 steps of 1/60 s give the character two simulated seconds to fall and settle.
        for (int i = 0; i < 120; ++i) world->update(1.0 / 60.0);
        EXPECT_TRUE(walker.onGround());
        const Vector3d p = walker.getPosition();
        // The ground under the walker's final x is 1 - x tan. Because sqrt(1 + tan²) is 1/cos,
        // raise is 0.5 (1/cos - 1): 0 on the flat ground and about 0.032 on the 0.35 rad slope.
        const double ground = 1 - p.x * c.tan, raise = 0.5 * (std::sqrt(1 + c.tan * c.tan) - 1);
        EXPECT_NEAR(p.z - ground, 1.0 + raise, 1e-3);
        walker.leave();

        // Terminating the machine takes its body out of the world.
        h.ok("action.terminateImmediately(m)");
        EXPECT_EQ(down(2, 1).receiver, nullptr);
    }
}

// A sub-mesh of the format whose triangles are the given corners, indexed
// in order.
QdmSubMesh triangles(uint32_t format, const std::vector<Vector3>& corners) {
    QdmSubMesh m;
    m.format = format;
    m.name = "ground";
    for (const Vector3& c : corners) {
        QdmVertex v;
        v.position[0] = c.x;
        v.position[1] = c.y;
        v.position[2] = c.z;
        v.uv[0] = 7;  // filler that must not be read as a position
        m.vertices.push_back(v);
        // There is one weight per vertex, so formats that include QDM_WEIGHTS have data for every
        // vertex.
        m.weights.push_back(QdmWeight());
        // Face indices are uint16_t and number the corners 0, 1, 2 in the order given.
        m.faces.push_back(uint16_t(m.faces.size()));
    }
    return m;
}

TEST(TerrainCorners, FlatTrianglesAreLeftOutAndZIsFolded) {
    TempDir dir;
    // kept rises to 0.1 and stays; flat spans 0.05 to -0.09 and is left out; deep reaches -0.2 and
    // is kept, with that z turned into 0.2.
    const std::vector<Vector3> kept = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0.1f}};
    const std::vector<Vector3> flat = {{2, 0, 0}, {3, 0, 0.05f}, {2, 1, -0.09f}};
    const std::vector<Vector3> deep = {{4, 0, 0}, {5, 0, -0.2f}, {4, 1, 0}};
    std::vector<Vector3> all = kept;
    all.insert(all.end(), flat.begin(), flat.end());
    all.insert(all.end(), deep.begin(), deep.end());
    QdmSubMesh second = triangles(QDM_NORMAL, {{6, 0, 1}, {7, 0, 1}, {6, 1, 1}});
    second.faces = {2, 1, 0};  // corners in face order, not vertex order
    // The nine corners are kept, then deep with its z folded, then the second sub-mesh in reversed
    // face order; flat adds nothing.
    const std::vector<Vector3> expected = {kept[0], kept[1], kept[2], deep[0], {5, 0, 0.2f}, deep[2],
                                           {6, 1, 1}, {7, 0, 1}, {6, 0, 1}};
    // All five vertex formats must give the same corners, so a position read at the wrong offset
    // would show up, for example as the uv filler 7.
    for (uint32_t format : {0u, uint32_t(QDM_NORMAL), uint32_t(QDM_COLOR), uint32_t(QDM_NORMAL | QDM_COLOR),
                            uint32_t(QDM_COLOR | QDM_WEIGHTS)}) {
        const std::string path = dir.put("level.qdm", writeQdm({triangles(format, all), second}));
        const std::vector<Vector3> corners = libterrain::terrainCorners(VxMeshInstance(path.c_str()));
        ASSERT_EQ(corners.size(), expected.size()) << "format " << format;
        for (size_t k = 0; k < corners.size(); ++k) {
            EXPECT_EQ(corners[k].x, expected[k].x) << "format " << format << ", corner " << k;
            EXPECT_EQ(corners[k].y, expected[k].y) << "format " << format << ", corner " << k;
            EXPECT_EQ(corners[k].z, expected[k].z) << "format " << format << ", corner " << k;
        }
    }
    // The flat triangles and makeSquare's floor together give no corners, so the result is empty
    // rather than an error.
    const std::string flatPath = dir.put("flat.qdm", writeQdm({triangles(0, flat), makeSquare(0, "floor")}));
    EXPECT_TRUE(libterrain::terrainCorners(VxMeshInstance(flatPath.c_str())).empty());
}

TEST(TerrainCorners, AFaceIndexBeyondTheVerticesIsRefused) {
    const Vector3 vertices[3] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
    // The second face refers to vertex 3, one past the three vertices.
    const uint16_t faces[6] = {0, 1, 2, 2, 3, 0};
    VxPrimitive p(vertices, 3);
    p.faces = faces;
    p.numFaces = 2;
    std::vector<Vector3> corners;
    // The check fails on the second face after the first face's three corners were appended, and
    // those corners stay in the output.
    EXPECT_THROW(libterrain::appendTerrainCorners(p, corners), std::out_of_range);
    EXPECT_EQ(corners.size(), 3u);  // the first face, nothing of the second
}

}  // namespace
