// The first-aid kit count on the screen in a real window (Xvfb): its row by
// the player's id, and nothing while the count is not above 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lua/host/host.hpp"
#include "stand_ins.hpp"
#include "support/digit_model.hpp"
#include "support/gl_test.hpp"
#include "support/png_writer.hpp"
#include "support/qdm_writer.hpp"
#include "support/tempdir.hpp"
#include "vx/core/resource.hpp"
#include "vx/file/path.hpp"
#include "vx/system/gameloop.hpp"
#include "vx/system/render_list.hpp"
#include "vx/system/screen.hpp"
#include "vx/video/color.hpp"
#include "window_probe.hpp"

namespace {

using namespace testsupport;
using windowprobe::BLACK;
using windowprobe::drawFrame;
using windowprobe::RGB;

// The data folder: the digits and the kit icon, a red square from -0.05
// to 0.05 about its origin.
class FirstAidGL : public ::testing::Test {
protected:
    void SetUp() override {
        sharedLoop();
        std::filesystem::create_directories(dir.file("action/icon"));
        std::filesystem::create_directories(dir.file("digit"));
        writeFile(dir.file("digit/digit.qdm"), writeDigitModel());
        writeFile(dir.file("action/icon/red.png"), makeSolidPng(2, 2, 255, 0, 0, 255));
        QdmSubMesh icon = makeSquare(QDM_TEXTURE, "kit", 0.05f);
        icon.texture = "red.png";
        writeFile(dir.file("action/icon/first_aid_kit.qdm"), writeQdm({icon}));
        VxPath_setExeDirForTesting(dir.path());
        VxGameLoop::setTickSource(&ticks);
    }
    void TearDown() override {
        VxGameLoop::setTickSource(nullptr);
        VxCache_clear();
    }
    // A point of the screen layer ([-aspect, aspect] x [-1, 1]) in -1..1.
    static std::pair<double, double> screen(double x, double y) { return {x / VxScreen().getAspect(), y}; }

    TempDir dir;
    windowprobe::FixedTicks ticks;
};

// A player with an id and its kit display, showing the global `count`.
struct Player {
    luahost::Host host;
    std::shared_ptr<standins::Character> hero = std::make_shared<standins::Character>();

    explicit Player(int id) {
        hero->id = id;
        host.set("hero", std::shared_ptr<NodeAnimator>(hero));
        host.ok("count = 0\n"
                "kit = commands.createFirstAidKitAnimator(function() return count end)\n"
                "commands.addChild(hero, kit)\n"
                "action.addPlayer(scene, hero)");
        host.enter();
    }
    std::vector<RGB> frame(std::vector<std::pair<double, double>> points) {
        return windowprobe::drawFrame(sharedLoop(), [&] { host.render(); }, std::move(points));
    }
};

TEST_F(FirstAidGL, TheIconShowsInThePlayersRowWhileTheCountIsAboveZero) {
    const double left = 1 - VxScreen().getAspect();
    struct Case {
        int id;
        double y;
    };
    for (const Case& c : {Case{1, 0.9}, Case{-1, 0.9}, Case{2, 0.7}, Case{-3, 0.5}}) {
        Player p(c.id);
        const std::vector<std::pair<double, double>> points = {screen(left, c.y), screen(left, c.y + 0.2)};
        for (const char* n : {"0", "-4"}) {
            p.host.ok(std::string("count = ") + n);
            p.host.update();
            EXPECT_EQ(p.frame(points)[0], BLACK) << "count " << n;
        }
        p.host.ok("count = 12");
        p.host.update();
        const auto seen = p.frame(points);
        EXPECT_EQ(seen[0], (RGB{255, 0, 0})) << "id " << c.id;
        EXPECT_EQ(seen[1], BLACK) << "id " << c.id;
    }
}

TEST_F(FirstAidGL, ACountThatIsNoNumberIsAnErrorAndKeepsTheCount) {
    const double left = 1 - VxScreen().getAspect();
    Player p(1);
    p.host.ok("count = 3");
    p.host.update();
    p.host.ok("count = {}");
    EXPECT_NE(luahost::thrownBy([&] { p.host.update(); }).find("createFirstAidKitAnimator"), std::string::npos);
    p.host.ok("count = 1e100");
    EXPECT_NE(luahost::thrownBy([&] { p.host.update(); }).find("createFirstAidKitAnimator"), std::string::npos);
    EXPECT_EQ(p.frame({screen(left, 0.9)})[0], (RGB{255, 0, 0})) << "still 3";
}

// Leaves a colour current and draws nothing: queued in the screen layer
// ahead of the kit (larger z), as the edge arrows are.
struct Tint : VxRenderer {
    explicit Tint(VxColor c) : color(c) {}
    void draw() const override { color.apply(); }
    VxColor color;
};

TEST_F(FirstAidGL, TheCountIsWhiteWhateverColourWasLeftCurrent) {
    // Glyphs that fill a square about their origin, drawn in the current
    // colour (unlit, untextured): the count 1 covers its centre.
    std::vector<QdmSubMesh> glyphs;
    for (const char* name : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "slash"})
        glyphs.push_back(makeSquare(0, name, 0.4f));
    writeFile(dir.file("digit/digit.qdm"), writeQdm(glyphs));
    const double left = 1 - VxScreen().getAspect();
    Player p(1);
    p.host.ok("count = 1");
    p.host.update();
    const struct {
        const char* what;
        VxColor left;
    } cases[] = {{"an edge arrow's red", VxColor(255, 0, 0, 255)},
                 {"its yellow", VxColor(255, 200, 0, 255)},
                 {"transparent black", VxColor(0, 0, 0, 0)}};
    for (const auto& c : cases) {
        const auto tint = std::make_shared<Tint>(c.left);
        const auto seen = drawFrame(
            sharedLoop(),
            [&] {
                p.host.render();
                sharedLoop().push(Vector3d(0, 0, 1), VxGLL_SCREEN, tint);
            },
            {screen(left + 0.1, 0.9)});
        EXPECT_EQ(seen[0], (RGB{255, 255, 255})) << c.what;
    }
}

}  // namespace
