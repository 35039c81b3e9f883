// The window fixture of the effect tests: a data folder (the edge arrow, a
// white square, four one-colour textures, a skinned sprite), a fixed
// millisecond clock, the camera above the origin, constant curves, and
// the Lua globals the effect makers take.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "effects_fixture.hpp"
#include "lua/host/host.hpp"
#include "stand_ins.hpp"
#include "support/png_writer.hpp"
#include "support/qdm_writer.hpp"
#include "support/tempdir.hpp"
#include "vx/core/resource.hpp"
#include "vx/file/path.hpp"
#include "window_probe.hpp"
#include "zarv/particle.hpp"

namespace effectswindow {

using namespace windowprobe;

struct Fixed3 : ParticleVector3d {
    explicit Fixed3(const Vector3d& x) : v(x) {}
    Vector3d get(int, double) const override { return v; }
    Vector3d v;
};
struct FixedAngle : ParticleAngle {
    explicit FixedAngle(double x) : v(x) {}
    double get(int, double) const override { return v; }
    double v;
};
struct FixedColor : ParticleColor {
    explicit FixedColor(const VxColor& x) : v(x) {}
    VxColor get(int, double) const override { return v; }
    VxColor v;
};
// Along the X axis from -1 to 1 over the curve's parameter.
struct AlongX : ParticleVector3d {
    Vector3d get(int, double t) const override { return Vector3d(2 * t - 1, 0, 0); }
};

// Globals: blank (a drawable that draws nothing), renderer (a command
// offering it), square (the white square's path), dl (its list), png and
// red, green, blue (texture paths), at (the origin, a vector), one (the
// scale (1, 1, 1)), alongX (x from -1 to 1), left and right ((-0.5, 0, 0)
// and (0.5, 0, 0)), zero and thick (the angles 0 and 0.3), white (opaque
// white), node (a character), maker (a factory of characters).
class EffectsGL : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::sharedLoop();
        std::filesystem::create_directories(dir.file("action/icon"));
        testsupport::writeFile(dir.file("action/icon/enemy.qdm"), testsupport::writeQdm({arrowModel()}));
        testsupport::writeFile(dir.file("square.qdm"), testsupport::writeQdm({quad("square", -0.5f, -0.5f, 0.5f, 0.5f)}));
        testsupport::writeFile(dir.file("white.png"), testsupport::makeSolidPng(1, 1, 255, 255, 255, 255));
        testsupport::writeFile(dir.file("red.png"), testsupport::makeSolidPng(1, 1, 255, 0, 0, 255));
        testsupport::writeFile(dir.file("green.png"), testsupport::makeSolidPng(1, 1, 0, 255, 0, 255));
        testsupport::writeFile(dir.file("blue.png"), testsupport::makeSolidPng(1, 1, 0, 0, 255, 255));
        VxPath_setExeDirForTesting(dir.path());
        VxGameLoop::setTickSource(&ticks);
        look(Vector3d(0, 0.6, -0.8));
        host = std::make_unique<luahost::Host>();
        host->set("renderer", std::shared_ptr<Command>(renderer));
        host->setShared<BasicMeshRenderer>("blank", renderer->mesh);
        host->setShared<ParticleVector3d>("at", std::make_shared<Fixed3>(Vector3d(0, 0, 0)));
        host->setShared<ParticleVector3d>("one", std::make_shared<Fixed3>(Vector3d(1, 1, 1)));
        host->setShared<ParticleVector3d>("alongX", std::make_shared<AlongX>());
        host->setShared<ParticleVector3d>("left", std::make_shared<Fixed3>(Vector3d(-0.5, 0, 0)));
        host->setShared<ParticleVector3d>("right", std::make_shared<Fixed3>(Vector3d(0.5, 0, 0)));
        host->setShared<ParticleAngle>("zero", std::make_shared<FixedAngle>(0.0));
        host->setShared<ParticleAngle>("thick", std::make_shared<FixedAngle>(0.3));
        host->setShared<ParticleColor>("white", std::make_shared<FixedColor>(VxColor(255, 255, 255, 255)));
        host->set("node", std::shared_ptr<NodeAnimator>(node));
        auto maker = std::make_shared<Maker>();
        host->set("maker", std::shared_ptr<AnimatorFactory>(maker));
        host->ok("square = '$LIB/square.qdm'\npng = '$LIB/white.png'\n"
                 "red, green, blue = '$LIB/red.png', '$LIB/green.png', '$LIB/blue.png'\n"
                 "dl = commands.loadDL(square)");
    }
    void TearDown() override {
        host.reset();
        VxGameLoop::setTickSource(nullptr);
        VxCache_clear();
    }

    struct Maker : AnimatorFactory {
        std::shared_ptr<NodeAnimator> create() override { return std::make_shared<standins::Character>(); }
    };

    testsupport::TempDir dir;
    effectsfixture::SpriteFiles sprite{dir};
    FixedTicks ticks;
    std::shared_ptr<standins::MeshCommand> renderer = std::make_shared<standins::MeshCommand>();
    std::shared_ptr<standins::Character> node = std::make_shared<standins::Character>();
    std::unique_ptr<luahost::Host> host;
};

}  // namespace effectswindow
