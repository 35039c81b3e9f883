// Widget commands and nodes inside the machines and the action scene of the
// game's modules.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "lua/host/host.hpp"
#include "lua/widget/utilities.hpp"
#include "lua/widget/widget.hpp"
#include "vx/system/camera.hpp"
#include "widget_script.hpp"

using luahost::Host;
using luahost::Recorder;
using widgettest::Box;

namespace {

// Pushes the widget onto the Lua stack and binds it to the global `name`; `lua_setglobal` pops the
// value, so the stack is back to its earlier height afterwards.
void setWidget(Host& host, const char* name, const std::shared_ptr<Widget>& w) {
    host.lua.push(w);
    lua_setglobal(host.L(), name);
}

// The command list runs a timer, its standard updater and a 60-frame animation length before the
// slide renderer, so the slide reads a clock that is already current; the 10 sets how many frames
// it takes to slide in and out.
TEST(WidgetsInMachines, SlideFollowsTheMachinesClock) {
    Host host;
    setWidget(host, "box", std::make_shared<Box>(0.5, 0.5));
    host.ok("m = machine.createMachine()\n"
            "list = commands.createCommandList()\n"
            "commands.addToCommandList(list, commands.createTimer(0))\n"
            "commands.addToCommandList(list, commands.createStandardTimerUpdater())\n"
            "commands.addToCommandList(list, commands.createAnimationTimes({60}))\n"
            "slide = widget.createSlideWidgetRenderer(box, 10)\n"
            "commands.addToCommandList(list, slide)\n"
            "machine.setCommandToMachine(m, list)\n"
            "action.addWidget(scene, m)");
    auto slide = std::dynamic_pointer_cast<SlideWidgetRenderer>(host.command("slide"));
    ASSERT_TRUE(slide);
    host.enter();
    // Entering already places the box at the clock's frame 0, before any update.
    EXPECT_EQ(slide->transform->x, 1.0);
    // The k-th update reads the clock at k - 1 frames; at 60 it starts over.
    std::vector<double> x;
    // 61 updates cover one full 60-frame cycle plus one, so the last sample shows the clock
    // wrapping.
    for (int k = 1; k <= 61; ++k) {
        host.update();
        x.push_back(slide->transform->x);
    }
    EXPECT_EQ(x[0], 1.0);
    // Frame 5 of the 10-frame slide-in is halfway from 1.0 to 0.0.
    EXPECT_EQ(x[5], 0.5);
    EXPECT_EQ(x[10], 0.0);
    // Between frame 10 and frame 50 the box stays at rest at 0.0.
    EXPECT_EQ(x[50], 0.0);
    // The last 10 frames slide out towards -1.0: frame 55 is halfway and frame 59 is 9/10 of the
    // way, which gives -0.9.
    EXPECT_EQ(x[55], -0.5);
    EXPECT_DOUBLE_EQ(x[59], -0.9);
    EXPECT_EQ(x[60], 1.0);
}

// A position set on the machine is passed to its renderer's transform, and reading it back through
// the machine gives the same vector.
TEST(WidgetsInMachines, AMachineMovesItsWidget) {
    Host host;
    setWidget(host, "box", std::make_shared<Box>(0.5, 0.25));
    host.ok("m = machine.createMachine()\n"
            "r = widget.createWidgetRenderer(box)\n"
            "machine.setCommandToMachine(m, r)\n"
            "commands.setPosition(m, commands.createVector(0.5, -1, 2))\n"
            "x, y, z = commands.unpackVector(commands.getPosition(m))");
    auto r = std::dynamic_pointer_cast<WidgetRenderer>(host.command("r"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->transform->location.x, 0.5);
    EXPECT_EQ(r->transform->location.y, -1.0);
    EXPECT_EQ(r->transform->location.z, 2.0);
    EXPECT_EQ(host.number("z"), 2.0);
    // The machine's look-up for the position role finds the renderer itself, not a wrapper.
    EXPECT_EQ(host.node("m")->find(Animator::POSITION), r.get());
    EXPECT_NE(host.node("m")->find(Animator::TIMER), r.get()) << "the renderer plays no other role";
}

// The callback timer fires after 30 frames; the Lua animator adds each step's time delta and ends
// once the sum reaches 2.
TEST(WidgetsInMachines, TimersAndLuaNodesRunInTheScene) {
    Host host;
    host.ok("calls = 0\n"
            "t = widget.createCallbackTimer(30, function() calls = calls + 1 end)\n"
            "steps = 0\n"
            "a = widget.createLuaAnimator(function(td) steps = steps + td; return steps >= 2 end)\n"
            "action.addWidget(scene, t); action.addWidget(scene, a)");
    auto t = host.node("t");
    auto a = host.node("a");
    host.enter();
    // Four updates of 0.5 bring the sum to exactly 2, so the animator ends and leaves the scene.
    host.update(0.5, 4);
    EXPECT_EQ(a->parent, nullptr) << "ends when its function returns true";
    // 4 + 55 = 59 updates of 0.5 make only 29.5 frames, one short of the timer.
    host.update(0.5, 55);
    EXPECT_EQ(host.number("calls"), 0.0);
    host.update(0.5);
    EXPECT_EQ(host.number("calls"), 1.0) << "30 frames in steps of 0.5: the 60th update";
    EXPECT_EQ(t->parent, nullptr);
    // Once detached, the timer never fires again, even over 40 more frames.
    host.update(1.0, 40);
    EXPECT_EQ(host.number("calls"), 1.0);
}

// The handle name hangs under the machine as a viewer that follows the node's position, raised by
// 1.0 on z, projected to the screen.
TEST(WidgetsInMachines, HandleNamesFollowTheMachinesPosition) {
    Host host;
    auto place = std::make_shared<Recorder>();
    place->answer(Animator::POSITION);
    place->position = Vector3d(1.5, 0.5, 0.0);
    host.set("place", std::shared_ptr<Command>(place));
    setWidget(host, "box", std::make_shared<Box>(0.1, 0.1));
    host.ok("m = machine.createMachine(); machine.setCommandToMachine(m, place)\n"
            "action.addEnemy(scene, m)\n"
            "widget.showHandleName(m, box)");
    // The expected screen spots are computed with a camera looking from this viewpoint.
    VxCamera camera;
    camera.lookat(Vector3d(0, 0.6, -0.8), 10, Vector3d(0, 0, 0));
    camera.updateViewMatrix();
    host.enter();
    host.update();
    auto m = host.node("m");
    ASSERT_EQ(m->countChildren(), 1u);
    // The viewer is the machine's only child once the first update has run.
    auto& viewer = dynamic_cast<HandleNameViewer&>(*m->children[0]);
    Vector3d want = camera.toScreenPosition(Vector3d(1.5, 0.5, 1.0));
    EXPECT_EQ(viewer.transform->location.x, want.x);
    EXPECT_EQ(viewer.transform->location.y, want.y);
    // Moving the recorder's answer is enough: on the next update the viewer reads the new position
    // (z 0.5 + 1.0 = 1.5).
    place->position = Vector3d(-1.0, 2.0, 0.5);
    host.update();
    want = camera.toScreenPosition(Vector3d(-1.0, 2.0, 1.5));
    EXPECT_EQ(viewer.transform->location.x, want.x);
    EXPECT_EQ(viewer.transform->location.y, want.y);
}

}  // namespace
