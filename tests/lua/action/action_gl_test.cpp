// The action scene, its camera node, damage numbers and the game-control
// functions in a real window (run under Xvfb). SDL 1.2 has one window per
// process: the tests share one loop and make a new one after a test ended it.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <sys/stat.h>

#include <BulletDynamics/Dynamics/btActionInterface.h>

#include <memory>
#include <vector>

#include "action_fixture.hpp"
#include "support/digit_model.hpp"
#include "support/gl_test.hpp"
#include "support/tempdir.hpp"
#include "vx/audio/mixer.hpp"
#include "vx/file/path.hpp"
#include "vx/system/camera.hpp"
#include "vx/system/gameloop.hpp"
#include "vx/system/screen.hpp"
#include "zarv/camera_node.hpp"
#include "zarv/damage.hpp"
#include "zarv/pool.hpp"
#include "zarv/settings.hpp"

using namespace actiontest;

namespace {

// Restarts close the window before a new one opens: an X connection of our
// own keeps the server from resetting in between.
VxGameLoop& loop() {
    // Every call hands back the one loop the tests share; after a test has ended it (RestartGame,
    // ToggleFullScreenTwiceAndMaximize), the next call opens a new one because restartAfterQuit is
    // set.
    testsupport::LoopOptions options;
    options.restartAfterQuit = true;
    options.holdDisplay = true;
    options.clearCacheAtEnd = true;
    return testsupport::sharedLoop(options);
}

// Several tests change the screen settings and the global restarts flag through libaction, so each
// test saves both here and puts them back in TearDown; SetUp also makes sure a loop and its window
// exist before any GL call.
class ActionGl : public ::testing::Test {
protected:
    void SetUp() override {
        screen = VxScreen::settings;
        // restarts is global state that restartGame, setScreenSize, toggleFullScreen and
        // maximizeWindow set; saving it keeps one test's pending restart from reaching the next.
        restarting = restarts;
        // Opens the window again if the previous test ended the loop; viewport() and the camera
        // tests read GL state that needs it.
        loop();
    }
    void TearDown() override {
        VxScreen::settings = screen;
        restarts = restarting;
    }
    // An action scene with a pool "marks" of damage numbers, the digit
    // model in a data folder of the test's own.
    std::shared_ptr<ActionScene> damageScene() {
        ::mkdir((dir.path() + "/digit").c_str(), 0777);
        // Writes the digit model into the test's own folder and points the executable directory
        // there, so the damage viewer finds "digit/digit.qdm" under it.
        testsupport::writeFile(dir.file("digit/digit.qdm"), testsupport::writeDigitMarkerModel());
        VxPath_setExeDirForTesting(dir.path());
        // The factory is stored under "marks"; the tests read it back with getPool and wrap it in
        // a Pool.
        s.ok("scene = action.createActionScene(0, 0)\n"
             "action.setPool(scene, 'marks', action.createDamageViewer())\n");
        return s.getScene("scene");
    }

