// The demo game played end to end: the real programs on copies of the
// generated data folder, on an X server of the test's own (so no other
// test's window takes the pointer), driven by xdotool as a player would:
// the title menu by mouse, a run across a cell border, blows until an
// enemy falls and a screenshot; the volumes chosen on the title and Esc
// there; and two games online through the relay server.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <map>

#include "demo_game.hpp"

namespace {

using namespace demotest;

TEST_F(DemoGame, TitleByMouseThenAFightThenEscExits) {
    ASSERT_FALSE(waitFor("demo: title entered", 60).empty()) << errors();
    std::this_thread::sleep_for(1s);  // the title zooms in
    const testsupport::RgbImage title = screenshot();
    ASSERT_GT(title.width, 0);

    ASSERT_TRUE(choose(PLAY_ALONE_Y, 0, "Play alone")) << text << errors();
    ASSERT_FALSE(waitFor("demo: level entered", 60).empty()) << text << errors();

    // Run right, past x = 24 into cell 2, which wakes the imps ahead
    // (should the elder talk on the way, the left button reads on).
    xdotool({"mousemove", "620", "285"});
    size_t read = 0;
    int looks = 0;
    auto readOn = [&] {
        // The pointer moved again now and then, should the game have missed it.
        if (++looks % 30 == 0) xdotool({"mousemove", "620", std::to_string(284 + looks / 30 % 2 * 2)});
        size_t lines = 0;
        for (size_t at = text.find("demo: dialogue shown: "); at != std::string::npos;
             at = text.find("demo: dialogue shown: ", at + 1))
            ++lines;
        if (lines > read) {
            read = lines;
            click(620, 285);
        }
    };
    ASSERT_FALSE(waitFor("demo: hero enters cell 2", 120, readOn).empty()) << text << errors();

    // On until an imp has been hit and has fallen.
    const std::string hit = waitFor("demo: enemy hit imp ", 90, swing);
    int damage = 0, life = 0;
    int id = 0;
    ASSERT_EQ(std::sscanf(hit.c_str(), "demo: enemy hit imp %d damage %d life %d", &id, &damage, &life), 3)
        << text << errors();
    EXPECT_GT(damage, 0);
    EXPECT_EQ(damage + life, 30) << "the damage is the drop of a fresh imp's life";
    ASSERT_FALSE(waitFor("demo: enemy down imp", 90, swing).empty()) << text << errors();

    const testsupport::RgbImage level = screenshot();
    ASSERT_EQ(level.width, title.width);
    EXPECT_GT(distinctColours(level), 50u) << "not a blank frame";
    EXPECT_NE(level.rgb, title.rgb) << "not the title";
    // The life in digits under the bar ("100/100" at full life) is drawn in
    // the bar's colour as separate filled strokes: on the rows through the
    // digits that colour comes in runs, one or two a glyph, not as one bar.
    const Rgb bar = pixelAt(level, 60, 12);
    int strokes = 0, lit = 0;
    for (int y = 24; y < 48; ++y) {
        int runs = 0;
        bool in = false;
        for (int x = 64; x < 184; ++x) {
            const bool on = near(pixelAt(level, x, y), bar, 40);
            runs += on && !in ? 1 : 0;
            lit += on ? 1 : 0;
            in = on;
        }
        strokes = std::max(strokes, runs);
    }
    EXPECT_GE(strokes, 6) << "life colour " << bar.r << " " << bar.g << " " << bar.b;
    EXPECT_GE(lit, 150) << "filled strokes, not hairlines";

    key("Escape");
    EXPECT_EQ(running->wait(30000), 0) << errors();
}

// A game whose level was cleared before: the title shows the best time.
class TitleWithABestTime : public DemoGame {
protected:
    void SetUp() override {
        testsupport::writeFile(game.dir.file("best.txt"), scripttext::encode("84.2"));
        DemoGame::SetUp();
    }
};

// The title's menu through what a new player tries: a right click and
// the space bar (back) keep it; the click that chooses the device in the
// key configuration reaches nothing else; a volume steps in place, so a
// second click on its row steps it again. Esc there exits, and the volumes
// are kept.
TEST_F(TitleWithABestTime, TheTitleKeepsItsMenuThroughBackKeysAndVolumeStepsAndEscThereExits) {
    ASSERT_FALSE(waitFor("demo: title entered", 60).empty()) << errors();
    // The heading and the menu are framed windows (once the title has
    // zoomed in, the heading at the top and the best time at the bottom).
    const testsupport::RgbImage title = screenshotShowing(zoomedIn, 30);
    ASSERT_TRUE(title.width > 0 && zoomedIn(title)) << "the title never zoomed in";
    EXPECT_GT(framed(title, 0, 160), 100);
    EXPECT_GT(framed(title, 170, 370), 100);
    // The best time's window lies whole above the bottom edge.
    EXPECT_GT(framed(title, 400, title.height - 3), 50);
    EXPECT_EQ(framed(title, title.height - 3, title.height), 0);
    EXPECT_EQ(framedUnderTheBand(title), 0) << "the name and the menu clear of the pause band";

    // Back (right button, then the space bar): a menu is still there.
    click(MENU_X, MUSIC_Y, 3);
    ASSERT_FALSE(waitFor("demo: title menu: back", 30).empty()) << text << errors();
    hold("space");
    ASSERT_FALSE(waitFor("demo: title menu: back", 30, {}, 2).empty()) << text << errors();

    // The key configuration: the click that chooses the mouse lands on the
    // effect volume's row and steps nothing.
    ASSERT_TRUE(choose(KEYS_Y, 1, "Key configuration")) << text << errors();
    std::this_thread::sleep_for(1s);
    click(MENU_X, EFFECTS_Y);
    ASSERT_FALSE(waitFor("demo: input device chosen: mouse", 30).empty()) << text << errors();
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(game.log().find("demo: effect volume"), std::string::npos) << text;

    // Each volume steps up a quarter from 3/4 in place; a second click
    // without moving steps the same row again (from 4/4 to 0/4).
    ASSERT_TRUE(choose(MUSIC_Y, 2, "Music volume: 3 / 4")) << text << errors();
    ASSERT_FALSE(waitFor("demo: music volume 4/4", 30).empty()) << text << errors();
    press(1);
    ASSERT_FALSE(waitFor("demo: music volume 0/4", 30).empty()) << text << errors();
    ASSERT_TRUE(choose(EFFECTS_Y, 3, "Effect volume: 3 / 4")) << text << errors();
    ASSERT_FALSE(waitFor("demo: effect volume 4/4", 30).empty()) << text << errors();
    key("Escape");
    ASSERT_EQ(running->wait(30000), 0) << errors();
    EXPECT_EQ(countOf("demo: title entered"), 1) << "the title was never rebuilt";
    EXPECT_EQ(text.find("demo: level entered"), std::string::npos) << "the title stayed";

    // The music volume is the game's own setting; the scripts keep both in
    // their text file.
    const std::string conf = readFile(game.dir.file(".zarvik/conf.dat"));
    ASSERT_EQ(conf.size(), 4108u);
    EXPECT_EQ(uint8_t(conf[11]), 0) << "music at 0/4";
    const scripttext::Decoded options = scripttext::decode(readFile(game.dir.file("options.txt")));
    ASSERT_TRUE(options.valid);
    EXPECT_EQ(options.text, "music=0 effects=4");
}

// Files beside the game edited by hand: a best time below 0 (no time could
// ever beat it), the options' numbers out of range (a life of 400 digits
// reads as math.huge). The title shows no best time, the volumes are taken
// as 4/4 and the hero enters with her full life.
class EditedFiles : public DemoGame {
protected:
    void SetUp() override {
        testsupport::writeFile(game.dir.file("best.txt"), scripttext::encode("-5"));
        DemoGame::SetUp();
    }
    std::string options() const override { return "music=9 effects=7 life=" + std::string(400, '9'); }
};

TEST_F(EditedFiles, AreReadAtTheirLimitsAndNeverEndTheGame) {
    ASSERT_FALSE(waitFor("demo: title entered", 60).empty()) << errors();
    const testsupport::RgbImage title = screenshotShowing(zoomedIn, 30);
    ASSERT_TRUE(title.width > 0 && zoomedIn(title)) << "the title never zoomed in";
    EXPECT_EQ(framed(title, 400, title.height), 0) << "no best time";
    ASSERT_TRUE(choose(MUSIC_Y, 2, "Music volume: 4 / 4")) << text << errors();
    ASSERT_FALSE(waitFor("demo: music volume 0/4", 30).empty()) << text << errors();
    ASSERT_TRUE(choose(PLAY_ALONE_Y, 0, "Play alone")) << text << errors();
    ASSERT_FALSE(waitFor("demo: level entered", 60).empty()) << text << errors();
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(running->alive()) << text << errors();
    key("Escape");
    EXPECT_EQ(running->wait(30000), 0) << errors();
}

// A best time and options that exist but cannot be read (folders of
// those names): the game starts on the title all the same, says so once
// for each, and ends cleanly.
class UnreadableFiles : public DemoGame {
protected:
    void SetUp() override {
        fs::create_directory(game.dir.file("best.txt"));
        fs::create_directory(game.dir.file("options.txt"));
        DemoGame::SetUp();
    }
};

TEST_F(UnreadableFiles, CountAsNoneAndTheGameSaysSoOnce) {
    ASSERT_FALSE(waitFor("demo: title entered", 60).empty()) << errors();
    EXPECT_EQ(countLines(text, "demo: could not read options.txt: "), 1) << text;
    EXPECT_EQ(countLines(text, "demo: could not read best.txt: "), 1) << text;
    key("Escape");
    EXPECT_EQ(running->wait(30000), 0) << errors();
}

// Only a click on a row of the title's menu chooses it: clicks at a row's
// height beside the menu, and below it, choose nothing and leave the menu
// where it is (as backing out does).
TEST_F(DemoGame, OnlyAClickOnARowOfTheTitleChoosesIt) {
    ASSERT_FALSE(waitFor("demo: title entered", 60).empty()) << errors();
    const std::pair<int, int> beside[] = {{600, MUSIC_Y}, {320, EFFECTS_Y}, {MENU_X, 460}};
    for (const auto& [x, y] : beside) {
        // The menu's focus leaves the rows when the pointer does.
        xdotool({"mousemove", std::to_string(x), std::to_string(y)});
        ASSERT_TRUE(focusBecomes(-1)) << x << "," << y << "\n" << text << errors();
        EXPECT_TRUE(pressUntil(x, y, "demo: title menu: back")) << x << "," << y << "\n" << text << errors();
    }
    EXPECT_EQ(countLines(text, "demo: title menu: "), 3) << text;
    EXPECT_EQ(text.find("volume"), std::string::npos) << text;
    key("Escape");
    EXPECT_EQ(running->wait(30000), 0) << errors();
    EXPECT_EQ(game.log().find("demo: level entered"), std::string::npos);
}

// A hero with 1 life (the harness's "life=1") falls to the first blow:
// "Game over" shows in a window over the field, then the title comes back.
class FragileHero : public DemoGame {
protected:
    std::string options() const override { return "music=3 effects=3 life=1 trace=1"; }
};

TEST_F(FragileHero, AFallenHeroSeesGameOverThenTheTitle) {
    ASSERT_FALSE(waitFor("demo: title entered", 60).empty()) << errors();
    ASSERT_TRUE(choose(PLAY_ALONE_Y, 0, "Play alone")) << text << errors();
    ASSERT_FALSE(waitFor("demo: level entered", 60).empty()) << text << errors();
    // Right along the path (walking past the elder ends his talk) into
    // cell 3, whose imps woke as she entered cell 2, then the pointer on
    // her: she stands, and they come for her. Running on, she would meet
    // her end only once the partner had fallen, or never, had the partner
    // beaten every enemy.
    int looks = 0;
    Trace t;
    const auto run = [&] {
        ++looks;
        if (text.find("demo: hero enters cell 3 ") == std::string::npos) {
            if (looks % 20 == 1) xdotool({"mousemove", "620", std::to_string(284 + looks / 20 % 2 * 2)});
        } else if (looks % 5 == 1 && lastTrace(text, t) != std::string::npos) {
            steer(t, {t.hero[0], t.hero[1]});
        }
    };
    ASSERT_FALSE(waitFor("demo: game over", 180, run).empty()) << text << errors();
    // The banner: a framed window in the lower half, below the hero, its
    // heading red, clear of the pause band.
    const auto frame = [](const testsupport::RgbImage& im) {
        return countPixels(im, 100, 300, 540, 480, [](Rgb p) { return near(p, WINDOW_FRAME, 8); });
    };
    const testsupport::RgbImage over =
        screenshotShowing([&](const testsupport::RgbImage& im) { return frame(im) > 100; }, 4);
    ASSERT_GT(over.width, 0);
    EXPECT_GT(frame(over), 100);
    EXPECT_GT(countPixels(over, 100, 300, 540, 480, [](Rgb p) { return p.r > 130 && p.g < 80 && p.b < 60; }), 100);
    EXPECT_EQ(framedUnderTheBand(over), 0);
    // A blow the player is still making when the title comes: the left
    // button held from the banner on, then over the music volume's row
    // once the title shows, let go, and the pointer on to the next row. It
    // chooses nothing.
    xdotool({"mousedown", "1"});
    const bool titled = !waitFor("demo: title entered", 60, {}, 2).empty();
    const int focused = countOf("demo: title focus 2");
    xdotool({"mousemove", std::to_string(MENU_X), std::to_string(MUSIC_Y)});
    const bool onRow = !waitFor("demo: title focus 2", 30, {}, focused + 1).empty();
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(titled && onRow) << text << errors();
    const int next = countOf("demo: title focus 3");
    xdotool({"mousemove", std::to_string(MENU_X), std::to_string(EFFECTS_Y)});
    ASSERT_FALSE(waitFor("demo: title focus 3", 30, {}, next + 1).empty()) << text << errors();
    EXPECT_EQ(countLines(text, "demo: title menu: "), 1) << "only Play alone, before\n" << text;
    EXPECT_EQ(countLines(text, "demo: banner: Game over - "), 1) << text;
    key("Escape");
    EXPECT_EQ(running->wait(30000), 0) << errors();
}

// The hero stays in view next to the near-side wall: with the hero at the
// foot of it, her blue shirt shows where the camera sees her.
class TracedDemo : public DemoGame {
protected:
    std::string options() const override { return "music=3 effects=3 trace=1"; }
};

TEST_F(TracedDemo, TheHeroIsSeenAtTheFootOfTheNearWall) {
    ASSERT_FALSE(waitFor("demo: title entered", 60).empty()) << errors();
    ASSERT_TRUE(choose(PLAY_ALONE_Y, 0, "Play alone")) << text << errors();
    ASSERT_FALSE(waitFor("demo: level entered", 60).empty()) << text << errors();
    const Point foot{9, -9.3};  // the wall's face is at y = -10
    Trace t;
    size_t last = std::string::npos;
    const auto end = Clock::now() + 90s;
    while (Clock::now() < end && running->alive()) {
        const size_t at = lastTrace(game.log(), t);
        if (at != std::string::npos && at != last) {
            last = at;
            if (t.hero[1] < -8.7 && distance(t.hero, foot) < 1.0) break;
            steer(t, foot);
        }
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_LT(t.hero[1], -8.7) << game.log() << errors();
    std::this_thread::sleep_for(1s);  // she stands; the camera has settled
    lastTrace(game.log(), t);
    const testsupport::RgbImage frame = screenshot();
    ASSERT_GT(frame.width, 0);
    // Where she stands on the screen (her feet at the point the pointer
    // aims at): her body reaches up from there.
    int px = 0, py = 0;
    pixelOf(t, t.hero[0], t.hero[1], px, py);
    const int shirt = countPixels(frame, px - 30, py - 70, px + 30, py + 20,
                                  [](Rgb p) { return p.b > p.r + 50 && p.b > p.g + 30; });
    EXPECT_GE(shirt, 40) << "hero at " << t.hero[0] << " " << t.hero[1] << ", pixel " << px << " " << py;
    key("Escape");
    EXPECT_EQ(running->wait(30000), 0) << errors();
}

// Pixels of `a` in the rectangle [x0, x1) x [y0, y1) that `b` does not
// show within 2 pixels (no pixel there within 40 in every channel): a
// figure that breathes shifts by a pixel, one that runs by a score.
int movedPixels(const testsupport::RgbImage& a, const testsupport::RgbImage& b, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(y0, 2); y < std::min(y1, a.height - 2); ++y)
        for (int x = std::max(x0, 2); x < std::min(x1, a.width - 2); ++x) {
            bool shown = false;
            const Rgb p = pixelAt(a, x, y);
            for (int dy = -2; dy <= 2 && !shown; ++dy)
                for (int dx = -2; dx <= 2 && !shown; ++dx) shown = near(p, pixelAt(b, x + dx, y + dy), 40);
            n += shown ? 0 : 1;
        }
    return n;
}

// A hero who stands still stands, and so does the partner beside her: the
// hero walks to the side of the start away from the wandering elder and
// stops, the space menu takes the pointer (and the cursor) away from her,
// and over three screenshots the two figures barely change (they breathe),
// where a run cycle on the spot swings legs and arms by a score of pixels.
TEST_F(TracedDemo, AHeroWhoStandsStillStandsAndSoDoesHerPartner) {
    ASSERT_FALSE(waitFor("demo: title entered", 60).empty()) << errors();
    ASSERT_TRUE(choose(PLAY_ALONE_Y, 0, "Play alone")) << text << errors();
    ASSERT_FALSE(waitFor("demo: level entered", 60).empty()) << text << errors();
    // To her spot, then the pointer on her until she and the partner have
    // kept their places over two traces.
    Trace t, before;
    size_t last = std::string::npos;
    int still = 0;
    bool there = false;
    Point spot{0, 0};
    const auto end = Clock::now() + 90s;
    while (still < 2 && Clock::now() < end && running->alive()) {
        const size_t at = lastTrace(game.log(), t);
        if (at != std::string::npos && at != last) {
            if (last == std::string::npos) spot = {2, t.elder[1] > 0 ? -7.0 : 7.0};
            last = at;
            there = there || distance(t.hero, spot) < 1.0;
            steer(t, there ? Point{t.hero[0], t.hero[1]} : spot);
            const bool kept = there && t.withMira && distance(before.hero, {t.hero[0], t.hero[1]}) < 0.01 &&
                              distance(before.mira, {t.mira[0], t.mira[1]}) < 0.01;
            still = kept ? still + 1 : 0;
            before = t;
        }
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(still, 2) << game.log() << errors();
    hold("space");
    ASSERT_FALSE(waitFor("demo: menu opened", 30).empty()) << text << errors();
    // The cursor leaves her once the game has updated: a pause that comes
    // first keeps the frame with the cursor still on her. Two more traces
    // (one every 8 frames) and it is gone.
    const std::string trace = "demo: trace hero ";
    int traces = 0;
    const std::string log = game.log();
    for (size_t at = log.find("\n" + trace); at != std::string::npos; at = log.find("\n" + trace, at + 1)) ++traces;
    xdotool({"mousemove", "10", "470"});
    ASSERT_FALSE(waitFor(trace, 30, {}, traces + 2).empty()) << errors();
    std::vector<testsupport::RgbImage> shots;
    for (int i = 0; i < 3; ++i) {
        shots.push_back(screenshot());
        ASSERT_GT(shots.back().width, 0);
    }
    EXPECT_EQ(framedUnderTheBand(shots[0]), 0) << "the menu clear of the pause band";
    lastTrace(game.log(), t);
    const Point elder{t.elder[0], t.elder[1]};
    ASSERT_GT(distance(t.hero, elder), 4.0) << "the elder came by";
    ASSERT_GT(distance(t.mira, elder), 4.0) << "the elder came by";
    // The camera looks at the hero: she stands at the middle of the window,
    // her feet some 50 pixels below it; the partner's feet are about where
    // the pointer would aim at her place.
    int mx = 0, my = 0;
    pixelOf(t, t.mira[0], t.mira[1], mx, my);
    for (int i = 1; i < 3; ++i) {
        EXPECT_LT(movedPixels(shots[i - 1], shots[i], 300, 185, 340, 295), 40) << "the hero, shots " << i;
        EXPECT_LT(movedPixels(shots[i - 1], shots[i], mx - 20, my - 100, mx + 20, my + 15), 40)
            << "the partner at " << mx << "," << my << ", shots " << i;
    }
    key("Escape");
    EXPECT_EQ(running->wait(30000), 0) << errors();
}

// The first child of a process, 0 when it has none (yet).
pid_t childOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    pid_t child = 0;
    in >> child;
    return child;
}

// The top-level window of a process (SDL sets its pid on the window).
std::string windowOf(pid_t pid) {
    const auto r = testsupport::runProgram({"/usr/bin/xdotool", "search", "--pid", std::to_string(pid)}, "", 10000);
    const size_t last = r.out.find_last_not_of('\n');
    if (last == std::string::npos) return "";
    const size_t first = r.out.rfind('\n', last);
    return r.out.substr(first == std::string::npos ? 0 : first + 1, last + 1 - (first == std::string::npos ? 0 : first + 1));
}

// Two games online: the relay server in H starts H's game (client 0), J
// joins with a handle name; input goes to the window on top (`windowraise`:
// with no window manager the top window takes the pointer).
class OnlineDemo : public ::testing::Test {
protected:
    // H's game started by the relay server; with `trace` it logs where its
    // hero is. `hostOptions` goes on the end of H's options.
    void startHost(bool trace = false, const std::string& hostOptions = "") {
        ASSERT_FALSE(x.display.empty()) << readFile(x.dir.file("xvfb.txt"));
        if (trace)
            testsupport::writeFile(h.dir.file("options.txt"),
                                   scripttext::encode("music=3 effects=3 trace=1" + hostOptions));
        port = std::to_string(testsupport::freePort());
        server = std::make_unique<Running>(std::vector<std::string>{h.dir.file("zarvik-server"), "alice", port}, h.dir.path(),
                                           h.dir.file("server.txt"), h.dir.file("server-err.txt"));
        ASSERT_FALSE(h.waitFor(*server, "demo: online as client 0", 60).empty())
            << readFile(h.dir.file("server-err.txt")) << h.errors();
        hostGame = childOf(server->pid);
        ASSERT_GT(hostGame, 0);
        hostWindow = windowOf(hostGame);
        ASSERT_FALSE(hostWindow.empty());
    }

