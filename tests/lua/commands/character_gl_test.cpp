// The character's drawing in a real window (Xvfb): the upright rotation
// command with its frustum skip, shake and enemy icons, and the life bar.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lua/commands/zrotation.hpp"
#include "lua/host/host.hpp"
#include "stand_ins.hpp"
#include "support/digit_model.hpp"
#include "support/gl_test.hpp"
#include "support/png_writer.hpp"
#include "support/qdm_writer.hpp"
#include "support/tempdir.hpp"
#include "window_probe.hpp"
#include "vx/core/resource.hpp"
#include "vx/file/path.hpp"
#include "vx/system/camera.hpp"
#include "vx/system/gameloop.hpp"
#include "vx/system/screen.hpp"
#include "vx/model/displaylist.hpp"
#include "zarv/dlmesh.hpp"

namespace {

using luahost::Host;
using standins::Character;
using standins::enter;
using standins::update;
using namespace testsupport;
using Event = Animator::Event;
using namespace windowprobe;

// Half a turn every 1024 ms: the marker test expects an angle of ticks * PI / 1024, so 512 ticks
// give PI / 2.
constexpr double PI = 3.141592653589793;

// The data folder: the enemy arrow (a triangle pointing along +X, from
// -0.05 to 0.05), the digits, the life-bar model (an icon square at
// (0.05..0.15, -0.15..-0.05), textured), the icon of the player "hero"
// (blue), and a white square model for characters.
class CharacterGL : public ::testing::Test {
protected:
    // The tests load models by paths such as $LIB/square.qdm. So the files are written first, then
    // the exe dir is pointed at this folder, the fixed tick source is installed and the camera is
    // aimed.
    void SetUp() override {
        sharedLoop();
        namespace fs = std::filesystem;
        // The folders are made first so that each file below has a place to be written.
        for (const char* d : {"action/icon", "action/lifebar", "digit", "player/hero"})
            fs::create_directories(dir.file(d));
        // The enemy arrow model.
        writeFile(dir.file("action/icon/enemy.qdm"), writeQdm({arrowModel()}));
        writeFile(dir.file("digit/digit.qdm"), writeDigitModel());
        // A solid red 2×2 texture that the life-bar model below names by file.
        writeFile(dir.file("action/lifebar/placeholder.png"), makeSolidPng(2, 2, 255, 0, 0, 255));
        // The square spans x 0.05..0.15 and y -0.15..-0.05. TheLifeBarFillsByTheLife samples
        // bar(0.1, -0.1), the centre of this square, for the player's icon.
        writeFile(dir.file("action/lifebar/lifebar.qdm"),
                  writeQdm({quad("icon", 0.05f, -0.15f, 0.15f, -0.05f, QDM_TEXTURE, "placeholder.png")}));
        // Solid blue, so a blue pixel at the icon square shows the player's own icon was used.
        writeFile(dir.file("player/hero/icon.png"), makeSolidPng(2, 2, 0, 0, 255, 255));
        // A white 1×1 square centred on the origin. Any pixel projected from a node's position
        // lies inside its drawing.
        writeFile(dir.file("square.qdm"), writeQdm({quad("square", -0.5f, -0.5f, 0.5f, 0.5f)}));
        VxPath_setExeDirForTesting(dir.path());
        // The marker's colour and angle come from the millisecond clock. Each test sets it through
        // ticks.ticks.
        VxGameLoop::setTickSource(&ticks);
        // A unit view direction. The marker test relies on it: the camera's right is +X and its up
        // is (0, 0.8, 0.6).
        look(Vector3d(0, 0.6, -0.8));
    }
    // ticks is a member destroyed after TearDown, so the game loop must stop pointing at it here.
    // The cache is cleared so the next test's TempDir is read afresh.
    void TearDown() override {
        VxGameLoop::setTickSource(nullptr);
        VxCache_clear();
    }