    VxScreen::Settings screen;
    bool restarting = false;
    testsupport::TempDir dir;
    // A fresh Lua state for each test, so globals such as "scene" or "target" never carry over.
    Script s;
};

::testing::AssertionResult same(const Vector3d& a, const Vector3d& b) {
    // Compares each coordinate exactly rather than within a tolerance; on failure it prints both
    // vectors.
    if (a.x == b.x && a.y == b.y && a.z == b.z) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") != (" << b.x
                                         << ", " << b.y << ", " << b.z << ")";
}

// Reads the current GL viewport as x, y, width, height.
std::vector<int> viewport() {
    GLint v[4];
    glGetIntegerv(GL_VIEWPORT, v);
    return {v[0], v[1], v[2], v[3]};
}

// The frames alternate td 1.0 and 0.5: 19 of them are ten of 1.0 and nine of 0.5, which is 14.5,
// so the fade is still running; one more 0.5 reaches 15 and it leaves.
TEST_F(ActionGl, FadeInEndsAfter15FramesOfMixedSteps) {
    s.ok("scene = action.createActionScene(320, 240)");
    auto scene = s.getScene("scene");
    enter(*scene);
    double time = 0.0;
    for (int frame = 0; frame < 19; ++frame) {
        const double td = frame % 2 == 0 ? 1.0 : 0.5;
        update(*scene, td);
        time += td;
        // children[0] must stay the FadeIn on every one of the 19 frames; ASSERT stops the loop at
        // the first frame where it is gone.
        ASSERT_TRUE(dynamic_cast<FadeIn*>(scene->children[0].get())) << "at " << time;
    }
    // An exact comparison holds because sums of 1.0 and 0.5 are exact in binary.
    EXPECT_EQ(time, 14.5);
    // While fading, a 309 by 232 viewport is centred in the 640 by 480 window: x = 331 / 2 = 165
    // in integer division, y = 248 / 2 = 124.
    EXPECT_EQ(viewport(), (std::vector<int>{int((640 - 309) / 2), int((480 - 232) / 2), 309, 232}));
    update(*scene, 0.5);
    // The FadeIn has gone from the scene's seven children, so players moves up to children[0].
    EXPECT_EQ(scene->countChildren(), 6u);
    EXPECT_EQ(scene->children[0], scene->players());
    // After the fade the viewport is the scene's own 320 by 240, centred: (640 - 320) / 2 = 160,
    // (480 - 240) / 2 = 120.
    EXPECT_EQ(viewport(), (std::vector<int>{160, 120, 320, 240}));
    scene->removeChildren();
}

// Counts the physics substeps of each frame.
class SubstepCounter : public btActionInterface {
public:
    // Bullet calls each registered action once per internal substep, so steps counts the substeps
    // of one frame.
    void updateAction(btCollisionWorld*, btScalar) override { ++steps; }
    void debugDraw(btIDebugDraw*) override {}
    int steps = 0;
};

TEST_F(ActionGl, PhysicsStepLagsOneFrame) {
    s.ok("scene = action.createActionScene(0, 0)");
    auto scene = s.getScene("scene");
    enter(*scene);
    update(*scene, 1.0);
    update(*scene, 1.0);
    // Two frames of 1.0 with no world leave the stored td at 0.5, so the first frame after the
    // world exists steps by 0.5.
    EXPECT_EQ(scene->getPrevTD(), 0.5) << "no world, nothing stored";

    SubstepCounter counter;
    scene->getWorld()->addAction(&counter);
    std::vector<int> steps;
    // Each frame steps the world by the td stored from the frame before and then stores its own.
    // The steps therefore follow the list shifted by one, starting from the 0.5 found above, while
    // getPrevTD already equals the current td.
    for (double td : {1.0, 0.5, 1.0, 1.0, 0.5}) {
        counter.steps = 0;
        update(*scene, td);
        steps.push_back(counter.steps);
        EXPECT_EQ(scene->getPrevTD(), td);
    }
    // Stepped with 0.5, 1.0, 0.5, 1.0, 1.0 frames: one or two 1/60 s substeps.
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 1, 2, 2}));
    // The counter lives on the stack, so it is taken out of the world before it goes out of scope.
    scene->getWorld()->removeAction(&counter);
    // A weak reference shows whether the scene held the last reference to the world.
    std::weak_ptr<VxDynamicsWorld> world = scene->getWorld();
    scene->removeChildren();
    EXPECT_TRUE(world.expired()) << "LEAVE releases the world";
}

// Asks for the removal of `target` from inside its own update.
class Remover : public NodeAnimator {
public:
    // Keeps a reference to the fixture's Script, which must outlive the node.
    Remover(Script& s) : script(s) {}
    ExecuteResult execute(const Event& e) override {
        // Armed only for the one UPDATE under test, so the Lua call runs once, from inside the
        // scene's own traversal.
        if (e.type == Event::UPDATE && armed) {
            armed = false;
            // A re-entrant call: Lua changes the tree while the UPDATE pass is walking it.
            script.ok("action.terminate(target)");
        }
        return CONTINUE;
    }
    Script& script;
    bool armed = false;
};

