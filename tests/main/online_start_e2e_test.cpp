// The real game starting online on an X server of the test's own: a wait
// for a relay server that never answers is left at once, one that answers
// late gives the window its plain title back, and a start that cannot
// reach one says why on the window before the game ends.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "main/start_screen.hpp"
#include "support/loopback.hpp"
#include "support/mail_builder.hpp"
#include "support/private_display.hpp"
#include "support/private_network.hpp"
#include "support/process.hpp"
#include "support/screen_look.hpp"
#include "support/tempdir.hpp"
#include "vx/net/socket.hpp"
#include "vx/system/screen.hpp"

// Last: Xlib's macros clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::within;
using Clock = std::chrono::steady_clock;

const char* const NO_SCENE = "function game_main(...) end\n";

// What the game wrote to stderr.txt so far.
std::string errorsOf(const TempDir& dir) {
    return fileExists(dir.file("stderr.txt")) ? readFile(dir.file("stderr.txt")) : "";
}

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The game (and the relay server, when asked) in the folder, with the
// demo's font unless told otherwise.
std::string install(const TempDir& dir, bool font = true, bool relay = false, const std::string& script = NO_SCENE) {
    const std::string exe = testsupport::installGame(dir.path(), script);
    if (font) {
        std::filesystem::create_directories(dir.file("font"));
        testsupport::writeFile(dir.file("font/DejaVuSans.ttf"),
                               readFile(testsupport::binDir() + "/font/DejaVuSans.ttf"));
    }
    if (relay) testsupport::copyExecutable(testsupport::binDir() + "/zarvik-server", dir.file("zarvik-server"));
    return exe;
}

// The test's look at its X server: windows by their caption, what the
// screen shows of them, and the close box.
class Screen {
public:
    explicit Screen(const std::string& name) : d(XOpenDisplay(name.c_str())), look(name) {
        // Windows of a starting or ending game may go while they are looked
        // at: such a look fails, and the next one goes on.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~Screen() {
        if (d) XCloseDisplay(d);
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    bool open() const { return d != nullptr; }

    // A top-level window whose caption starts with the text; 0 when none.
    Window find(const std::string& caption) {
        for (const auto& [w, name] : named())
            if (name.rfind(caption, 0) == 0) return w;
        return 0;
    }

    // The captions of the top-level windows that have one, a line each.
    std::string captions() {
        std::string all;
        for (const auto& entry : named()) all += entry.second + "\n";
        return all;
    }

    // Nearly white pixels of the window as the screen shows it: the
    // start-up's words are white on black.
    int whitePixels(Window w) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return 0;
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
        const testsupport::RgbImage im = look.take(x, y, a.width, a.height);
        int white = 0;
        for (int row = 0; row < im.height; ++row)
            for (int col = 0; col < im.width; ++col) white += testsupport::whiteAt(im, col, row);
        return white;
    }

    // What a window manager's close box sends.
    void close(Window w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, w, False, NoEventMask, &e);
        XFlush(d);
    }

private:
    std::vector<std::pair<Window, std::string>> named() {
        std::vector<std::pair<Window, std::string>> found;
        Window root = DefaultRootWindow(d), parent, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, root, &root, &parent, &children, &n)) return found;
        for (unsigned i = 0; i < n; ++i) {
            char* name = nullptr;
            if (XFetchName(d, children[i], &name) && name) {
                found.emplace_back(children[i], name);
                XFree(name);
            }
        }
        if (children) XFree(children);
        return found;
    }

    Display* d;
    testsupport::ScreenLook look;
};

// The pointer into the window, then the xdotool command there (a click, a
// key: without a window manager the window under the pointer has the keys).
void inWindow(Window w, std::vector<std::string> command) {
    std::vector<std::string> args{"mousemove", "--window", std::to_string(w), "20", "20"};
    args.insert(args.end(), command.begin(), command.end());
    testsupport::xdotool(args);
}

// A port whose packets are dropped, in a network of the test's own, and
// an X server of the test's own.
class SilentAddress : public ::testing::Test {
protected:
    void SetUp() override {
        ENTER_PRIVATE_NETWORK();
        display = std::make_unique<testsupport::PrivateDisplay>(800, 600);
        screen = std::make_unique<Screen>(display->name);
        ASSERT_TRUE(screen->open());
        port = std::to_string(testsupport::freePort());
        ASSERT_EQ(testsupport::dropPackets(std::stoi(port), testsupport::Direction::TO_PORT), "");
    }

