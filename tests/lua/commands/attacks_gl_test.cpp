// The bullet trail in a real window (Xvfb): queued on the alpha layer once
// it holds two positions, drawn with its texture.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "lua/host/host.hpp"
#include "stand_ins.hpp"
#include "support/gl_test.hpp"
#include "support/png_writer.hpp"
#include "support/tempdir.hpp"
#include "vx/core/resource.hpp"
#include "vx/system/camera.hpp"
#include "vx/system/gameloop.hpp"
#include "vx/system/screen.hpp"

namespace {

using Event = Animator::Event;

// The colour at the centre of the window, read after everything else of
// the frame is drawn.
class CentreReader : public VxRenderer {
public:
    void draw() const override { seen = testsupport::pixelAt(0.0, 0.0); }
    mutable std::array<uint8_t, 4> seen{};
};

TEST(BulletTrailGL, DrawnWithItsTextureFromTheSecondPosition) {
    VxGameLoop& loop = testsupport::sharedLoop();
    VxCamera camera;  // 10 away, looking at the origin
    camera.setPerspective(45.0, VxScreen().getAspect(), 1.0, 50.0);
    camera.lookat(Vector3d(0, 0.6, -0.8), 10.0, Vector3d(0, 0, 0));
    camera.updateViewMatrix();
    testsupport::TempDir dir;
    const std::string red = dir.put("red.png", testsupport::makeSolidPng(2, 2, 255, 0, 0, 255));
    luahost::Host host;
    host.ok("t = commands.drawBulletTrajectory(8, 0.5, '" + red + "', 1, false)");
    std::shared_ptr<Command> trail = host.command("t");
    standins::Walker bullet;
    auto centre = [&] {
        loop.clearRendererList();
        EXPECT_EQ(trail->executeCommand(bullet, Event(Event::RENDER)), Animator::CONTINUE);
        auto reader = std::make_shared<CentreReader>();
        loop.push(Vector3d(0, 0, 0), VxGLL_SCREEN_ALPHA, reader);
        loop.leave();
        loop.clearRendererList();
        return int(reader->seen[0]) * 1000 + reader->seen[1];
    };
    trail->executeCommand(bullet, standins::enter());
    bullet.position = Vector3d(-2, 0, 0);
    trail->executeCommand(bullet, standins::update(1.0));
    EXPECT_EQ(centre(), 0) << "one position: nothing queued";
    bullet.position = Vector3d(2, 0, 0);
    trail->executeCommand(bullet, standins::update(1.0));
    EXPECT_EQ(centre(), 255000) << "a red strip through the origin";
    trail.reset();
    host.ok("t = nil");
    VxCache_clear();
}

}  // namespace