TEST_F(ActionGl, TerminatorRemovesItsTargetInTheSamePass) {
    s.ok("scene = action.createActionScene(0, 0)");
    auto scene = s.getScene("scene");
    auto remover = std::make_shared<Remover>(s);
    auto target = std::make_shared<NodeAnimator>();
    // The remover sits in players, which comes before enemies among the scene's children, so the
    // target is still ahead in the same pass.
    scene->players()->addChild(remover, 0.0);
    scene->enemies()->addChild(target, 0.0);
    s.setNode("target", target);
    enter(*scene);
    remover->armed = true;
    update(*scene, 1.0);
    EXPECT_FALSE(target->parent) << "removed within the UPDATE pass that asked for it";
    // Seven is the scene's own children, the FadeIn still among them after one frame, so the
    // terminator that terminate added has already gone again.
    EXPECT_EQ(scene->countChildren(), 7u) << "the terminator left too";

    // Outside a pass the removal waits for the next UPDATE.
    scene->enemies()->addChild(target, 0.0);
    s.ok("action.terminate(target)");
    EXPECT_EQ(target->parent, scene->enemies().get());
    // Outside a pass terminate only adds its terminator: an eighth child of the scene, with the
    // target still in place.
    ASSERT_EQ(scene->countChildren(), 8u);
    update(*scene, 1.0);
    EXPECT_FALSE(target->parent);
    EXPECT_EQ(scene->countChildren(), 7u);

    // A target removed by other means: the terminator waits.
    scene->enemies()->addChild(target, 0.0);
    // The target leaves at once through terminateImmediately; the terminator from terminate stays
    // waiting as the eighth child through the next two frames.
    s.ok("action.terminate(target) action.terminateImmediately(target)");
    update(*scene, 1.0);
    update(*scene, 1.0);
    EXPECT_EQ(scene->countChildren(), 8u);
    scene->removeChildren();
}

// getSpecialEffect makes a node from the factory bound to that effect on each call, which is why
// made is 1 after one call.
TEST_F(ActionGl, SpecialEffectsAreBoundOnEnterAndPoolsEmptiedOnLeave) {
    s.ok("scene = action.createActionScene(0, 0)");
    auto scene = s.getScene("scene");
    auto damage = std::make_shared<Counting>();
    auto guard = std::make_shared<Counting>();
    std::shared_ptr<AnimatorFactory> f = damage;
    scene->setPool("createDamageViewer", f);
    enter(*scene);
    EXPECT_TRUE(scene->getSpecialEffect(Animator::EFFECT_DAMAGE));
    EXPECT_EQ(damage->made, 1);
    f = guard;
    scene->setPool("createGuardEffect", f);
    EXPECT_EQ(scene->getPool("createGuardEffect"), guard);
    // Effects are bound only on ENTER, so a pool set afterwards is stored but not yet found.
    EXPECT_FALSE(scene->getSpecialEffect(Animator::EFFECT_GUARD)) << "registered after ENTER";
    EXPECT_FALSE(scene->getSpecialEffect(Animator::EFFECT_KO));
    // Effect numbers out of range give nothing rather than failing.
    EXPECT_FALSE(scene->getSpecialEffect(Animator::Effect(4)));
    EXPECT_FALSE(scene->getSpecialEffect(Animator::Effect(-1)));
    EXPECT_EQ(scene->countPools(), 2u);

    // With the test's own references to the guard factory dropped, only the scene keeps it alive,
    // so emptying the pools on leave destroys it.
    std::weak_ptr<Counting> weakGuard = guard;
    guard.reset();
    f.reset();
    scene->removeChildren();
    EXPECT_EQ(scene->countPools(), 0u);
    EXPECT_TRUE(weakGuard.expired());
    // The binding made on ENTER does not keep the factory alive: it still works while the test
    // holds damage and gives nothing once that reference is gone.
    EXPECT_TRUE(scene->getSpecialEffect(Animator::EFFECT_DAMAGE)) << "references stay while alive";
    damage.reset();
    EXPECT_FALSE(scene->getSpecialEffect(Animator::EFFECT_DAMAGE));

    // Entered again, the pool registered now is found.
    auto again = std::make_shared<Counting>();
    f = again;
    scene->setPool("createGuardEffect", f);
    // A new ENTER binds again, now finding the guard pool registered since.
    enter(*scene);
    EXPECT_TRUE(scene->getSpecialEffect(Animator::EFFECT_GUARD));
    scene->removeChildren();
}