    TempDir dir;
    // The clock value the game loop reads. The tests assign ticks.ticks directly.
    FixedTicks ticks;
};

// Wraps a mesh in the upright rotation command under test.
std::shared_ptr<libcommands::ZRotationCommand> rotationOver(std::shared_ptr<BasicMeshRenderer> mesh) {
    return std::make_shared<libcommands::ZRotationCommand>(std::move(mesh));
}

std::shared_ptr<BasicMeshRenderer> whiteSquare() {
    // Loaded through the $LIB path, so it comes from the fixture's data folder.
    return std::make_shared<DLMesh>(VxDisplayList_load("$LIB/square.qdm"));
}

::testing::AssertionResult at(const Vector3d& a, double x, double y, double z) {
    // Each coordinate must match within 1e-9. A failure prints the actual place.
    if (std::fabs(a.x - x) < 1e-9 && std::fabs(a.y - y) < 1e-9 && std::fabs(a.z - z) < 1e-9)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ")";
}

// ---- the rotation command -------------------------------------------------------

TEST_F(CharacterGL, AMeshIsDrawnWhereItsNodeIsOnlyInView) {
    auto c = rotationOver(whiteSquare());
    Character node;
    // The enter event sets the command up. A node outside the enemy group gets neither arrow nor
    // marker.
    c->executeCommand(node, enter());
    EXPECT_EQ(c->getArrow(), nullptr) << "not an enemy";
    EXPECT_EQ(c->getMarker(), nullptr);
    node.position = Vector3d(1, 1, 0);
    // Projected once and reused after the node moves, so the second frame checks that the old
    // place went dark.
    const auto centre = project(Vector3d(1, 1, 0));
    // frame returns the colour at each listed screen point. The square covers x 0.5..1.5, so its
    // mirror point (-1, 1, 0) stays black.
    auto seen = frame([&] { c->executeCommand(node, Event(Event::RENDER)); }, {centre, project(Vector3d(-1, 1, 0))});
    EXPECT_EQ(seen[0], (RGB{255, 255, 255}));
    EXPECT_EQ(seen[1], BLACK);
    // Out of the view the frustum skip draws nothing: the old centre and the point (0, 0) are both
    // black.
    node.position = Vector3d(0, -20, 0);  // behind the camera
    seen = frame([&] { c->executeCommand(node, Event(Event::RENDER)); }, {centre, {0, 0}});
    EXPECT_EQ(seen[0], BLACK);
    EXPECT_EQ(seen[1], BLACK);
}

TEST_F(CharacterGL, HitStopShakesTheDrawnPlaceOnly) {
    auto c = rotationOver(whiteSquare());
    Character node;
    node.position = Vector3d(1, 2, 0);
    c->executeCommand(node, enter());
    // A pause of 0.5 or 0.2 puts the drawn place 0.25 towards +X, at (1.25, 2, 0). A pause of 0
    // leaves it at the node's position (1, 2, 0).
    for (double pause : {0.5, 0.2, 0.0}) {
        node.pause = pause;
        frame([&] { c->executeCommand(node, Event(Event::RENDER)); }, {});
        EXPECT_TRUE(at(c->getTransform()->location, pause > 0 ? 1.25 : 1.0, 2, 0)) << pause;
    }
    // With a pause of 1.7 the 0.25 offset points at another angle, so the shake's direction
    // depends on the pause.
    node.pause = 1.7;
    frame([&] { c->executeCommand(node, Event(Event::RENDER)); }, {});
    EXPECT_TRUE(at(c->getTransform()->location, 1 + 0.25 * std::cos(2.399963229728653),
                   2 + 0.25 * std::sin(2.399963229728653), 0));
}

// Looking along +Y from (0, -10, 0): the view's x is the world's x, its y
// the world's z. The arrow sits on the screen's border towards the enemy.
TEST_F(CharacterGL, TheEdgeArrowPointsTowardsAnEnemyOutOfView) {
    look(Vector3d(0, 1, 0));
    const double aspect = VxScreen().getAspect();
    // A blank mesh, so only the arrow is drawn.
    auto c = rotationOver(std::make_shared<standins::Blank>());
    Character enemy;
    enemy.group = Animator::GROUP_ENEMY;
    c->executeCommand(enemy, enter());
    auto arrow = c->getArrow();
    // ASSERT stops the test here, because arrow is dereferenced below.
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->getLayer(), VxGLL_SCREEN);
    enemy.timer.current.time = 7.5;
    // After one update with the timer at 7.5, the arrow takes this orange and the -0.05 offset.
    // That offset is the inward creep checked further down.
    c->executeCommand(enemy, update(1));
    EXPECT_EQ(arrow->mesh().color, VxColor(255, 127, 0, 255));
    EXPECT_DOUBLE_EQ(arrow->offset, -0.05);

