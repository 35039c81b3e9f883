// "libaction" functions that need no window.
#include <gtest/gtest.h>

#include "action_fixture.hpp"
#include "vx/core/resource.hpp"
#include "vx/system/gameloop.hpp"
#include "vx/system/screen.hpp"
#include "zarv/camera_node.hpp"
#include "zarv/input.hpp"
#include "zarv/scene_change.hpp"
#include "zarv/settings.hpp"

using namespace actiontest;

namespace {

// pairs counts every key of the table, so together with the 31 names checked below, the table
// holds these functions and nothing else.
TEST(LibAction, OpensTheTableOfAllFunctions) {
    Script s;
    s.ok("local names = {'createActionScene', 'setInputState', 'terminate', 'terminateImmediately',\n"
         "  'terminateChildWithID', 'setLaps', 'addInput', 'addPlayer', 'addEnemy', 'addWidget',\n"
         "  'anyWidgetsRuns', 'addTalkable', 'addChest', 'setNextScene', 'restartGame',\n"
         "  'setScreenSize', 'toggleFullScreen', 'maximizeWindow', 'setBGMVolume', 'setSEVolume',\n"
         "  'countJoysticks', 'assignJoystickButton', 'applyJoystickConfig', 'createDamageViewer',\n"
         "  'setCameraFocus', 'setCameraZFar', 'playMusic', 'stopMusic', 'clearResourceCache',\n"
         "  'getPool', 'setPool'}\n"
         "local n = 0\n"
         "for k, v in pairs(action) do n = n + 1 end\n"
         "assert(n == 31, n)\n"
         "for _, k in ipairs(names) do assert(type(action[k]) == 'function', k) end\n");
}

TEST(LibAction, SceneTreeAndGroups) {
    Script s;
    // The width keeps its fraction as a double, and the string "240" is taken as a number.
    s.ok("scene = action.createActionScene(320.9, '240')\n");
    auto scene = s.getScene("scene");
    ASSERT_TRUE(scene);
    EXPECT_DOUBLE_EQ(scene->getWidth(), 320.9);
    EXPECT_DOUBLE_EQ(scene->getHeight(), 240.0);
    ASSERT_EQ(scene->countChildren(), 7u);
    auto* fade = dynamic_cast<FadeIn*>(scene->children[0].get());
    ASSERT_TRUE(fade);
    // The FadeIn gets whole numbers: 320.9 becomes 320.
    EXPECT_EQ(fade->width, 320);
    EXPECT_EQ(fade->height, 240);
    EXPECT_EQ(scene->children[1], scene->players());
    EXPECT_EQ(scene->children[2], scene->enemies());
    EXPECT_EQ(scene->children[3], scene->talkables());
    EXPECT_EQ(scene->children[4], scene->widgets());
    EXPECT_EQ(scene->children[5], scene->getCamera());
    EXPECT_EQ(scene->children[6], scene->inputs());
    EXPECT_EQ(scene->players()->getGroup(), Animator::GROUP_PLAYER);
    EXPECT_EQ(scene->enemies()->getGroup(), Animator::GROUP_ENEMY);
    EXPECT_EQ(scene->talkables()->getGroup(), Animator::GROUP_TALKABLE);
    // The widgets group carries GROUP_TERRAIN.
    EXPECT_EQ(scene->widgets()->getGroup(), Animator::GROUP_TERRAIN);
    EXPECT_TRUE(scene->isRoot());

    // Arguments that are no numbers give a size of 0.
    s.ok("odd = action.createActionScene({}, nil)");
    EXPECT_EQ(s.getScene("odd")->getWidth(), 0.0);

    s.setNode("a", std::make_shared<Body>(0, Vector3d()));
    s.setNode("b", std::make_shared<Body>(1, Vector3d()));
    s.setNode("c", std::make_shared<Body>(2, Vector3d()));
    s.setNode("w", std::make_shared<NodeAnimator>());
    s.setNode("chest", std::make_shared<NodeAnimator>());
    s.setNode("deep", std::make_shared<NodeAnimator>());
    // addWidget and addChest are given deep, a node inside the scene, not the scene itself: the
    // widget still lands in the scene's widgets group and the chest as an eighth child of the
    // scene. Each add function returns its first argument.
    s.ok("assert(action.addPlayer(scene, a) == scene)\n"
         "action.addEnemy(scene, b)\n"
         "action.addTalkable(scene, c)\n"
         "action.addPlayer(scene, deep)\n"
         "assert(action.anyWidgetsRuns(deep) == false)\n"
         "assert(action.addWidget(deep, w) == deep)\n"
         "assert(action.anyWidgetsRuns(a) == true)\n"
         "assert(action.addChest(deep, chest) == deep)\n");
    // Players holds a and deep.
    EXPECT_EQ(scene->players()->countChildren(), 2u);
    EXPECT_EQ(scene->enemies()->countChildren(), 1u);
    EXPECT_EQ(scene->talkables()->countChildren(), 1u);
    EXPECT_EQ(scene->widgets()->countChildren(), 1u);
    ASSERT_EQ(scene->countChildren(), 8u);
    EXPECT_EQ(scene->children[7], s.getNode("chest"));

    // A node that already has a parent, a node that is no scene.
    EXPECT_NE(s.run("action.addEnemy(scene, a)").find("bad argument #2 to 'addEnemy' (the node has a parent already)"),
              std::string::npos);
    // A Body is no action scene, so argument 1 fails; createActionScene with no arguments is
    // itself valid.
    EXPECT_NE(s.run("action.addPlayer(a, action.createActionScene())")
                  .find("bad argument #1 to 'addPlayer' (action scene expected)"),
              std::string::npos);
    EXPECT_NE(s.run("action.addInput(a, chest)").find("action scene expected"), std::string::npos);
    EXPECT_NE(s.run("action.addPlayer(scene, 'x')").find("bad argument #2"), std::string::npos);
}

TEST(LibAction, LapsAndQueries) {
    Script s;
    s.ok("scene = action.createActionScene(1, 1) action.setLaps(scene, 3)");
    auto scene = s.getScene("scene");
    EXPECT_EQ(scene->getLaps(), 3);
    EXPECT_EQ(static_cast<const Animator&>(*scene).getLaps(), 3);
    // The scene does not answer ATTACKRESULT_GET: it returns null and leaves out at -7.
    Animator::Args args{Animator::Args::ATTACKRESULT_GET, nullptr};
    int32_t out = -7;
    EXPECT_EQ((*scene)(args, &out), nullptr);
    EXPECT_EQ(out, -7);
    // 1e12 is refused as a lap count, and so is a factory passed as the scene.
    EXPECT_NE(s.run("action.setLaps(scene, 1e12)").find("bad argument #2"), std::string::npos);
    EXPECT_NE(s.run("action.setLaps(action.createDamageViewer(), 1)").find("bad argument #1"),
              std::string::npos);
}

TEST(LibAction, SetInputState) {
    class Controlled : public NodeAnimator {
    public:
        // setInputState reaches the node through getInput; nodes that do not override it are
        // refused.
        const Input& getInput() const override { return input; }
        InputBase input;
    };
    Script s;
    auto n = std::make_shared<Controlled>();
    s.setNode("n", n);
    // true selects the GUI states and false the action states; setInputState returns the node.
    s.ok("assert(action.setInputState(n, true) == n)");
    EXPECT_EQ(n->input.state, Input::STATES_GUI);
    s.ok("action.setInputState(n, false)");
    EXPECT_EQ(n->input.state, Input::STATES_ACTION);
    // nil is not taken as false: the argument must be a boolean.
    EXPECT_NE(s.run("action.setInputState(n, nil)").find("bad argument #2"), std::string::npos);
    EXPECT_NE(s.run("action.setInputState(action.createActionScene(), true)").find("(node with an input expected)"),
              std::string::npos);
}

TEST(LibAction, TerminateChildWithIDRemovesOnlyTheFirstMatch) {
    Script s;
    auto parent = std::make_shared<NodeAnimator>();
    std::shared_ptr<NodeAnimator> kids[] = {
        std::make_shared<Body>(3, Vector3d()), std::make_shared<Body>(5, Vector3d()),
        std::make_shared<Body>(5, Vector3d()), std::make_shared<NodeAnimator>()};
    for (auto& k : kids) parent->addChild(k, 0.0);
    s.setNode("parent", parent);
    // Only the first child with identifier 5 leaves; the second, kids[2], moves up to index 1.
    s.ok("action.terminateChildWithID(parent, 5)");
    ASSERT_EQ(parent->countChildren(), 3u);
    EXPECT_EQ(parent->children[0], kids[0]);
    EXPECT_EQ(parent->children[1], kids[2]);
    EXPECT_FALSE(kids[1]->parent);
    // Matches the plain NodeAnimator, whose identifier is -1.
    s.ok("action.terminateChildWithID(parent, -1)");  // the default identifier
    EXPECT_EQ(parent->countChildren(), 2u);
    // No match removes nothing and raises no error.
    s.ok("action.terminateChildWithID(parent, 99)");
    EXPECT_EQ(parent->countChildren(), 2u);
    EXPECT_NE(s.run("action.terminateChildWithID(parent, 'x')").find("bad argument #2"),
              std::string::npos);
    s.setNode("empty", std::make_shared<NodeAnimator>());
    // A parent with no children never reads the identifier, so even 'x' passes.
    s.ok("action.terminateChildWithID(empty, 'x')");  // nothing to compare with
}

TEST(LibAction, TerminatingADetachedNodeDoesNothing) {
    Script s;
    auto lone = std::make_shared<NodeAnimator>();
    auto child = std::make_shared<NodeAnimator>();
    lone->addChild(child, 0.0);
    s.setNode("lone", lone);
    s.ok("action.terminateImmediately(lone)\n"
         "action.terminate(lone)\n");
    // Neither call adds a terminator under a node that has no parent, and the node's child stays
    // where it was.
    ASSERT_EQ(lone->countChildren(), 1u) << "no terminator under the node, its child kept";
    EXPECT_EQ(child->parent, lone.get());

    s.ok("scene = action.createActionScene()");
    auto scene = s.getScene("scene");
    s.ok("action.terminateImmediately(scene)");
    // The scene is a root, so terminating it leaves its seven children as they were.
    EXPECT_EQ(scene->countChildren(), 7u);
}

TEST(LibAction, SetNextSceneNeedsAFunction) {
    SceneChangeCommand request;  // the scene loop's handle keeps the request
    Script s;
    // No argument and a number are both refused, and the request stays NONE.
    EXPECT_NE(s.run("action.setNextScene()").find("bad argument"), std::string::npos);
    EXPECT_NE(s.run("action.setNextScene(1, 2)").find("bad argument"), std::string::npos);
    EXPECT_EQ(request.getType(), SceneChangeCommand::NONE);
    s.ok("action.setNextScene(function() return action.createActionScene(7, 8) end)");
    EXPECT_EQ(request.getType(), SceneChangeCommand::CHANGE);
    // create runs the Lua function and hands the request back to NONE.
    auto next = request.create();
    ASSERT_TRUE(std::dynamic_pointer_cast<ActionScene>(next));
    EXPECT_EQ(next->getWidth(), 7.0);
    EXPECT_EQ(request.getType(), SceneChangeCommand::NONE);
}

TEST(LibAction, CameraFunctionsCheckTheirArguments) {
    Script s;
    s.ok("scene = action.createActionScene()\n"
         "action.setCameraFocus(scene, 4)\n");
    auto camera = s.getScene("scene")->getCamera();
    EXPECT_EQ(camera->focus, 4);
    // Setting a focus also turns the zoom on.
    EXPECT_TRUE(camera->zoom);
    // 0, 1, NaN and infinity are all refused as far planes; a refused call leaves zfar at Z_FAR.
    for (const char* z : {"0", "1", "0/0", "1/0"})
        EXPECT_NE(s.run(std::string("action.setCameraZFar(scene, ") + z + ")").find("bad argument #2"),
                  std::string::npos)
            << z;
    EXPECT_EQ(camera->zfar, Camera::Z_FAR);
}

// Counts every use of the clock: a game loop that opens reads it.
struct CountingTicks : VxTickSource {
    // Every read of the clock and every delay counts as a call.
    uint32_t getTicks() override { return ++calls; }
    void delay(uint32_t) override { ++calls; }
    uint32_t calls = 0;
};

TEST(LibAction, EndingTheLoopWhenNoneRunsOpensNothing) {
    Script s;
    const VxScreen::Settings screen = VxScreen::settings;
    const bool restarting = restarts;
    CountingTicks ticks;
    VxGameLoop::setTickSource(&ticks);
    // With no loop running, none of these calls opens one: the clock is never read and current
    // stays null, yet restarts is set for the next cycle.
    s.ok("action.restartGame(true) action.toggleFullScreen() action.maximizeWindow()");
    // The counting source lives on the stack, so it is taken out before it goes out of scope.
    VxGameLoop::setTickSource(nullptr);
    EXPECT_EQ(ticks.calls, 0u) << "a loop (and its window) was opened";
    EXPECT_FALSE(VxGameLoop::current());
    EXPECT_TRUE(restarts) << "the settings still change for the next cycle";
    VxScreen::settings = screen;
    restarts = restarting;
}

TEST(LibAction, SceneSizesReachTheViewportCutTo16Bits) {
    Script s;
    // Truncated toward zero and cut to 16 bits; no number or no 32-bit
    // integer gives 0, the whole screen.
    struct Case {
        const char* sizes;
        uint16_t width, height;
    } cases[] = {
        {"-1, -0.5", 65535, 0},
        {"70000.9, 65535.5", 4464, 65535},
        {"0/0, 1/0", 0, 0},
        {"-1/0, 65536", 0, 0},
        {"3e9, -3e9", 0, 0},
        {"2147483647, -2147483648", 65535, 0},
    };
    for (const Case& c : cases) {
        s.ok(std::string("scene = action.createActionScene(") + c.sizes + ")");
        auto scene = s.getScene("scene");
        ASSERT_TRUE(scene) << c.sizes;
        auto* fade = dynamic_cast<FadeIn*>(scene->children[0].get());
        ASSERT_TRUE(fade) << c.sizes;
        EXPECT_EQ(fade->width, c.width) << c.sizes;
        EXPECT_EQ(fade->height, c.height) << c.sizes;
        // The scene loop sizes its viewport from the same numbers.
        EXPECT_EQ(SceneChangeCommand::toViewportSize(scene->getWidth()), c.width) << c.sizes;
        EXPECT_EQ(SceneChangeCommand::toViewportSize(scene->getHeight()), c.height) << c.sizes;
    }
}

// A cached asset that counts how often it was built.
struct Counted : VxResource {};

TEST(LibAction, ClearResourceCacheMakesTheNextLoadBuildAgain) {
    Script s;
    int built = 0;
    auto load = [&built] {
        // The cache holds the entry under "counted"; a second load returns the live object without
        // building again.
        return VxCache_load<Counted>("counted", [&built] {
            ++built;
            return std::make_shared<Counted>();
        });
    };
    std::shared_ptr<Counted> first = load();
    EXPECT_EQ(load(), first) << "cached while it lives";
    EXPECT_EQ(built, 1);
    // clearResourceCache drops the entry even though first is still held.
    s.ok("action.clearResourceCache()");
    std::shared_ptr<Counted> second = load();
    EXPECT_EQ(built, 2) << "still alive, yet loaded anew";
    EXPECT_NE(second, first);
    // Clears the cache so no entry is left for later tests.
    VxCache_clear();
}

TEST(LibAction, ControlArgumentErrors) {
    Script s;
    const VxScreen::Settings screen = VxScreen::settings;
    const bool restarting = restarts;
    // Saved so the test can show that no failing call changed the joystick settings.
    const InputSettings input = settings.input;
    struct Case {
        const char* call;
        const char* message;
    } cases[] = {
        {"action.setBGMVolume(1, 0)", "zero denominator"},
        {"action.setSEVolume(5, 0)", "zero denominator"},
        {"action.setSEVolume(5, 0.5)", "zero denominator"},
        {"action.setBGMVolume(0/0, 1)", "bad argument #1"},
        {"action.setBGMVolume(1)", "bad argument #2"},
        {"action.setScreenSize(-1, 480)", "bad argument #1"},
        {"action.setScreenSize(640, 65536)", "bad argument #2"},
        {"action.setScreenSize(640)", "bad argument #2"},
        {"action.assignJoystickButton(32, 0, 1)", "bad argument #1"},
        {"action.assignJoystickButton(-1, 0, 1)", "bad argument #1"},
        {"action.assignJoystickButton(0, 32, 1)", "bad argument #2"},
        {"action.assignJoystickButton(0, 0, 'x')", "bad argument #3"},
        {"action.applyJoystickConfig(2^40)", "bad argument #1"},
        {"action.playMusic()", "bad argument #1"},
    };
    for (const Case& c : cases) {
        std::string e = s.run(c.call);
        EXPECT_NE(e.find(c.message), std::string::npos) << c.call << ": " << e;
    }
    EXPECT_EQ(VxScreen::settings, screen);
    EXPECT_EQ(restarts, restarting);
    EXPECT_EQ(settings.input, input);

    // The highest indices, 31 and 31, are accepted and written to the table.
    s.ok("action.assignJoystickButton(31, 31, 7)\n"
         "action.assignJoystickButton(0, 2, 9)\n");
    EXPECT_EQ(settings.input.configOfJoysticks[31].table[31], 7);
    EXPECT_EQ(settings.input.configOfJoysticks[0].table[2], 9);
    // Puts the input settings back for later tests.
    settings.input = input;
}

}  // namespace