// getPool makes the scene call the Lua function of that name; the test then shows it runs once per
// scene while every getSpecialEffect still makes a new node.
TEST_F(ActionGl, LuaPoolFunctionCalledOncePerScene) {
    s.ok("calls = 0\n"
         "function createDamageViewer(scn)\n"
         "  calls = calls + 1\n"
         "  assert(scn == nil or scn ~= nil)\n"
         "  return action.createDamageViewer()\n"
         "end\n"
         "scene = action.createActionScene(0, 0)\n"
         "action.getPool(scene, 'createDamageViewer')\n");
    auto scene = s.getScene("scene");
    ::mkdir((dir.path() + "/digit").c_str(), 0777);
    testsupport::writeFile(dir.file("digit/digit.qdm"), testsupport::writeDigitMarkerModel());
    VxPath_setExeDirForTesting(dir.path());
    enter(*scene);
    auto a = scene->getSpecialEffect(Animator::EFFECT_DAMAGE);
    auto b = scene->getSpecialEffect(Animator::EFFECT_DAMAGE);
    ASSERT_TRUE(a && b);
    // Two calls give two distinct nodes from the one factory.
    EXPECT_NE(a, b);
    lua_getglobal(s.L(), "calls");
    // One call of the Lua function despite two effects taken.
    EXPECT_EQ(lua_tointeger(s.L(), -1), 1);
    lua_pop(s.L(), 1);
    scene->removeChildren();
}

TEST_F(ActionGl, DamageNumberHopsAndLeavesAfter18Frames) {
    auto scene = damageScene();
    auto pool = std::make_shared<Pool>(scene->getPool("marks"));
    enter(*scene);

    // The pool hands out DamageAnimator nodes; the cast fails if the stored factory makes anything
    // else.
    auto node = std::dynamic_pointer_cast<DamageAnimator>(pool->create());
    ASSERT_TRUE(node);
    node->setPosition(Vector3d(1, 2, 3));
    // setPosition records the hit point as origin.
    EXPECT_TRUE(same(node->origin, Vector3d(1, 2, 3)));
    Animator::Event attack(Animator::Event::ATTACK);
    attack.collision.damage = -345;
    node->execute(attack);
    // -345 is shown as three digits: the sign adds none.
    EXPECT_EQ(node->mesh->getValue().length, 3u);
    EXPECT_DOUBLE_EQ(node->mesh->getDigitY().k, 1.0 / 3);
    // Adding the node enters it, which restarts its clock at 0.
    scene->addChild(node, 0.0);
    EXPECT_EQ(node->mesh->getTime(), 0.0);
    // Each digit is 0.0625 wide on screen, with z left at 1.
    EXPECT_TRUE(same(node->transform->scale, Vector3d(0.0625, 0.0625, 1.0)));
    EXPECT_EQ(node->mesh->getLayer(), VxGLL_SCREEN);

    int frames = 0;
    // The bound of 100 turns a number that never leaves into a failed count instead of an endless
    // loop.
    while (node->parent && frames < 100) {
        update(*scene, 1.0);
        Animator::Event render(Animator::Event::RENDER);
        scene->executeR(render);
        ++frames;
    }
    // The number leaves its parent by itself after 18 frames of td 1.0.
    EXPECT_EQ(frames, 18);
    const Vector3d screenPoint = VxCamera().toScreenPosition(Vector3d(1, 2, 3));
    // Once the hop is over, the number stands exactly on the screen projection of its world hit
    // point.
    EXPECT_TRUE(same(node->transform->location, screenPoint));

    // Reused: the clock restarts on ENTER, the value stays until ATTACK.
    auto again = std::dynamic_pointer_cast<DamageAnimator>(pool->create());
    // The pool hands back the same node once it has left the tree.
    EXPECT_EQ(again, node);
    scene->addChild(again, 0.0);
    EXPECT_EQ(again->mesh->getTime(), 0.0);
    // The value from the last ATTACK is kept, since no new ATTACK came.
    EXPECT_EQ(again->mesh->getValue().length, 3u);
    scene->removeChildren();
}