    const struct {
        Vector3d position;
        double x, y;
    } cases[] = {
        {{100, 0, 0}, aspect, 0}, {{0, 0, 100}, 0, 1}, {{-aspect * 50, 0, 50}, -aspect, 1}, {{30, 0, -40}, 0.75, -1},
    };
    // Each expected place is the enemy's view direction stretched until it first meets the border
    // |x| = aspect or |y| = 1. For example, (30, -40) reaches y = -1 at x = 30/40 = 0.75, and
    // (-aspect·50, 50) meets both borders at the corner.
    for (const auto& k : cases) {
        enemy.position = k.position;
        frame([&] { c->executeCommand(enemy, Event(Event::RENDER)); }, {});
        EXPECT_TRUE(at(arrow->location, k.x, k.y, 1.0)) << k.position.x << " " << k.position.z;
    }
    // Drawn pointing outwards, crept 0.05 inwards: its middle 0.05 inside
    // the right border.
    enemy.position = Vector3d(100, 0, 0);
    // The arrow is 0.1 long, and its middle sits at aspect - 0.05. So aspect - 0.12 lies beyond
    // its inner end and must stay black.
    const auto inside = screen(aspect - 0.05, 0), beyondTip = screen(aspect - 0.12, 0);
    auto seen = frame([&] { c->executeCommand(enemy, Event(Event::RENDER)); }, {inside, beyondTip});
    EXPECT_EQ(seen[0], (RGB{255, 127, 0}));
    EXPECT_EQ(seen[1], BLACK);
    // Straight ahead beyond the far plane (view position 0, 0): no arrow.
    enemy.position = Vector3d(0, 100, 0);
    // A view position of (0, 0) gives no direction to the border, so nothing is drawn. The arrow's
    // location stays at the previous case's (aspect, 0).
    seen = frame([&] { c->executeCommand(enemy, Event(Event::RENDER)); }, {inside});
    EXPECT_EQ(seen[0], BLACK);
    EXPECT_TRUE(at(arrow->location, aspect, 0, 1.0)) << "left where it was";
}