    // Both games started and introduced to each other; with `trace`, both
    // log where their heroes (and J its mirrors) are. `joinerOptions` goes
    // on the end of J's options.
    void start(bool trace = false, const std::string& hostOptions = "", const std::string& joinerOptions = "") {
        startHost(trace, hostOptions);
        ASSERT_FALSE(HasFatalFailure());
        if (trace)
            testsupport::writeFile(j.dir.file("options.txt"),
                                   scripttext::encode("music=3 effects=3 trace=1" + joinerOptions));
        joiner = std::make_unique<Running>(std::vector<std::string>{j.dir.file("zarvik"), "bob", port, "127.0.0.1"}, j.dir.path());
        ASSERT_FALSE(j.waitFor(*joiner, "demo: online as client 1", 60).empty()) << j.errors();
        ASSERT_FALSE(j.waitFor(*joiner, "demo: remote player 0 joined", 60).empty()) << j.text << j.errors();
        ASSERT_FALSE(h.waitFor(*server, "demo: remote player 1 is bob", 60).empty()) << h.text << h.errors();
        joinerWindow = windowOf(joiner->pid);
        ASSERT_FALSE(joinerWindow.empty());
    }

    // H's hero runs right (H's window on top) until she is in cell 2,
    // which wakes the imps of cell 3; J mirrors them.
    void wakeEnemies() {
        xdotool({"windowraise", hostWindow});
        xdotool({"mousemove", "620", "285"});
        ASSERT_FALSE(h.waitFor(*server, "demo: hero enters cell 2", 60).empty()) << h.text << h.errors();
        ASSERT_FALSE(j.waitFor(*joiner, "demo: mirrored enemy ", 60).empty()) << j.text << j.errors();
    }

