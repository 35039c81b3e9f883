// The real game paused on an X server of the test's own, which keeps no
// pixels of covered windows: driven with xdotool, covered by a window of
// the test's and uncovered again.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/private_display.hpp"
#include "support/process.hpp"
#include "support/screen_look.hpp"
#include "support/tempdir.hpp"

// Last: Xlib's macros clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::within;
using testsupport::xdotool;

constexpr int W = 640, H = 480;

// A plain root whose one function is called with the time step on each
// update and without arguments on each draw. Every draw prints the number
// of updates so far; after 20 updates the file "running" says that frames
// are being drawn.
const char* const SCRIPT =
    "local action, ai, commands, commands2, enemy, machine, particle, terrain, widget = ...\n"
    "local updates = 0\n"
    "function game_main()\n"
    "  action.setNextScene(function()\n"
    "    return widget.createLuaAnimator(function(td)\n"
    "      if td == nil then print('draw ' .. updates) return end\n"
    "      updates = updates + 1\n"
    "      if updates == 20 then io.open('running', 'w'):close() end\n"
    "    end)\n"
    "  end)\n"
    "end\n";

// The game's top-level window: the one mapped window of W x H.
Window findGame(Display* d) {
    Window root = DefaultRootWindow(d), parent, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &n)) return 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.width == W &&
            a.height == H)
            found = children[i];
    }
    if (children) XFree(children);
    return found;
}

// What the screen shows at (x, y) of the game window, from its top left:
// one pixel, or none when it cannot be read.
testsupport::RgbImage shown(Display* d, testsupport::ScreenLook& screen, Window game, int x, int y) {
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(d, game, DefaultRootWindow(d), x, y, &rx, &ry, &child);
    return screen.take(rx, ry, 1, 1);
}

bool white(const testsupport::RgbImage& pixel) { return testsupport::whiteAt(pixel, 0, 0); }

bool magenta(const testsupport::RgbImage& pixel) {
    return pixel.rgb.size() == 3 && pixel.rgb[0] > 200 && pixel.rgb[1] < 50 && pixel.rgb[2] > 200;
}

// Draws that were no frame of their own: every frame draws once after its
// update, so a second draw after the same number of updates came from the
// pause.
int drawsWithoutAFrame(const std::string& out) {
    std::map<std::string, int> draws;
    std::istringstream lines(out);
    std::string line;
    int extra = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("draw ", 0) == 0 && draws[line]++ > 0) ++extra;
    }
    return extra;
}

TEST(PausedGame, ComesBackWhenUncoveredAndDrawsTheSceneOnce) {
    testsupport::PrivateDisplay display(W + 160, H + 120);
    TempDir dir;
    const std::string exe = testsupport::installGame(dir.path(), SCRIPT);
    testsupport::Running game({exe}, dir.path());
    Display* d = XOpenDisplay(display.name.c_str());
    ASSERT_NE(d, nullptr);
    // Windows of the starting game may go while they are looked at: such a
    // look fails, and the search goes on.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    struct Closer {
        Display* d;
        ~Closer() { XCloseDisplay(d); }
    } closer{d};

    Window gameWindow = 0;
    ASSERT_TRUE(within(30000, [&] { return (gameWindow = findGame(d)) != 0; })) << "no game window";
    ASSERT_TRUE(within(30000, [&] { return fileExists(dir.file("running")); })) << "no frames";

    // White only while the pause shows.
    const auto [px, py] = testsupport::pausePixel(W, H);
    ASSERT_GE(px, 0);
    testsupport::ScreenLook screen(display.name);

    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(d, gameWindow, DefaultRootWindow(d), W / 2, H / 2, &rx, &ry, &child);
    xdotool({"mousemove", std::to_string(rx), std::to_string(ry)});
    xdotool({"key", "p"});
    ASSERT_TRUE(within(10000, [&] { return white(shown(d, screen, gameWindow, px, py)); })) << "no pause shown";
    xdotool({"key", "s"});
    EXPECT_TRUE(within(10000, [&] { return fileExists(dir.file("000.png")); }));

    // A window of the test's covers the game and goes again. The game is
    // held still meanwhile, so the window shows what the server kept of it
    // (nothing) until the game redraws it on the expose.
    XSetWindowAttributes a;
    a.override_redirect = True;
    a.background_pixel = 0xFF00FF;
    XTranslateCoordinates(d, gameWindow, DefaultRootWindow(d), 0, 0, &rx, &ry, &child);
    const Window cover = XCreateWindow(d, DefaultRootWindow(d), rx, ry, W, H, 0, CopyFromParent, InputOutput,
                                       CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    kill(game.pid, SIGSTOP);
    XMapRaised(d, cover);
    XSync(d, False);
    EXPECT_TRUE(within(5000, [&] { return magenta(shown(d, screen, gameWindow, px, py)); }))
        << "the cover does not show";
    XUnmapWindow(d, cover);
    XDestroyWindow(d, cover);
    XSync(d, False);
    usleep(200000);
    EXPECT_FALSE(white(shown(d, screen, gameWindow, px, py))) << "the server kept the covered pixels";
    kill(game.pid, SIGCONT);
    EXPECT_TRUE(within(5000, [&] { return white(shown(d, screen, gameWindow, px, py)); }))
        << "the paused picture did not come back";

    xdotool({"key", "s"});
    EXPECT_TRUE(within(10000, [&] { return fileExists(dir.file("001.png")); }));
    xdotool({"key", "p"});
    xdotool({"key", "Escape"});
    ASSERT_EQ(game.wait(30000), 0) << readFile(dir.file("stderr.txt"));

    const std::string out = readFile(dir.file("stdout.txt"));
    EXPECT_NE(out.find("draw 20\n"), std::string::npos) << out.substr(0, 200);
    EXPECT_EQ(drawsWithoutAFrame(out), 1) << "the pause draws the scene once";
    EXPECT_EQ(readFile(dir.file("stderr.txt")), "");
}

}  // namespace
