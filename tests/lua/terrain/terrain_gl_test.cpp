// "libterrain" in a real window: terrain sources through the resource
// cache, their triangle bodies and their renderer.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "lua/host/host.hpp"
#include "support/gl_test.hpp"
#include "support/qdm_writer.hpp"
#include "support/tempdir.hpp"
#include "vx/core/resource.hpp"
#include "vx/file/path.hpp"
#include "vx/physics/rigidbody.hpp"
#include "vx/physics/world.hpp"
#include "vx/system/camera.hpp"
#include "vx/system/gameloop.hpp"
#include "vx/model/displaylist.hpp"
#include "zarv/animator.hpp"
#include "zarv/lua.hpp"

using namespace testsupport;

namespace {

// A square of the given half size at height z whose vertices are red.
QdmSubMesh redSquare(float half, float z) {
    // makeSquare supplies the square's corners and colours, and the loop below changes only their
    // height and colour.
    QdmSubMesh m = makeSquare(QDM_COLOR, "level", half);
    for (QdmVertex& v : m.vertices) {
        // Every corner gets the same z, so the square is level and lies at that height.
        v.position[2] = z;
        // Green and blue are zeroed and red keeps makeSquare's value; the renderer test expects
        // the drawn level to read back as {255, 0, 0, 255}.
        v.color[1] = v.color[2] = 0;
    }
    return m;
}

class TerrainGL : public ::testing::Test {
protected:
    void SetUp() override {
        // The shared loop is asked to clear the resource cache when it ends, and the cache is
        // cleared here as well, so no resource from an earlier test can answer a load.
        LoopOptions options;
        options.clearCacheAtEnd = true;
        sharedLoop(options);
        VxCache_clear();
        // Chunks pass the Lua global `owner` as the body owner, and hitsDown compares ray
        // receivers with this same pointer.
        h.set("owner", owner);
    }
    void TearDown() override {
        // Collecting first releases what the Lua globals of this test still refer to, before the
        // cache is cleared.
        h.ok("collectgarbage()");
        VxCache_clear();
    }

    std::string run(const std::string& chunk) { return h.run(chunk); }
    std::string load(const std::string& global, const std::string& path) {
        // Returns the host's error text, which callers compare with the empty string for success;
        // the path is spliced into a single-quoted Lua string.
        return run(global + " = terrain.loadTerrainSource('" + path + "')");
    }
    // Whether a ray down through (x, y) hits the body, owned by `owner`.
    bool hitsDown(const std::shared_ptr<VxRigidBody>& body, double x, double y) {
        // A fresh world on each call keeps rays from meeting bodies left over from earlier calls.
        auto world = std::make_shared<VxDynamicsWorld>();
        // The body joins with the terrain group and mask 0xFFFE, and the ray below is cast from
        // the player group against the terrain group, from z 10 down to z -10.
        body->enter(world, Animator::GROUP_TERRAIN, 0xFFFE);
        VxRayResult r = world->rayTest(Vector3d(x, y, 10), Vector3d(x, y, -10), Animator::GROUP_PLAYER,
                                       Animator::GROUP_TERRAIN, nullptr);
        // Leaving is needed because callers enter the same body into another world afterwards.
        body->leave();
        // The owner is never null here, so a miss and a hit on something else both give false.
        return r.receiver == owner.get();
    }