    std::unique_ptr<testsupport::PrivateDisplay> display;
    std::unique_ptr<Screen> screen;
    std::string port;
};

// A game started online towards a port whose packets are dropped (in a
// network of the test's own) waits for its connection with the window
// saying so; each way of ending a game then ends it at once, as at any
// moment: status 0, the settings saved, no error.
TEST_F(SilentAddress, AWaitIsLeftAtOnce) {

    struct Way {
        const char* name;
        std::function<void(pid_t, Window)> end;
    } ways[] = {
        {"SIGTERM", [](pid_t pid, Window) { ::kill(pid, SIGTERM); }},
        {"SIGINT", [](pid_t pid, Window) { ::kill(pid, SIGINT); }},
        {"the close box", [&](pid_t, Window w) { screen->close(w); }},
        {"Esc", [](pid_t, Window w) { inWindow(w, {"key", "Escape"}); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        TempDir dir;
        testsupport::Running game({install(dir), "alice", port, "127.0.0.1"}, dir.path());
        Window w = 0;
        ASSERT_TRUE(within(60000, [&] { return (w = screen->find("zarvik: connecting to 127.0.0.1 port " + port)); }))
            << errorsOf(dir);
        EXPECT_TRUE(within(10000, [&] { return screen->whitePixels(w) > 0; })) << "nothing said on the window";

        way.end(game.pid, w);
        // A wait that went on would end at the connect's bound instead,
        // with status 255 and "Connection timed out".
        EXPECT_EQ(game.wait(60000), 0) << errorsOf(dir);
        EXPECT_TRUE(fileExists(dir.file(".zarvik/conf.dat")));
        EXPECT_EQ(errorsOf(dir), "");
    }
}

// Left alone, the same wait fails at the connect's bound and says why on
// the window, until a click.
TEST_F(SilentAddress, LeftAloneItFailsAtTheBoundAndSaysWhy) {
    const std::string said = "couldn't connect to 127.0.0.1 port " + port + ": Connection timed out";

    TempDir dir;
    const Clock::time_point started = Clock::now();
    testsupport::Running game({install(dir), "alice", port, "127.0.0.1"}, dir.path());
    ASSERT_TRUE(within(120000, [&] { return errorsOf(dir).find(said + "\n") != std::string::npos || !game.alive(); }))
        << errorsOf(dir);
    ASSERT_EQ(errorsOf(dir), said + "\n");
    EXPECT_GE(secondsSince(started), SILENCE_LIMIT_MS / 1000 - 1);
    Window w = 0;
    ASSERT_TRUE(within(10000, [&] { return (w = screen->find("zarvik: " + said)); })) << screen->captions();
    EXPECT_TRUE(within(10000, [&] { return screen->whitePixels(w) > 0; })) << "nothing said on the window";

    const Clock::time_point clicked = Clock::now();
    inWindow(w, {"click", "1"});
    // The window goes before the words' own time is out.
    EXPECT_TRUE(within(60000, [&] { return !screen->find("zarvik: " + said); }));
    EXPECT_LT(secondsSince(clicked), START_FAILURE_SHOWN_MS / 1000.0 - 3);
    EXPECT_EQ(game.wait(60000), 255);
    EXPECT_EQ(errorsOf(dir), said + "\n");
    EXPECT_FALSE(fileExists(dir.file(".zarvik/conf.dat")));
}

// A connect that takes longer than the moment after which the window says
// where it connects (its first packet lost, the next one answered): once
// it is made, the window takes the plain title back for the whole game.
TEST_F(SilentAddress, AConnectMadeLateGivesTheWindowItsPlainTitleBack) {
    uint16_t late = 0;
    const testsupport::Fd listener = testsupport::listenLoopback(&late);
    ASSERT_TRUE(listener.valid());
    ASSERT_EQ(testsupport::dropPackets(late, testsupport::Direction::TO_PORT), "");

    TempDir dir;
    testsupport::Running game({install(dir, true, false, testsupport::runningScene()), "alice", std::to_string(late), "127.0.0.1"},
                              dir.path());
    ASSERT_TRUE(within(60000, [&] { return screen->find("zarvik: connecting to 127.0.0.1 port " + std::to_string(late)); }))
        << screen->captions() << errorsOf(dir);
    // The system sends the connect's first packet again within seconds.
    ASSERT_EQ(testsupport::dropPackets(late, testsupport::Direction::TO_PORT, true), "");
    const testsupport::Fd relay = testsupport::acceptOne(listener.get(), 60000);
    ASSERT_TRUE(relay.valid());
    ASSERT_TRUE(testsupport::writeAll(relay.get(), testsupport::mail::bare(testsupport::mail::CONNECT, 0)));

    ASSERT_TRUE(within(60000, [&] { return fileExists(dir.file("running")) || !game.alive(); })) << errorsOf(dir);
    EXPECT_TRUE(within(10000, [&] { return screen->captions() == std::string(VxScreen::TITLE) + "\n"; }))
        << screen->captions();
    ::kill(game.pid, SIGTERM);
    EXPECT_EQ(game.wait(60000), 0);
    EXPECT_EQ(errorsOf(dir), "");
}

// Every start that cannot reach the relay server says why on the window
// (without a font, in the caption alone), until a click or its time is
// out; then the game ends with status 255 and the words in stderr.txt.
// Hosting on a port that is taken is said by the game the relay server
// starts for the host.
TEST(OnlineStart, EachStartThatCannotReachTheRelayServerSaysWhyOnTheWindow) {
    testsupport::PrivateDisplay display(800, 600);
    Screen screen(display.name);
    ASSERT_TRUE(screen.open());
    // The game the relay server starts and leaves becomes the test's child.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    uint16_t closedPort = 0, takenPort = 0;
    testsupport::Fd closed = testsupport::closedLoopbackPort(&closedPort);
    testsupport::Fd taken = testsupport::listenLoopback(&takenPort);
    const std::string unknown = std::string(70, 'a') + ".invalid";  // refused by the resolver itself
    const std::string closedText = std::to_string(closedPort), takenText = std::to_string(takenPort);

    struct Case {
        const char* name;
        std::string host, port;
        std::string said;  // the words, or their start (the resolver's own reason follows)
        bool font, click, hosts;
    } cases[] = {
        {"nothing on the port", "127.0.0.1", closedText,
         "couldn't connect to 127.0.0.1 port " + closedText + ": Connection refused\n", true, true, false},
        {"an unknown name, left alone", unknown, closedText, "couldn't connect to " + unknown + " port " + closedText + ": ",
         true, false, false},
        {"no font", "127.0.0.1", closedText,
         "couldn't connect to 127.0.0.1 port " + closedText + ": Connection refused\n", false, true, false},
        {"hosting on a port that is taken", "", takenText,
         "the relay server couldn't start: couldn't bind() to port " + takenText + ": Address already in use\n", true,
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string exe = install(dir, c.font, c.hosts);
        std::unique_ptr<testsupport::Running> game;
        if (c.hosts) {
            const testsupport::ProcessResult relay =
                testsupport::runProgram({dir.file("zarvik-server"), "alice", c.port}, dir.path());
            EXPECT_EQ(relay.status, 255);
            EXPECT_EQ(relay.err, "couldn't bind() to port " + c.port + ": Address already in use\n");
        } else {
            game = std::make_unique<testsupport::Running>(std::vector<std::string>{exe, "alice", c.port, c.host},
                                                          dir.path());
        }
        // The whole line, the resolver's reason and its end included.
        ASSERT_TRUE(within(60000, [&] {
            const std::string e = errorsOf(dir);
            return e.rfind(c.said, 0) == 0 && e.back() == '\n';
        })) << errorsOf(dir);
        const std::string said = errorsOf(dir);
        Window w = 0;
        ASSERT_TRUE(within(10000, [&] { return (w = screen.find("zarvik: " + said.substr(0, said.size() - 1))); }));
        if (c.font)
            EXPECT_TRUE(within(10000, [&] { return screen.whitePixels(w) > 0; })) << "nothing said on the window";
        else
            EXPECT_EQ(screen.whitePixels(w), 0);
        if (c.click) inWindow(w, {"click", "1"});

        int status = -1;
        if (game) {
            status = game->wait(60000);
        } else {
            // The host's game, left by the relay server.
            within(60000, [&] {
                int s = 0;
                if (::waitpid(-1, &s, WNOHANG) <= 0) return false;
                status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
                return true;
            });
        }
        EXPECT_EQ(status, 255);
        EXPECT_EQ(errorsOf(dir), said);
        EXPECT_FALSE(fileExists(dir.file(".zarvik/conf.dat")));
    }
}

}  // namespace
