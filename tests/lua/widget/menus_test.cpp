// Commands that watch whether a menu is open, in the action scene.
#include <gtest/gtest.h>

#include <memory>

#include "lua/host/host.hpp"
#include "lua/widget/menus.hpp"

using luahost::Host;
using luahost::Recorder;

namespace {

// A player machine with the given ID whose input the test sets.
std::shared_ptr<Recorder> addPlayer(Host& host, const char* name, int id) {
    // The recorder becomes the Lua global `input` before the chunk runs, so the script can attach
    // it to the new machine; each call replaces that global, so each player gets its own recorder.
    auto input = std::make_shared<Recorder>();
    input->answer(Animator::INPUT);
    host.set("input", std::shared_ptr<Command>(input));
    host.ok(std::string(name) + " = machine.createIDMachine(" + std::to_string(id) + ")\n" +
            "machine.setCommandToMachine(" + name + ", input)\naction.addPlayer(scene, " + name + ")");
    return input;
}

// Players with negative IDs are skipped by the watch; only once hero, with ID 0, leaves the action
// state does an update take the watch out of the scene.
TEST(TerminateOnMenu, EndsWhenAPlayerWithAnIDLeavesActing) {
    Host host;
    auto unnamed = addPlayer(host, "unnamed", -1);
    auto negative = addPlayer(host, "negative", -5);
    host.ok("watch = machine.createMachine()\n"
            "machine.setCommandToMachine(watch, widget.terminateOnMenu())\n"
            "action.addWidget(scene, watch)");
    auto watch = host.node("watch");
    host.enter();
    unnamed->input.setState(Input::STATES_GUI);
    negative->input.setState(Input::STATES_GUI);
    host.update(1.0, 3);
    EXPECT_NE(watch->parent, nullptr) << "players with negative IDs are not looked at";
    EXPECT_TRUE(inputStateOfAllPlayerIsAction(*watch));

    auto hero = addPlayer(host, "hero", 0);
    host.update();
    EXPECT_NE(watch->parent, nullptr);
    // SEMIGUI counts as not acting, just as GUI does for players with an ID.
    hero->input.setState(Input::STATES_SEMIGUI);
    EXPECT_FALSE(inputStateOfAllPlayerIsAction(*watch));
    host.render();
    EXPECT_NE(watch->parent, nullptr) << "only updates end it";
    host.update();
    // A null parent shows that the watch removed itself during this update.
    EXPECT_EQ(watch->parent, nullptr);
}

}  // namespace