// The marker's right triangle sits 0.8 to the right of the enemy, facing
// the camera; it takes the life colour, halved in red and green while bit 9
// of the millisecond clock is set, and turns half a turn every 1024 ms.
TEST_F(CharacterGL, TheMarkerShowsTheLifeOfAnEnemyInView) {
    auto c = rotationOver(std::make_shared<standins::Blank>());
    Character enemy;
    enemy.group = Animator::GROUP_ENEMY;
    // A third of the life gives orange (255, 170, 0). Full life below gives green.
    enemy.setLife(1, 3);
    c->executeCommand(enemy, enter());
    auto marker = c->getMarker();
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->getLayer(), VxGLL_FRONT);
    // The camera's right is +X, its up (0, 0.8, 0.6).
    const auto right = project(Vector3d(0.8, 0, 0)), up = project(Vector3d(0, 0.64, 0.48)),
               between = project(Vector3d(0, 0, 0));
    const struct {
        uint32_t ticks;
        std::pair<double, double> triangle;  // a quarter turn puts them above and below
        RGB color;
    } cases[] = {{0, right, {255, 170, 0}}, {512, up, {127, 85, 0}}, {1024 + 2048 * 3, right, {255, 170, 0}}};
    for (const auto& k : cases) {
        ticks.ticks = k.ticks;
        c->executeCommand(enemy, update(1));
        EXPECT_NEAR(marker->getAngle(), k.ticks * PI / 1024, 1e-9);
        const auto seen = frame([&] { c->executeCommand(enemy, Event(Event::RENDER)); }, {k.triangle, between});
        EXPECT_EQ(seen[0], k.color) << k.ticks;
        EXPECT_EQ(seen[1], BLACK) << "between the triangles";
    }
    enemy.setLife(3, 3);
    ticks.ticks = 0;
    EXPECT_EQ(frame([&] { c->executeCommand(enemy, Event(Event::RENDER)); }, {right})[0], (RGB{0, 255, 0}));
    // The marker is drawn only while the character has a status.
    enemy.hasStatus = false;
    EXPECT_EQ(frame([&] { c->executeCommand(enemy, Event(Event::RENDER)); }, {right})[0], BLACK)
        << "no status, no marker";
}

// ---- the life bar -----------------------------------------------------------------

// A player "hero" of the given id and life in the scene's players group,
// with a life bar as its child.
struct Player {
    Host host;
    // hero is declared after host, so it is destroyed before the host.
    std::shared_ptr<Character> hero = std::make_shared<Character>();

    // The hero is set up, handed to Lua as "hero", added to the scene's players group and given a
    // life bar child. Only then does host.enter() enter the whole tree.
    Player(int id, int life, int max) {
        hero->name = "hero";
        hero->id = id;
        hero->setLife(life, max);
        host.set("hero", std::shared_ptr<NodeAnimator>(hero));
        host.ok("action.addPlayer(scene, hero)\n"
                "bar = commands.createLifeBarAnimator()\n"
                "commands.addChild(hero, bar)\n");
        host.enter();
    }
};

TEST_F(CharacterGL, TheLifeBarFillsByTheLife) {
    const double aspect = VxScreen().getAspect();
    // In the bar's own units from the top-left corner (-aspect, 1).
    auto bar = [aspect](double x, double y) { return screen(-aspect + x, 1 + y); };
    const struct {
        int life, max;
        RGB filled, atEnd;
    } cases[] = {
        {50, 100, {255, 255, 0}, {160, 128, 128}},
        {100, 100, {0, 255, 0}, {0, 255, 0}},
        {0, 100, {160, 128, 128}, {160, 128, 128}},
        {1, 3, {255, 170, 0}, {160, 128, 128}},
    };
    for (const auto& k : cases) {
        Player p(1, k.life, k.max);
        // The fill starts at 0.23 and is 0.53 long at full life, ending at 0.76. For 50/100 it
        // ends at 0.495. 0.53 * k.life is formed first, so the division is not integer division.
        const double end = 0.23 + 0.53 * k.life / k.max;
        const auto seen = frame([&] { p.host.render(); },
                                {bar(0.24, -0.05), bar(end - 0.01, -0.05), bar(end + 0.01, -0.05),
                                 bar(0.75, -0.05), bar(0.78, -0.05), bar(0.1, -0.1)});
        // At zero life no pixel is filled, so only the empty colour at 0.75 is checked.
        if (k.life > 0) {
            EXPECT_EQ(seen[0], k.filled) << k.life;
            EXPECT_EQ(seen[1], k.filled) << k.life;
        }
        // At full life no empty part exists right after the fill's end.
        if (k.life < k.max) {
            EXPECT_EQ(seen[2], (RGB{160, 128, 128})) << k.life;
        }
        EXPECT_EQ(seen[3], k.atEnd) << k.life;
        EXPECT_EQ(seen[4], BLACK) << "the bar ends at 0.76";
        EXPECT_EQ(seen[5], (RGB{0, 0, 255})) << "the player's icon";
    }
}