    // J's hero (J's window on top) runs along the path until she is past
    // x, then stands (traced games only).
    void joinerRunsPast(double x) {
        xdotool({"windowraise", joinerWindow});
        Trace t;
        size_t last = std::string::npos;
        const auto on = [&] {
            const size_t at = lastTrace(j.text, t);
            if (at == std::string::npos || at == last) return;
            last = at;
            steer(t, {x + 4.0, 0.0});
        };
        const auto past = [&] { return lastTrace(j.log(), t) != std::string::npos && t.hero[0] > x; };
        for (int i = 0; i < 600 && !past() && joiner->alive(); ++i) {
            j.text = j.log();
            on();
            std::this_thread::sleep_for(100ms);
        }
        xdotool({"mousemove", "320", "240"});  // on her: she stands
        ASSERT_TRUE(past()) << "J's hero at " << t.hero[0] << " " << t.hero[1] << "\n" << j.log();
    }

    // H's hero (H's window on top) runs left until she is back in cell 0,
    // then stands.
    void hostRunsBack() {
        xdotool({"windowraise", hostWindow});
        xdotool({"mousemove", "20", "240"});
        ASSERT_FALSE(h.waitFor(*server, "demo: hero enters cell 0", 60).empty()) << h.text << h.errors();
        xdotool({"mousemove", "320", "240"});
    }