// Hits at once on neighbours: each number stands clear of the ones shown,
// stacked upwards; one beside them or after them stays on its hit point.
TEST_F(ActionGl, DamageNumbersOfHitsAtOnceStandApart) {
    auto scene = damageScene();
    auto pool = std::make_shared<Pool>(scene->getPool("marks"));
    enter(*scene);
    // Takes a node from the pool, places it, sends it an ATTACK carrying the damage and adds it to
    // the scene.
    auto hit = [&](const Vector3d& at, int damage) {
        auto node = std::dynamic_pointer_cast<DamageAnimator>(pool->create());
        node->setPosition(at);
        Animator::Event attack(Animator::Event::ATTACK);
        attack.collision.damage = damage;
        node->execute(attack);
        scene->addChild(node, 0.0);
        return node;
    };
    const Vector3d here(1, 2, 3);
    const Vector3d p = VxCamera().toScreenPosition(here);
    // Two digits wide (1/8 of a unit) each: "14" beside "14" a digit apart
    // covers it, two and a half digits apart it does not.
    Vector3d beside = here, clear = here;
    // Walks x rightwards in steps of 0.001: beside.x ends as the last x whose screen offset is
    // under one digit, clear.x as the last under two and a half digits.
    for (double x = here.x; x < here.x + 10; x += 0.001) {
        const double dx = VxCamera().toScreenPosition(Vector3d(x, here.y, here.z)).x - p.x;
        if (dx < 0.0625) beside.x = x;
        if (dx < 2.5 * 0.0625) clear.x = x;
    }
    const auto a = hit(here, 14), b = hit(here, 8), c = hit(beside, 14), d = hit(clear, 14);
    update(*scene, 1.0);
    // LINE is the vertical step between stacked numbers.
    const double line = DamageAnimator::LINE;
    EXPECT_NEAR(a->transform->location.y, p.y, 1e-12);
    EXPECT_NEAR(b->transform->location.y, p.y + line, 1e-12);
    EXPECT_NEAR(c->transform->location.y, p.y + 2 * line, 1e-12) << "it covers both";
    EXPECT_NEAR(d->transform->location.y, VxCamera().toScreenPosition(clear).y, 1e-12) << "clear beside the first";
    EXPECT_NEAR(a->transform->location.x, p.x, 1e-12) << "numbers move up, never sideways";

    // A hit a few frames later joins the stack; the stack keeps its place.
    for (int i = 0; i < 3; ++i) update(*scene, 1.0);
    const auto e = hit(here, 345);
    update(*scene, 1.0);
    EXPECT_NEAR(e->transform->location.y, p.y + 3 * line, 1e-12);
    EXPECT_NEAR(b->transform->location.y, p.y + line, 1e-12);

    // Once they are gone a number stands on its hit point again, a reused
    // one too.
    for (int i = 0; i < 20; ++i) update(*scene, 1.0);
    ASSERT_FALSE(a->parent || e->parent);
    // f may be a reused node; it still starts on its own hit point.
    const auto f = hit(here, 8);
    update(*scene, 1.0);
    EXPECT_NEAR(f->transform->location.y, p.y, 1e-12);
    scene->removeChildren();
}

