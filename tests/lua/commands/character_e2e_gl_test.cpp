// A player character built entirely by a script, run and drawn in a real
// window (Xvfb): a body on the ground, its clock, a skinned square turned
// upright, a controller, and an animation table whose "run" slot chases
// the aim and whose "stand" slot brakes until a button is pushed.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lua/host/host.hpp"
#include "stand_ins.hpp"
#include "support/armature_writer.hpp"
#include "support/gl_test.hpp"
#include "support/qdm_writer.hpp"
#include "support/tempdir.hpp"
#include "window_probe.hpp"
#include "vx/core/resource.hpp"
#include "vx/system/camera.hpp"
#include "vx/system/gameloop.hpp"
#include "vx/system/screen.hpp"

namespace {

using luahost::Host;
using namespace testsupport;
using windowprobe::BLACK;
using windowprobe::project;
using windowprobe::RGB;

const RGB SQUARE = {40, 200, 90};

// "stand" (index 0) shows the square at its size, "run" (index 1) at twice
// it; the square spans -0.5..0.5, bound to the one bone.
struct Character {
    TempDir dir;
    std::string armature, model;

    Character() {
        ArmatureSpec spec;
        // One bone named "root".
        spec.bones.push_back(ArmatureBone{"root", 255, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}});
        // The two animations differ only in scale, so the drawn size shows which animation is
        // playing.
        for (const auto& [name, scale] : {std::pair<const char*, float>{"stand", 1.0f}, {"run", 2.0f}}) {
            ArmatureAnim anim;
            anim.name = name;
            PoseRecord pose;
            pose.scale[0] = pose.scale[1] = pose.scale[2] = scale;
            // Three identical frames keep the scale the same however far the clock has run.
            anim.frames = {{pose}, {pose}, {pose}};
            spec.anims.push_back(anim);
        }
        armature = dir.put("hero.arm", writeArmature(spec));
        // The square has half-width 0.5 and is weighted to bone 0.
        QdmSubMesh square = makeSquare(QDM_COLOR | QDM_WEIGHTS, "square", 0.5f, {0});
        for (QdmVertex& v : square.vertices) {
            // Every vertex gets the SQUARE colour so the pixel probes can tell it apart from the
            // BLACK background.
            v.color[0] = uint8_t(SQUARE[0]);
            v.color[1] = uint8_t(SQUARE[1]);
            v.color[2] = uint8_t(SQUARE[2]);
        }
        model = dir.put("hero.qdm", writeQdm({square}));
    }
    // Clears the cache in the destructor body, which runs before `dir` is destroyed, so resources
    // loaded from its files do not reach later tests.
    ~Character() { VxCache_clear(); }
};

