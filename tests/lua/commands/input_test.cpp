// Input attachment: a character reading another node's controller, and the
// restore of a controller's action state once the menus are closed.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "lua/commands/input.hpp"
#include "lua/host/host.hpp"
#include "stand_ins.hpp"

namespace {

using luahost::Host;
using standins::InputNode;

// A machine `m` whose list holds a recorder answering POSITION and an
// attacher of the controller `pad`.
struct Rig {
    Host host;
    std::shared_ptr<InputNode> pad = std::make_shared<InputNode>();
    std::shared_ptr<luahost::Recorder> place = std::make_shared<luahost::Recorder>();

    Rig() {
        place->answer(Animator::POSITION);
        host.set("pad", std::shared_ptr<NodeAnimator>(pad));
        host.set("place", std::shared_ptr<Command>(place));
        host.ok("m = machine.createMachine()\n"
                "list = commands.createCommandList()\n"
                "attacher = commands.attachInput(pad)\n"
                "commands.addToCommandList(list, attacher)\n"
                "commands.addToCommandList(list, place)\n"
                "machine.setCommandToMachine(m, list)\n");
    }
};

TEST(InputAttachment, AFreeControllerBecomesTheCharactersLastChild) {
    for (bool sceneEnteredFirst : {false, true}) {
        Rig r;
        auto m = r.host.node("m");
        r.host.ok("commands.addChild(m, machine.createMachine())");
        if (sceneEnteredFirst) r.host.enter();
        EXPECT_EQ(r.pad->parent, nullptr);
        r.host.ok("action.addPlayer(scene, m)");
        if (!sceneEnteredFirst) r.host.enter();
        ASSERT_EQ(m->countChildren(), 2u);
        EXPECT_EQ(m->children[1].get(), r.pad.get());
        EXPECT_TRUE(r.pad->entered) << "entered with the character";
        r.pad->input.buttons[Input::BUTTONS_AVOID] = true;
        EXPECT_TRUE(m->getInput().getButton(Input::BUTTONS_AVOID));
        r.pad->input.axes[Input::AXES_ACTION] = Vector3d(1, 2, 3);
        EXPECT_EQ(m->getInput().getAxis(Input::AXES_ACTION).y, 2.0);
    }
}

TEST(InputAttachment, AControllerInTheInputsGroupStaysThere) {
    Rig r;
    r.host.ok("action.addInput(scene, pad)\naction.addPlayer(scene, m)");
    r.host.enter();
    EXPECT_EQ(r.pad->parent, r.host.scene->inputs().get());
    EXPECT_TRUE(r.host.node("m")->hasNoChildren());
    auto attacher = r.host.command("attacher");
    for (int t = 0; t < Animator::TYPE_TOTAL; ++t)
        EXPECT_EQ(attacher->find(Animator::Type(t)), t == Animator::INPUT ? attacher.get() : nullptr) << t;
    r.place->position = Vector3d(4, 0, 0);
    EXPECT_EQ(r.host.node("m")->getPosition().x, 4.0) << "the body still answers the position";
}

// A character that would read its input from itself (directly or through
// another character reading from it) is refused when it enters.
TEST(InputAttachment, RefusesACharacterThatIsItsOwnController) {
    Host host;
    host.ok("a = machine.createMachine()\n"
            "machine.setCommandToMachine(a, commands.attachInput(a))\n"
            "b = machine.createMachine()\n"
            "c = machine.createMachine()\n"
            "machine.setCommandToMachine(b, commands.attachInput(c))\n"
            "machine.setCommandToMachine(c, commands.attachInput(b))\n");
    for (const char* name : {"a", "b"}) {
        auto n = host.node(name);
        try {
            host.scene->players()->addChild(n, 0.0);
            host.enter();
            ADD_FAILURE() << name << " entered";
        } catch (const std::out_of_range& e) {
            EXPECT_NE(std::string(e.what()).find("attachInput"), std::string::npos) << e.what();
        }
        NodeAnimator::terminate(n);
    }
    EXPECT_NE(host.run("commands.attachInput(3)").find("bad argument #1"), std::string::npos);
    host.ok("d = machine.createMachine()\nmachine.setCommandToMachine(d, commands.attachInput(machine.createMachine()))");
    EXPECT_THROW(host.node("d")->getInput(), std::logic_error) << "a controller node without an input";
}

// The restore waits while a window is open or a menu button is held, and
// puts the controller back into its action state when it leaves.
TEST(InputAttachment, RestoreWaitsForClosedWindowsAndReleasedButtons) {
    Rig r;
    r.host.ok("action.addPlayer(scene, m)");
    r.host.enter();
    auto m = r.host.node("m");
    r.pad->input.setState(Input::STATES_GUI);
    auto window = std::make_shared<NodeAnimator>();
    r.host.scene->widgets()->addChild(window, 0.0);
    auto restore = std::make_shared<libcommands::InputStateRestore>(m);
    r.host.scene->addChild(restore, 0.0);
    r.host.update(1.0, 2);
    EXPECT_NE(restore->parent, nullptr) << "a window is open";
    r.pad->input.buttons[Input::BUTTONS_ATTACK] = true;  // GUI_OK in a menu state
    NodeAnimator::terminate(window);
    r.host.update(1.0, 2);
    EXPECT_NE(restore->parent, nullptr) << "OK is held";
    EXPECT_EQ(r.pad->input.state, Input::STATES_GUI);
    r.pad->input.buttons[Input::BUTTONS_ATTACK] = false;
    r.host.update();
    EXPECT_EQ(restore->parent, nullptr);
    EXPECT_EQ(r.pad->input.state, Input::STATES_ACTION);
}

// The restore keeps the character it serves: dropping the character from
// the scene and from Lua meanwhile leaves it a live controller to restore.
TEST(InputAttachment, RestoreKeepsItsCharacterAlive) {
    Rig r;
    r.host.ok("action.addPlayer(scene, m)");
    r.host.enter();
    r.pad->input.setState(Input::STATES_GUI);
    auto restore = std::make_shared<libcommands::InputStateRestore>(r.host.node("m"));
    r.host.scene->addChild(restore, 0.0);
    NodeAnimator::terminate(r.host.node("m"));
    r.host.ok("m = nil list = nil attacher = nil collectgarbage()");
    std::weak_ptr<InputNode> pad = r.pad;
    r.pad.reset();
    r.host.ok("pad = nil collectgarbage()");
    ASSERT_FALSE(pad.expired());
    NodeAnimator::terminate(restore);
    EXPECT_EQ(pad.lock()->input.state, Input::STATES_ACTION);
}

}  // namespace