TEST_F(ActionGl, CameraFollowsTheCentreOfThePlayers) {
    // The mixer must exist for the scene to move its listener.
    VxMixer mixer;
    s.ok("scene = action.createActionScene(0, 0)");
    auto scene = s.getScene("scene");
    scene->players()->addChild(std::make_shared<Body>(0, Vector3d(0, 0, 0)), 0.0);
    scene->players()->addChild(std::make_shared<Body>(1, Vector3d(4, 2, 0)), 0.0);
    // The body with identifier -1 is left out of the centre: (0,0,0) and (4,2,0) give (2,1,0).
    scene->players()->addChild(std::make_shared<Body>(-1, Vector3d(100, 100, 100)), 0.0);
    enter(*scene);
    VxCamera camera;
    // Entering sets the camera's near and far planes to Camera's constants.
    EXPECT_EQ(camera.getFar(), Camera::Z_FAR);
    EXPECT_EQ(camera.getNear(), Camera::Z_NEAR);
    update(*scene, 1.0);
    const Vector3d expected = Vector3d(2, 1, 0) - Camera::DIRECTION * 10.0;
    // Compares the squared distance, using the vector product of the difference with itself, with
    // a tolerance of 1e-20.
    EXPECT_NEAR((camera.getPosition() - expected) * (camera.getPosition() - expected), 0.0, 1e-20);
    // The listener follows the players' centre, not the camera.
    EXPECT_TRUE(same(mixer.getImpl()->listener.position, Vector3d(2, 1, 0)));
    scene->removeChildren();
}

TEST_F(ActionGl, PlayersWithoutIdentifierNeverMoveTheCamera) {
    VxMixer mixer;
    // The listener is moved to a known point first, so the test can show the scene never touches
    // it.
    mixer.setListenerPosition(Vector3d(9, 9, 9));
    s.ok("scene = action.createActionScene(0, 0)");
    auto scene = s.getScene("scene");
    scene->players()->addChild(std::make_shared<Body>(-1, Vector3d(4, 2, 0)), 0.0);
    enter(*scene);
    VxCamera camera;
    const Vector3d opening = camera.getPosition();
    EXPECT_NEAR(opening.z, 0.7 + 0.49999999999999994 * 11.0, 1e-12);
    for (int i = 0; i < 5; ++i) update(*scene, 1.0);
    EXPECT_TRUE(same(camera.getPosition(), opening));
    EXPECT_TRUE(same(mixer.getImpl()->listener.position, Vector3d(9, 9, 9)));
    scene->removeChildren();
}

TEST_F(ActionGl, ZoomOnAFocusedPlayerWhileAWidgetIsOpen) {
    VxMixer mixer;
    s.ok("scene = action.createActionScene(0, 0)");
    auto scene = s.getScene("scene");
    scene->players()->addChild(std::make_shared<Body>(0, Vector3d(0, 0, 0)), 0.0);
    scene->players()->addChild(std::make_shared<Body>(1, Vector3d(4, 2, 0)), 0.0);
    enter(*scene);
    VxCamera camera;
    update(*scene, 1.0);
    const Vector3d following = camera.getPosition();

    // No widget: the zoom drops and the camera stays for that frame.
    s.ok("action.setCameraFocus(scene, 1)");
    update(*scene, 1.0);
    EXPECT_FALSE(scene->getCamera()->zoom);
    EXPECT_TRUE(same(camera.getPosition(), following));

    // Any child of the widgets group counts as an open widget.
    scene->widgets()->addChild(std::make_shared<NodeAnimator>(), 0.0);
    // Asked again, since the first request gave up its zoom when no widget was open.
    s.ok("action.setCameraFocus(scene, 1)");
    for (int i = 0; i < 3; ++i) {
        update(*scene, 1.0);
        EXPECT_TRUE(scene->getCamera()->zoom);
        // Zoomed in, the camera sits 4 units back along DIRECTION from the focused body 1, not 10
        // units back from the centre.
        const Vector3d d = camera.getPosition() - (Vector3d(4, 2, 0) - Camera::DIRECTION * 4.0);
        EXPECT_NEAR(d * d, 0.0, 1e-20);
        EXPECT_TRUE(same(mixer.getImpl()->listener.position, Vector3d(4, 2, 0)));
    }
    scene->removeChildren();
}