    TempDir dir;
    std::shared_ptr<NodeAnimator> owner = std::make_shared<NodeAnimator>();
    luahost::Host h;
};

TEST_F(TerrainGL, ASourceIsCachedWhileHeldAndBuiltAgainOnceCollected) {
    const std::string path = dir.put("level.qdm", writeQdm({redSquare(1, 0.5f)}));
    ASSERT_EQ(load("first", path), "");
    // The cache is looked up by the same path string the chunk loaded.
    std::shared_ptr<VxResource> cached = VxCache_get(path.c_str());
    ASSERT_NE(cached, nullptr);
    // No file to read: the second load can only answer from the cache.
    VxPath_remove(path.c_str());
    ASSERT_EQ(load("second", path), "");
    EXPECT_EQ(VxCache_get(path.c_str()), cached);
    // The test's own reference is dropped, so only the Lua globals keep the source alive.
    cached.reset();

    // Once nothing holds it, the next load reads the file again.
    ASSERT_EQ(run("first = nil; second = nil; collectgarbage(); collectgarbage()"), "");
    // Once no global refers to the source, its cache entry is gone.
    EXPECT_EQ(VxCache_get(path.c_str()), nullptr);
    // The rewritten file adds a square of half size 30 at z 2. The first square spans -1 to 1, so
    // (20, 20) lies only inside the new one, and a hit there shows the file was read again.
    writeFile(path, writeQdm({redSquare(1, 0.5f), redSquare(30, 2.0f)}));
    ASSERT_EQ(load("third", path), "");
    ASSERT_EQ(run("body = terrain.createTrianglesBody(third, owner)"), "");
    EXPECT_TRUE(hitsDown(h.shared<VxRigidBody>("body"), 20, 20));
}

TEST_F(TerrainGL, AnotherKindUnderThePathIsReplaced) {
    const std::string path = dir.put("level.qdm", writeQdm({redSquare(1, 0.5f)}));
    VxDisplayList list = VxDisplayList_load(path.c_str());
    // Loading the display list put it in the cache under this path.
    ASSERT_EQ(VxCache_get(path.c_str()), list);
    ASSERT_EQ(load("source", path), "");
    std::shared_ptr<VxResource> now = VxCache_get(path.c_str());
    ASSERT_NE(now, nullptr);
    // The terrain source replaces the display list in the path's entry and is not itself a display
    // list instance.
    EXPECT_NE(now, list);
    EXPECT_EQ(std::dynamic_pointer_cast<VxDisplayListInstance>(now), nullptr);
}

TEST_F(TerrainGL, AModelThatCannotBeLoadedCachesNothing) {
    const std::string missing = dir.file("missing.qdm");
    // rfind(..., 0) == 0 only checks that the message starts with this text; what follows the read
    // error is not fixed.
    EXPECT_EQ(load("source", missing).rfind("scene.lua:1: " + missing + ": couldn't read! ", 0), 0u);
    EXPECT_EQ(VxCache_get(missing.c_str()), nullptr);
    // Three zero bytes make a readable file that the loader reports as empty; this failed load
    // also leaves no cache entry.
    const std::string broken = dir.put("broken.qdm", std::string(3, '\0'));
    EXPECT_EQ(load("source", broken), "scene.lua:1: " + broken + ": is empty");
    EXPECT_EQ(VxCache_get(broken.c_str()), nullptr);
    // A table where a path string is wanted is a Lua argument error.
    EXPECT_NE(run("terrain.loadTerrainSource({})").find("bad argument #1 to 'loadTerrainSource'"), std::string::npos);
}

TEST_F(TerrainGL, TheTriangleBodyHoldsTheKeptTrianglesAndOutlivesTheSource) {
    // A raised square in the middle of a floor that is left out.
    const std::string path = dir.put("level.qdm", writeQdm({redSquare(10, 0.0f), redSquare(1, -0.5f)}));
    // The floor at z 0 is left out as flat, while the smaller square at z -0.5 is kept.
    ASSERT_EQ(load("source", path), "");
    // The source is released and collected before the body is used, so the body has to hold its
    // triangles itself.
    ASSERT_EQ(run("body = terrain.createTrianglesBody(source, owner); source = nil; collectgarbage()"), "");
    auto body = h.shared<VxRigidBody>("body");
    // A new body is in no world until it is entered.
    EXPECT_EQ(body->getWorld(), nullptr);
    // (0.5, 0.5) lies over the small square, while (5, 5) lies only over the floor that was left
    // out.
    EXPECT_TRUE(hitsDown(body, 0.5, 0.5));
    EXPECT_FALSE(hitsDown(body, 5, 5));
    auto world = std::make_shared<VxDynamicsWorld>();
    body->enter(world, Animator::GROUP_TERRAIN, 0xFFFE);
    VxRayResult r = world->rayTest(Vector3d(0.5, 0.5, 10), Vector3d(0.5, 0.5, -10), Animator::GROUP_PLAYER,
                                   Animator::GROUP_TERRAIN, nullptr);
    EXPECT_NEAR(r.point.z, 0.5, 1e-5);  // z folded up
    body->leave();
    // A number where the owner node is wanted fails as argument #2.
    EXPECT_NE(run("terrain.createTrianglesBody(terrain.loadTerrainSource('" + path + "'), 3)")
                  .find("bad argument #2 to 'createTrianglesBody'"),
              std::string::npos);
}

TEST_F(TerrainGL, AFlatSourceDrawsButMakesNoBody) {
    // At z 0.05 every triangle of the square counts as flat, as the error below states.
    const std::string path = dir.put("flat.qdm", writeQdm({redSquare(10, 0.05f)}));
    ASSERT_EQ(load("source", path), "");
    EXPECT_EQ(run("terrain.createTrianglesBody(source, owner)"),
              "scene.lua:1: createTrianglesBody: the terrain source has no triangles to collide with");
    // A renderer is still made from a source that has no collision triangles.
    EXPECT_EQ(run("renderer = terrain.renderTerrain(source)"), "");
}

// Reads the pixel at the centre of the window when drawn.
class CentreReader : public VxRenderer {
public:
    // draw is const, so the pixel goes into a mutable field for the test to read after drawing.
    void draw() const override { seen = pixelAt(0, 0); }
    mutable std::array<uint8_t, 4> seen{};
};

TEST_F(TerrainGL, TheRendererDrawsTheLevelInTheMiddleLayer) {
    // Half size 50 makes the red square cover the centre of the view from the camera set below.
    const std::string path = dir.put("level.qdm", writeQdm({redSquare(50, 0.0f)}));
    ASSERT_EQ(load("source", path), "");
    ASSERT_EQ(run("renderer = terrain.renderTerrain(source)"), "");
    auto renderer = h.shared<Command>("renderer");
    EXPECT_NE(run("terrain.renderTerrain(owner)").find("bad argument #1 to 'renderTerrain'"), std::string::npos);
    // The renderer takes no animator role: find returns null for every type.
    for (int type = 0; type < Animator::TYPE_TOTAL; ++type) EXPECT_EQ(renderer->find(Animator::Type(type)), nullptr);

    // The camera looks at the origin, where the square lies, from a distance of 10.
    VxCamera().lookat(Vector3d(0, 0.6, -0.8), 10, Vector3d(0, 0, 0));
    VxGameLoop& loop = sharedLoop();
    NodeAnimator node;
    // Two readers in the middle layer around the renderer's turn: ties in
    // a layer are drawn in the order of queuing.
    auto before = std::make_shared<CentreReader>(), after = std::make_shared<CentreReader>();
    // The list starts empty, so only the two readers and the renderer's draw are queued.
    loop.clearRendererList();
    loop.push(Vector3d(), VxGLL_MIDDLE, before);
    for (auto type : {Animator::Event::ENTER, Animator::Event::UPDATE, Animator::Event::LEAVE})
        EXPECT_EQ(renderer->executeCommand(node, Animator::Event(type)), Animator::CONTINUE);
    // RENDER queues the renderer's draw in the middle layer, after `before` and ahead of `after`.
    EXPECT_EQ(renderer->executeCommand(node, Animator::Event(Animator::Event::RENDER)), Animator::CONTINUE);
    loop.push(Vector3d(), VxGLL_MIDDLE, after);
    // The readers' values are checked only after leave, so the queued draws have run by then. The
    // list is cleared so that nothing queued here is left for later tests.
    loop.leave();
    loop.clearRendererList();
    const std::array<uint8_t, 4> red = {255, 0, 0, 255};
    // The reader queued before the renderer sees the centre before the level is drawn, and the one
    // queued after it sees pure red.
    EXPECT_NE(before->seen, red);
    EXPECT_EQ(after->seen, red);
}

}  // namespace