    // The games end with status 0 when told to.
    void stop() {
        if (joiner) {
            ::kill(joiner->pid, SIGTERM);
            EXPECT_EQ(joiner->wait(30000), 0) << j.errors();
        }
        ::kill(hostGame, SIGTERM);
        EXPECT_EQ(server->wait(30000), 0) << readFile(h.dir.file("server-err.txt")) << h.errors();
    }

    XServer x;
    Game h{true}, j;
    std::unique_ptr<Running> server, joiner;
    std::string port;
    pid_t hostGame = 0;
    std::string hostWindow, joinerWindow;
};

TEST_F(OnlineDemo, TheHostsHeroAndEnemiesShowInTheJoinersGame) {
    start();
    ASSERT_FALSE(HasFatalFailure());
    wakeEnemies();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(j.waitFor(*joiner, "demo: remote player 0 enters cell 2", 60).empty()) << j.text << j.errors();
    stop();
}

// The live mirrors (life above 0) of J's last trace lines, by id.
std::map<int, Point> liveMirrors(const std::string& joinerLog) {
    std::map<int, Point> mirrors;
    const std::string start = "demo: trace mirror ";
    for (size_t at = joinerLog.find(start, joinerLog.size() > 4000 ? joinerLog.size() - 4000 : 0);
         at != std::string::npos; at = joinerLog.find(start, at + 1)) {
        int id = 0, life = 0;
        Point p{};
        if (joinerLog.find('\n', at) == std::string::npos ||
            std::sscanf(joinerLog.c_str() + at, "demo: trace mirror %d %lf %lf life %d", &id, &p.x, &p.y, &life) != 4)
            continue;
        if (life > 0)
            mirrors[id] = p;
        else
            mirrors.erase(id);
    }
    return mirrors;
}

// The damages of H's log lines "enemy hit imp <id> damage D life L", in
// order.
std::vector<int> hostHitsOn(const std::string& hostLog, int id) {
    std::vector<int> damages;
    const std::string start = "demo: enemy hit imp " + std::to_string(id) + " damage ";
    for (size_t at = hostLog.find(start); at != std::string::npos; at = hostLog.find(start, at + 1)) {
        int damage = 0, life = 0;
        if ((at == 0 || hostLog[at - 1] == '\n') && hostLog.find('\n', at) != std::string::npos &&
            std::sscanf(hostLog.c_str() + at + start.size(), "%d life %d", &damage, &life) == 2)
            damages.push_back(damage);
    }
    return damages;
}

std::string tail(const std::string& text) { return text.substr(text.size() > 3000 ? text.size() - 3000 : 0); }

// Online there is no partner: only the heroes strike the host's enemies.
// H's hero wakes the imps and stands; J's hero runs at the nearest mirror
// and swings; H's game takes the blow off that enemy.
TEST_F(OnlineDemo, AJoinersBlowOnAMirrorLowersThatEnemysLifeInTheHostsGame) {
    start(true);
    ASSERT_FALSE(HasFatalFailure());
    wakeEnemies();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(h.log().find(" mira "), std::string::npos) << "no partner online";

    // H's hero stops: the pointer aims at her own place, then J's window
    // goes on top (H keeps that last pointer).
    Trace t;
    for (int i = 0; i < 100 && lastTrace(h.log(), t) == std::string::npos; ++i) std::this_thread::sleep_for(100ms);
    ASSERT_NE(lastTrace(h.log(), t), std::string::npos) << h.text << h.errors();
    for (int i = 0; i < 3; ++i) {
        steer(t, {t.hero[0], t.hero[1]});
        std::this_thread::sleep_for(500ms);
        lastTrace(h.log(), t);
    }
    xdotool({"windowraise", joinerWindow});

    // J's hero runs at the nearest live mirror, the left button held within
    // reach, until H logs a hero's blow on an imp J has hit: a drop of more
    // than an imp's own blow would deal (H's hero never swings, and enemies
    // never strike each other). H's lines that count come after J's hit:
    // those after H's log as read before the last look at J's log that did
    // not show it.
    std::map<int, size_t> hitsBefore;  // id -> H's hits on it before J's hit
    int loweredId = 0, damage = 0;
    size_t last = std::string::npos;
    bool held = false;
    std::string hostBefore;  // H's log read before the last look at J's
    const auto end = Clock::now() + 60s;
    while (!loweredId && Clock::now() < end && joiner->alive() && server->alive()) {
        h.text = h.log();
        j.text = j.log();
        const std::string hit = "demo: hit mirrored enemy ";
        for (size_t at = j.text.find(hit); at != std::string::npos; at = j.text.find(hit, at + 1)) {
            const int id = std::atoi(j.text.c_str() + at + hit.size());
            if (!hitsBefore.count(id)) hitsBefore[id] = hostHitsOn(hostBefore, id).size();
        }
        hostBefore = h.text;
        for (const auto& [id, before] : hitsBefore) {
            const std::vector<int> damages = hostHitsOn(h.text, id);
            for (size_t i = before; i < damages.size() && !loweredId; ++i)
                if (damages[i] > 6) {
                    loweredId = id;
                    damage = damages[i];
                }
        }
        const size_t at = lastTrace(j.text, t);
        if (!loweredId && at != std::string::npos && at != last) {
            last = at;
            const std::map<int, Point> mirrors = liveMirrors(j.text);
            const Point* nearest = nullptr;
            for (const auto& [id, p] : mirrors)
                if (!nearest || distance(t.hero, p) < distance(t.hero, *nearest)) nearest = &p;
            const bool near = nearest && distance(t.hero, *nearest) < 2.2;
            if (nearest) steer(t, *nearest);
            if (near != held) {
                xdotool({near ? "mousedown" : "mouseup", "1"});
                held = near;
            }
        }
        std::this_thread::sleep_for(100ms);
    }
    if (held) xdotool({"mouseup", "1"});
    EXPECT_NE(loweredId, 0) << "no blow of J's taken off an imp in H's game\nJ:\n" << tail(j.log()) << "\nH:\n"
                            << tail(h.log());
    EXPECT_GT(damage, 6);
    stop();
}

// Online a fallen hero rises again: H's hero (1 life) runs into the imps
// and falls; H's game shows "You fell" and puts her back at her start with
// all her life, and J still shows her and the mirrors. Those far from her
// start go back to the launcher and come again as she runs back to them,
// which under load takes longer than a few seconds. J started beside her,
// not inside her.
TEST_F(OnlineDemo, AHostWhoFallsRisesAtHerStartAndTheSessionGoesOn) {
    start(true, " life=1");
    ASSERT_FALSE(HasFatalFailure());
    Trace t;
    for (int i = 0; i < 100 && lastTrace(j.log(), t) == std::string::npos; ++i) std::this_thread::sleep_for(100ms);
    ASSERT_NE(lastTrace(j.log(), t), std::string::npos) << j.text << j.errors();
    EXPECT_GT(distance(t.hero, {4, 0}), 1.0) << "J's hero starts beside H's, at " << t.hero[0] << " " << t.hero[1];

    wakeEnemies();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(h.waitFor(*server, "demo: hero fell", 120).empty()) << tail(h.log()) << h.errors();
    ASSERT_FALSE(h.waitFor(*server, "demo: hero back at the start", 30).empty()) << tail(h.log()) << h.errors();
    const size_t seen = j.log().size();
    // H's hero is back in the first cell in J's game, and J still mirrors
    // H's enemies.
    EXPECT_FALSE(j.waitFor(*joiner, "demo: remote player 0 enters cell 0", 30, {}, 2).empty()) << tail(j.log());
    bool mirrors = false;
    for (int i = 0; i < 400 && !mirrors && joiner->alive(); ++i) {
        mirrors = j.log().find("demo: trace mirror ", seen) != std::string::npos;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(mirrors) << tail(j.log());
    // H's hero has all her life again (a trace after she rose says so),
    // and H never left the level.
    bool traced = false;
    for (int i = 0; i < 100 && !traced; ++i) {
        const std::string log = h.log();
        const size_t at = lastTrace(log, t);
        traced = at != std::string::npos && at > log.find("demo: hero back at the start");
        if (!traced) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(traced) << tail(h.log());
    EXPECT_EQ(t.heroLife, 100) << tail(h.log());
    EXPECT_EQ(h.log().find("demo: title entered"), std::string::npos) << tail(h.log());
    EXPECT_EQ(h.log().find("demo: level entered", h.log().find("demo: level entered") + 1), std::string::npos);
    stop();
}

// Every hero is the enemies' target: J's hero (one life) stands in cell 2
// while H's wakes the imps of cell 3 and stands farther back. The imps of
// H's game go for J's hero; their mirrors in J's game swing with them and
// strike her there: she falls, sees "You fell" and rises at her start.
TEST_F(OnlineDemo, AJoinerStandingAmongWokenImpsIsHitFallsAndRises) {
    start(true, "", " life=1");
    ASSERT_FALSE(HasFatalFailure());
    joinerRunsPast(31);
    ASSERT_FALSE(HasFatalFailure());
    wakeEnemies();
    ASSERT_FALSE(HasFatalFailure());
    xdotool({"mousemove", "320", "240"});  // H's hero stands in cell 2

    EXPECT_FALSE(j.waitFor(*joiner, "demo: hero hit damage ", 60).empty()) << tail(j.log()) << "\nH:\n" << tail(h.log());
    EXPECT_FALSE(j.waitFor(*joiner, "demo: banner: You fell - ", 30).empty()) << tail(j.log());
    EXPECT_FALSE(j.waitFor(*joiner, "demo: hero back at the start", 30).empty()) << tail(j.log());
    EXPECT_EQ(countLines(j.log(), "demo: hero attacks"), 0) << "J's hero never swung";
    stop();
}

// H's hero wakes the imps of cell 3, where J's stands, and runs back to
// the start. The launcher follows H's hero alone, and would put back the
// imps three cells from her; those near J's hero stay, in both games.
TEST_F(OnlineDemo, EnemiesNearAJoinerStayWhenTheHostGoesBack) {
    start(true);
    ASSERT_FALSE(HasFatalFailure());
    joinerRunsPast(43);
    ASSERT_FALSE(HasFatalFailure());
    wakeEnemies();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(j.waitFor(*joiner, "demo: hero hit damage ", 60).empty()) << tail(j.log());
    hostRunsBack();
    ASSERT_FALSE(HasFatalFailure());

    EXPECT_FALSE(h.waitFor(*server, "demo: enemy kept imp ", 10).empty()) << tail(h.log());
    std::this_thread::sleep_for(3s);
    const std::string heard = j.log();
    int gone = 0;
    for (size_t at = heard.find("demo: mirrored enemy "); at != std::string::npos;
         at = heard.find("demo: mirrored enemy ", at + 1)) {
        const size_t eol = heard.find('\n', at);
        gone += eol != std::string::npos && heard.compare(eol - 5, 5, " gone") == 0;
    }
    EXPECT_EQ(gone, 0) << "no mirror left J's game\n" << tail(heard);
    EXPECT_FALSE(liveMirrors(heard).empty()) << tail(heard);
    stop();
}

// H ends her game (Esc), and the session with it: J shows "The host has
// left", drops H's hero and the mirrors of her enemies, and comes back to
// the title, which offers "Play alone"; J then plays alone, with the
// partner. The relay server ends cleanly, J says once that its connection
// is gone, and J ends when told to.
TEST_F(OnlineDemo, AJoinerWhoseHostEndsGoesBackToTheTitleToPlayAlone) {
    start(true);
    ASSERT_FALSE(HasFatalFailure());
    wakeEnemies();
    ASSERT_FALSE(HasFatalFailure());

    key("Escape");  // H's window is on top
    EXPECT_EQ(server->wait(30000), 0) << readFile(h.dir.file("server-err.txt")) << h.errors();
    bool hostGone = false;
    for (int i = 0; i < 300 && !hostGone; ++i) {
        hostGone = ::kill(hostGame, 0) != 0;
        if (!hostGone) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(hostGone);
    EXPECT_EQ(h.errors(), "");

    ASSERT_FALSE(j.waitFor(*joiner, "demo: banner: The host has left", 60).empty()) << tail(j.log()) << j.errors();
    ASSERT_FALSE(j.waitFor(*joiner, "demo: title entered", 60).empty()) << tail(j.log()) << j.errors();
    // Nothing of H's is left in J's game once it has heard she left.
    const std::string heard = j.log();
    const size_t left = heard.find("demo: the host has left\n");
    ASSERT_NE(left, std::string::npos) << tail(heard);
    EXPECT_EQ(heard.find("demo: trace mirror ", left), std::string::npos) << tail(heard);

    xdotool({"windowraise", joinerWindow});
    ASSERT_TRUE(j.choose(*joiner, PLAY_ALONE_Y, 0, "Play alone")) << tail(j.log()) << j.errors();
    ASSERT_FALSE(j.waitFor(*joiner, "demo: level entered", 60, {}, 2).empty()) << tail(j.log()) << j.errors();
    Trace t;
    bool alone = false;
    for (int i = 0; i < 100 && !alone && joiner->alive(); ++i) {
        const std::string log = j.log();
        const size_t at = lastTrace(log, t);
        alone = at != std::string::npos && at > log.rfind("demo: level entered") && t.withMira;
        if (!alone) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(alone) << "the partner is at J's side\n" << tail(j.log());

    ::kill(joiner->pid, SIGTERM);
    EXPECT_EQ(joiner->wait(30000), 0) << j.errors();
    const std::string errors = j.errors();
    EXPECT_EQ(errors.rfind("connection to the relay server lost: ", 0), 0u) << errors;
    EXPECT_EQ(countLines(errors, "connection to the relay server lost: "), 1) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

// H ends her game while the elder talks to J's hero: the talk ends with
// the level, so "The host has left" stands alone where windows stand, and
// no line of the elder's comes after it.
TEST_F(OnlineDemo, AHostWhoLeavesDuringATalkEndsItUnderTheBanner) {
    start(true);
    ASSERT_FALSE(HasFatalFailure());
    xdotool({"windowraise", joinerWindow});
    size_t last = std::string::npos;
    const auto toElder = [&] {
        Trace t;
        const size_t at = lastTrace(j.text, t);
        if (at == std::string::npos || at == last) return;
        last = at;
        steer(t, {t.elder[0], t.elder[1]});
    };
    ASSERT_FALSE(j.waitFor(*joiner, "demo: dialogue shown: ", 90, toElder).empty()) << tail(j.log()) << j.errors();
    xdotool({"mousemove", "320", "240"});  // on her: she stands by the elder

    xdotool({"windowraise", hostWindow});
    key("Escape");
    EXPECT_EQ(server->wait(30000), 0) << readFile(h.dir.file("server-err.txt")) << h.errors();
    ASSERT_FALSE(j.waitFor(*joiner, "demo: banner: The host has left", 60).empty()) << tail(j.log()) << j.errors();
    ASSERT_FALSE(j.waitFor(*joiner, "demo: title entered", 60).empty()) << tail(j.log()) << j.errors();
    const std::string heard = j.log();
    const size_t banner = heard.find("demo: banner: The host has left - ");
    const size_t ended = heard.find("demo: talk ended: the level ended\n");
    EXPECT_NE(ended, std::string::npos) << tail(heard);
    EXPECT_GT(ended, banner) << tail(heard);
    EXPECT_EQ(heard.find("demo: talk ended: the hero walked away"), std::string::npos) << tail(heard);
    EXPECT_EQ(heard.find("demo: dialogue shown: ", banner), std::string::npos) << tail(heard);

    ::kill(joiner->pid, SIGTERM);
    EXPECT_EQ(joiner->wait(30000), 0) << j.errors();
}

// The relay server is killed mid-game: each game says that the session
// has ended. J's level ends under that banner and the title comes back to
// play alone; H's game plays on in its level, alone. Each writes once on
// its error stream that the connection is gone.
TEST_F(OnlineDemo, AKilledRelayEndsTheSessionAndEachGamePlaysOnAlone) {
    start(true);
    ASSERT_FALSE(HasFatalFailure());
    wakeEnemies();
    ASSERT_FALSE(HasFatalFailure());
    xdotool({"mousemove", "320", "240"});  // H's hero stands

    ::kill(server->pid, SIGKILL);
    EXPECT_EQ(server->wait(30000), 128 + SIGKILL);
    // H's game outlives the relay server that started it.
    const auto hostSays = [&](const std::string& start, int seconds) {
        for (int i = 0; i < seconds * 10 && ::kill(hostGame, 0) == 0; ++i) {
            if (countLines(h.log(), start) > 0) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    };
    EXPECT_TRUE(hostSays("demo: banner: Session ended - The connection was lost - you play on alone", 30))
        << tail(h.log()) << h.errors();
    ASSERT_FALSE(j.waitFor(*joiner, "demo: banner: Session ended - The connection was lost - back to the title", 30)
                     .empty())
        << tail(j.log()) << j.errors();
    ASSERT_FALSE(j.waitFor(*joiner, "demo: title entered", 30).empty()) << tail(j.log()) << j.errors();
    EXPECT_EQ(j.log().find("demo: trace mirror ", j.log().find("demo: banner: Session ended")), std::string::npos)
        << "the mirrors left J's field\n" << tail(j.log());

    // H stays on the field after her banner has gone, and her hero moves.
    const size_t banner = h.log().find("demo: banner: Session ended");
    xdotool({"windowraise", hostWindow});
    xdotool({"mousemove", "20", "240"});
    EXPECT_TRUE(hostSays("demo: hero enters cell 1", 30)) << tail(h.log());
    xdotool({"mousemove", "320", "240"});
    const std::string played = h.log();
    EXPECT_EQ(played.find("demo: title entered"), std::string::npos) << tail(played);
    EXPECT_NE(played.find("demo: trace hero ", banner + 200), std::string::npos) << tail(played);
    EXPECT_EQ(played.find("demo: remote player 1 enters ", banner), std::string::npos) << tail(played);

    // J plays alone, with the partner.
    xdotool({"windowraise", joinerWindow});
    ASSERT_TRUE(j.choose(*joiner, PLAY_ALONE_Y, 0, "Play alone")) << tail(j.log()) << j.errors();
    EXPECT_FALSE(j.waitFor(*joiner, "demo: level entered", 60, {}, 2).empty()) << tail(j.log()) << j.errors();

    ::kill(joiner->pid, SIGTERM);
    EXPECT_EQ(joiner->wait(30000), 0) << j.errors();
    ::kill(hostGame, SIGTERM);
    bool hostGone = false;
    for (int i = 0; i < 300 && !hostGone; ++i) {
        hostGone = ::kill(hostGame, 0) != 0;
        if (!hostGone) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(hostGone);
    for (const std::string& errors : {h.errors(), j.errors()}) {
        EXPECT_EQ(errors.rfind("connection to the relay server lost: ", 0), 0u) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
}

// A pause keeps a game in the session, longer than the relay server gives
// a game that stops reading (about 3 s with the host's imps awake): J
// pauses for 8 s while H's imps move, then H pauses for 8 s. Neither is
// dropped, and they play on together: J sees H's hero run back and her
// mirrors move again.
TEST_F(OnlineDemo, EachPlayerPausesLongerThanTheRelaysDropTimeAndTheyPlayOn) {
    start(true);
    ASSERT_FALSE(HasFatalFailure());
    wakeEnemies();
    ASSERT_FALSE(HasFatalFailure());
    for (const std::string& window : {joinerWindow, hostWindow}) {
        xdotool({"windowraise", window});
        key("p");
        std::this_thread::sleep_for(8s);
        key("p");
    }
    const size_t resumed = j.log().size();
    const std::string back = "demo: remote player 0 enters cell 0";
    const int before = countLines(j.log(), back);
    hostRunsBack();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(j.waitFor(*joiner, back, 60, {}, before + 1).empty()) << tail(j.log());
    EXPECT_NE(j.log().find("demo: trace mirror ", resumed), std::string::npos) << tail(j.log());
    for (Game* g : {&h, &j}) {
        const std::string log = g->log();
        EXPECT_EQ(log.find("demo: the connection to the relay server is lost"), std::string::npos) << tail(log);
        EXPECT_EQ(log.find("demo: the host has left"), std::string::npos) << tail(log);
        EXPECT_EQ(log.find("demo: remote player 1 left"), std::string::npos) << tail(log);
        EXPECT_EQ(log.find("demo: waiting for the relay server"), std::string::npos) << "greeted at once";
        EXPECT_EQ(g->errors(), "");
    }
    EXPECT_EQ(readFile(h.dir.file("server.txt")).find("bye client"), std::string::npos)
        << readFile(h.dir.file("server.txt"));
    stop();
}

// Online with no one else there is no partner: H's hero runs into cell 2,
// which wakes the imps of cell 3, and stands there without a blow of her
// own. The enemies strike her again and again (she falls and rises),
// and no blow of theirs lands on another enemy.
TEST_F(OnlineDemo, EnemiesHurtThePlayersSideOnly) {
    startHost(true);
    ASSERT_FALSE(HasFatalFailure());
    xdotool({"mousemove", "620", "240"});
    ASSERT_FALSE(h.waitFor(*server, "demo: hero enters cell 2", 60).empty()) << tail(h.log()) << h.errors();
    xdotool({"mousemove", "320", "240"});  // on her: she stands
    EXPECT_FALSE(h.waitFor(*server, "demo: hero hit damage ", 120, {}, 12).empty()) << tail(h.log()) << h.errors();
    const std::string log = h.log();
    EXPECT_EQ(countLines(log, "demo: hero attacks"), 0);
    EXPECT_EQ(countLines(log, "demo: enemy hit "), 0) << log;
    stop();
}

}  // namespace