TEST(CharacterGame, RunsToTheAimStopsAndRunsAgainOnTheButton) {
    VxGameLoop& loop = sharedLoop();
    VxCamera camera;
    camera.setPerspective(45.0, VxScreen().getAspect(), 1.0, 50.0);
    camera.lookat(Vector3d(0, 0, -1), 15.0, Vector3d(4, 0, 0));
    camera.updateViewMatrix();

    Character files;
    Host host;
    auto pad = std::make_shared<standins::InputNode>();
    // The action axis is the aim; (10, 0, 1) is the point checked below.
    pad->input.axes[Input::AXES_ACTION] = Vector3d(10, 0, 1);
    host.set("pad", std::shared_ptr<NodeAnimator>(pad));
    // The timer starts on RUN. "run" heads for the aim and switches to STAND within 2.0. "stand"
    // brakes and switches back to RUN on button 0, which is pushed below through BUTTONS_ATTACK.
    host.ok("local STAND, RUN = 0, 1\n"
            "m = machine.createIDMachine(1)\n"
            "local list = commands.createCommandList()\n"
            "local function add(c) commands.addToCommandList(list, c) end\n"
            "add(commands.createCharacterController(1, 2, m))\n"
            "add(commands.createTimer(RUN))\n"
            "add(commands.createStandardTimerUpdater())\n"
            "local skin = commands.createSkinMesh('" + files.armature + "', '" + files.model + "')\n"
            "add(skin)\n"
            "add(commands.addZRotation(skin))\n"
            "add(commands.attachInput(pad))\n"
            "local run, stand = commands.createCommandList(), commands.createCommandList()\n"
            "commands.addToCommandList(run, commands.goTowardCursor(6, 2))\n"
            "commands.addToCommandList(run, commands.syncFrontToVelocity(0.3))\n"
            "commands.addToCommandList(run, commands.changeAnimationIfTargetCatched(2.0, STAND, 0))\n"
            "commands.addToCommandList(stand, commands.brake(2))\n"
            "commands.addToCommandList(stand, commands.changeAnimationIfButtonPushed(RUN, 0, 0))\n"
            "local table = commands.createAnimationCommandTable(2)\n"
            "commands.setCommandToAnimationTable(commands.setCommandToAnimationTable(table, RUN, run), STAND, stand)\n"
            "add(table)\n"
            "machine.setCommandToMachine(m, list)\n"
            "action.addPlayer(scene, m)\n"
            "commands.setPosition(m, commands.createVector(0, 0, 1))\n" +
            std::string(standins::GROUND));
    auto m = host.node("m");
    host.enter();

    auto frame = [&](std::vector<std::pair<double, double>> points) {
        return windowprobe::drawFrame(loop, [&] { host.render(); }, std::move(points));
    };
    const Vector3d start = m->getPosition();
    // Running: the square at twice its size (half-width 1.0) at the start,
    // nothing yet where it will stop.
    auto seen = frame({project(start), project(start + Vector3d(0.75, 0, 0)), project(start + Vector3d(1.25, 0, 0)),
                       project(Vector3d(8.2, 0, 1))});
    EXPECT_EQ(seen[0], SQUARE);
    EXPECT_EQ(seen[1], SQUARE);
    EXPECT_EQ(seen[2], BLACK);
    EXPECT_EQ(seen[3], BLACK);

    const Vector3d aim(10, 0, 1);
    int caught = -1;  // the update at which the changer first saw the aim within 2.0
    double lastX = start.x;
    for (int u = 0; u < 90; ++u) {
        host.update();
        const Vector3d p = m->getPosition();
        const int anim = m->getTimer().current.index;
        // The body never moves backwards beyond rounding, and it never reaches the aim.
        EXPECT_GE(p.x, lastX - 1e-9) << "update " << u;
        EXPECT_LT(p.x, aim.x) << "update " << u;
        EXPECT_NEAR(p.y, 0.0, 1e-6);
        lastX = p.x;
        if (caught < 0) {
            EXPECT_EQ(anim, 1) << "running at update " << u;
            // The distance first falls to 2.0 or less in this update. The current index is still 1
            // here, because the change only becomes current in a later update.
            if ((p - aim).length() <= 2.0) caught = u;
        } else {
            EXPECT_EQ(anim, 0) << "standing from the update after " << caught << ", at " << u;
        }
        frame({});
    }
    // A catch at update 0 would mean the character never ran.
    ASSERT_GT(caught, 0);
    const Vector3d rest = m->getPosition();
    EXPECT_LT((rest - aim).length(), 2.0);
    // Braking has brought the velocity to rest, and the front has turned toward +x.
    EXPECT_NEAR(m->getVelocity().x, 0.0, 1e-6);
    EXPECT_NEAR(m->getAngle()(), 0.0, 0.05) << "facing the aim";
    // Standing: the square at its own size (half-width 0.5).
    seen = frame({project(rest), project(rest + Vector3d(0.3, 0, 0)), project(rest + Vector3d(0.75, 0, 0)),
                  project(start)});
    EXPECT_EQ(seen[0], SQUARE);
    EXPECT_EQ(seen[1], SQUARE);
    EXPECT_EQ(seen[2], BLACK);
    EXPECT_EQ(seen[3], BLACK);

    pad->input.buttons[Input::BUTTONS_ATTACK] = true;
    host.update();
    // In the update where the button is first seen, the change is only pending, so STAND is still
    // current.
    EXPECT_EQ(m->getTimer().current.index, 0) << "the push is seen in this update";
    host.update();
    // One update later RUN is current.
    EXPECT_EQ(m->getTimer().current.index, 1) << "running after the button";
}

}  // namespace