TEST_F(ActionGl, FarPlaneSurvivesReEnter) {
    s.ok("scene = action.createActionScene(0, 0)");
    auto scene = s.getScene("scene");
    enter(*scene);
    // The far plane changes at once, while the scene is running.
    s.ok("action.setCameraZFar(scene, 300)");
    EXPECT_EQ(VxCamera().getFar(), 300.0);
    std::shared_ptr<Camera> camera = scene->getCamera();
    scene->removeChildren();
    // Changes the far plane to 50 first, so the next check can only pass if ENTER of the camera
    // node alone sets 300 again.
    VxCamera().setPerspective(45.0, 1.0, 2.0, 50.0);
    enter(*camera);
    EXPECT_EQ(VxCamera().getFar(), 300.0);
    camera->removeChildren();

    // Without its camera node the scene ignores the camera functions.
    camera.reset();
    // After LEAVE the scene no longer holds its camera node.
    ASSERT_FALSE(scene->getCamera());
    // Without the node both calls succeed and change nothing.
    s.ok("action.setCameraZFar(scene, 400) action.setCameraFocus(scene, 2)");
    EXPECT_EQ(VxCamera().getFar(), 300.0);
}

TEST_F(ActionGl, RestartGame) {
    restarts = false;
    // false, nil and no argument all leave restarts unset, and with no restart pending the loop
    // goes on.
    s.ok("action.restartGame(false) action.restartGame(nil) action.restartGame()");
    EXPECT_FALSE(loop().ends()) << "nothing pending: nothing happens";
    EXPECT_FALSE(restarts);

    // From full screen, as maximizeWindow leaves it: the new size is a window.
    VxScreen::settings = VxScreen::Settings{0, 0, true};
    // From full screen at size 0 by 0, a new size turns it into a window and marks a restart.
    s.ok("action.setScreenSize(800, 600)");
    EXPECT_TRUE(restarts);
    EXPECT_FALSE(loop().ends()) << "the game goes on until the cycle ends";
    EXPECT_EQ(VxScreen::settings, (VxScreen::Settings{800, 600, false}));
    VxScreen::settings = screen;
    // With a restart pending, even restartGame(false) ends the loop.
    s.ok("action.restartGame(false)");
    EXPECT_TRUE(testsupport::currentLoop()->ends());

    restarts = false;
    // The previous loop has ended, so this opens a new one.
    loop();
    // 0 is true in Lua, so this both marks a restart and ends the loop.
    s.ok("action.restartGame(0)");  // any true value
    EXPECT_TRUE(restarts);
    EXPECT_TRUE(testsupport::currentLoop()->ends());
}

TEST_F(ActionGl, ToggleFullScreenTwiceAndMaximize) {
    restarts = false;
    VxScreen::settings = VxScreen::Settings{640, 480, false};
    // Two toggles bring back the 640 by 480 window, yet each one asks for a restart.
    s.ok("action.toggleFullScreen() action.toggleFullScreen()");
    EXPECT_EQ(VxScreen::settings, (VxScreen::Settings{640, 480, false}));
    EXPECT_TRUE(restarts);
    EXPECT_TRUE(testsupport::currentLoop()->ends());

    restarts = false;
    s.ok("action.maximizeWindow()");
    // maximizeWindow gives full screen at size 0 by 0.
    EXPECT_EQ(VxScreen::settings, (VxScreen::Settings{0, 0, true}));
    EXPECT_TRUE(restarts);
    VxScreen::settings = screen;
}

}  // namespace