TEST_F(CharacterGL, TheLifeBarRowFollowsTheId) {
    const double aspect = VxScreen().getAspect();
    // The row at y 0.95 belongs to id 1 in the test above. Here 0.55 = 0.95 - 0.4, which is 0.2
    // per step of |id|; the sign of the id does not matter.
    Player p(-3, 50, 100);
    const auto seen = frame([&] { p.host.render(); },
                            {screen(-aspect + 0.3, 0.95), screen(-aspect + 0.3, 0.55)});
    EXPECT_EQ(seen[0], BLACK);
    EXPECT_EQ(seen[1], (RGB{255, 255, 0})) << "0.4 lower for |id| 3";
}

TEST_F(CharacterGL, TheLifeBarWithoutABarToDraw) {
    const double aspect = VxScreen().getAspect();
    const std::vector<std::pair<double, double>> points = {screen(-aspect + 0.3, 0.95), screen(-aspect + 0.1, 0.9)};
    {
        // Life 5 with a maximum of 0: the bar is not drawn, but the icon still is.
        Player p(1, 5, 0);
        const auto seen = frame([&] { p.host.render(); }, points);
        EXPECT_EQ(seen[0], BLACK) << "no maximum, no bar";
        EXPECT_EQ(seen[1], (RGB{0, 0, 255}));
    }
    {
        Player p(1, 5, 10);
        p.hero->hasStatus = false;
        const auto seen = frame([&] { p.host.render(); }, points);
        EXPECT_EQ(seen[0], BLACK) << "no status: the model alone";
        EXPECT_EQ(seen[1], (RGB{0, 0, 255}));
    }
    {
        Player p(1, 5, 10);
        auto bar = p.host.node("bar");
        // Terminated, with the C++ pointer and the Lua global both dropped and garbage collected,
        // so nothing holds the character. The bar, rendered on its own, then draws neither the bar
        // nor the icon.
        NodeAnimator::terminate(p.hero);
        p.hero.reset();
        p.host.ok("hero = nil collectgarbage()");
        const auto seen = frame([&] { bar->execute(Event(Event::RENDER)); }, points);
        EXPECT_EQ(seen[0], BLACK) << "the character is gone";
        EXPECT_EQ(seen[1], BLACK);
    }
}

TEST_F(CharacterGL, TheLifeBarNeedsANamedCharacterInATree) {
    Host host;
    auto hero = std::make_shared<Character>();
    host.set("hero", std::shared_ptr<NodeAnimator>(hero));
    host.ok("bar = commands.createLifeBarAnimator()\ncommands.addChild(hero, bar)");
    try {
        // The hero has not been added to any group yet, so entering the bar throws out_of_range.
        host.node("bar")->executeEnterR(enter());
        ADD_FAILURE() << "entered without a tree";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "createLifeBarAnimator: the character has no parent");
    }
    // Now in the tree but with an empty name, so entering throws again, this time mentioning "no
    // name".
    host.ok("action.addPlayer(scene, hero)");
    try {
        host.enter();
        ADD_FAILURE() << "entered without a name";
    } catch (const std::out_of_range& e) {
        EXPECT_NE(std::string(e.what()).find("no name"), std::string::npos) << e.what();
    }
    auto nobody = std::make_shared<Character>();
    nobody->name = "nobody";
    host.set("nobody", std::shared_ptr<NodeAnimator>(nobody));
    // The data folder only has player/hero/icon.png. A player named "nobody" therefore fails, and
    // the error names the missing icon file.
    const std::string e = host.run("commands.addChild(nobody, commands.createLifeBarAnimator())\n"
                                   "action.addPlayer(scene, nobody)");
    EXPECT_NE(e.find("nobody/icon.png"), std::string::npos) << "no icon file: " << e;
}

}  // namespace
