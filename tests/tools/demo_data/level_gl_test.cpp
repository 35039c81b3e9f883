// The demo's level built by its own scripts on the Lua test host, with a
// mouse and keyboard the test drives: where its people wait on the field.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "field_triangles.hpp"
#include "lua/host/host.hpp"
#include "support/gl_test.hpp"
#include "vx/file/path.hpp"

namespace {

using demotest::Triangle;

// The scripts loaded as the game loads them (no scene entered), their log
// kept in `lines`. The options are not written: the data folder is every
// test's.
const char* const LOAD = R"(
lines = {}
print = function(line) lines[#lines + 1] = line end
Z = assert(loadfile("scene.lua"))(action, ai, commands, commands2, enemy, machine, particle, terrain, widget)
Z.save = function() end
)";

class DemoLevelPlaces : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::sharedLoop();
        VxPath_setExeDirForTesting(ZARVIK_DEMO_DIR);
        VxPath_realPath("$LIB/");
        host.ok(LOAD);
        field = demotest::readTerrainTriangles(std::string(ZARVIK_DEMO_DIR) + "/stage/field/field.qdt");
    }

    // The raised faces of the field (walls, rocks' sides and tops) that a
    // body `width` across and `height` tall standing on the ground at
    // (x, y) would lie in; the ramp's slope is ground one walks up.
    int facesIn(double x, double y, double width, double height) const {
        int n = 0;
        for (const Triangle& t : field) {
            if (!(t.upright() || (t.flat() && t.minZ() >= 0.1f))) continue;
            if (t.minZ() >= height) continue;
            n += demotest::distanceFromAbove(t, x, y) < width / 2 ? 1 : 0;
        }
        return n;
    }

    luahost::Host host;
    std::vector<Triangle> field;
};

// Every enemy waits on open ground, clear of the rocks and walls, so it
// spawns where it can move (an imp inside a rock only turned on the spot).
TEST_F(DemoLevelPlaces, EveryEnemyWaitsOnOpenGround) {
    host.ok("count = #Z.level.ENEMIES");
    const int count = int(host.number("count"));
    ASSERT_GT(count, 5);
    for (int i = 1; i <= count; ++i) {
        host.ok("local e = Z.level.ENEMIES[" + std::to_string(i) + "]\n"
                "kind, x, y = e[1], e[2], e[3]\n"
                "width, height = Z.cast.ENEMIES[kind].width, Z.cast.ENEMIES[kind].height");
        const double x = host.number("x"), y = host.number("y");
        EXPECT_EQ(facesIn(x, y, host.number("width"), host.number("height")), 0) << "enemy " << i << " at " << x
                                                                                  << ", " << y;
    }
}

}  // namespace
