// The demo pointed at an address where no relay server answers: a program
// of the test's own that answers what the game sends as a web server does
// (a 400, then it hangs up), or one that takes the connection and never
// says a word. The game says so on screen within a bound, and the title
// comes back to play alone. And one that greets the game late, once the
// level says that it waits: the level plays on.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "demo_game.hpp"
#include "script_text/codec.hpp"
#include "support/mail_builder.hpp"

// Last: Xlib's macros clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace demotest;

class WrongAddress : public ::testing::Test {
protected:
    // The game started online at 127.0.0.1 and the port.
    void play(uint16_t port) {
        ASSERT_FALSE(x.display.empty()) << readFile(x.dir.file("xvfb.txt"));
        started = Clock::now();
        running = std::make_unique<Running>(
            std::vector<std::string>{game.dir.file("zarvik"), "bob", std::to_string(port), "127.0.0.1"}, game.dir.path());
    }

    // The level ends under the banner that says so, the title comes, and
    // its menu offers to play alone; the error stream has the one line.
    void saysSoThenPlaysAlone(const std::string& line) {
        ASSERT_FALSE(game.waitFor(*running, BANNER, 60).empty()) << game.log() << game.errors();
        answeredAfter = Clock::now() - started;
        ASSERT_FALSE(game.waitFor(*running, "demo: title entered", 30).empty()) << game.log();
        EXPECT_TRUE(game.choose(*running, PLAY_ALONE_Y, 0, "Play alone")) << game.log();
        EXPECT_EQ(game.errors(), "connection to the relay server lost: " + line + "\n");
        ::kill(running->pid, SIGTERM);
        EXPECT_EQ(running->wait(30000), 0);
    }

    static constexpr const char* BANNER =
        "demo: banner: Session ended - No relay server answered, or it is full - back to the title";
    XServer x;
    Game game;
    std::unique_ptr<Running> running;
    Clock::time_point started;
    Clock::duration answeredAfter{};
};

TEST_F(WrongAddress, AWebServersAnswerEndsTheSessionAtOnce) {
    uint16_t port = 0;
    testsupport::Fd listener = testsupport::listenLoopback(&port);
    std::thread web([&] {
        testsupport::Fd c = testsupport::acceptOne(listener.get(), 60000);
        std::string request;
        if (!c.valid() || !testsupport::readExactly(c.get(), 12, request, 60000)) return;
        testsupport::writeAll(c.get(), "HTTP/1.1 400 Bad Request\r\nContent-Type: text/html\r\nContent-Length: 0\r\n"
                                       "Connection: close\r\n\r\n");
    });
    play(port);
    saysSoThenPlaysAlone("a mail with a size below 12 or above 65536 bytes");
    web.join();
    EXPECT_LT(answeredAfter, 60s);
}

// The system takes the connection into the listener's queue; nothing
// ever accepts it.
TEST_F(WrongAddress, ASilentListenerIsGivenUpAfterTenSeconds) {
    uint16_t port = 0;
    testsupport::Fd listener = testsupport::listenLoopback(&port);
    play(port);
    // Meanwhile the level says that it waits.
    EXPECT_FALSE(game.waitFor(*running, "demo: waiting for the relay server", 60).empty()) << game.log();
    saysSoThenPlaysAlone("no greeting from the relay server within 10 s");
    EXPECT_GE(answeredAfter, 10s);
}

// A relay server that greets the game only once the level has shown that
// it waits, while the game is paused on that window: the window goes once
// play resumes, and play goes on online, with no banner.
using LateRelay = WrongAddress;

// The X server's screen as it shows now (the game's window covers it):
// a part of it, rows from the top; empty when it cannot be read.
class ScreenLook {
public:
    explicit ScreenLook(const std::string& display) : d(XOpenDisplay(display.c_str())) {
        XWindowAttributes a;
        if (d && XGetWindowAttributes(d, DefaultRootWindow(d), &a)) {
            width = a.width;
            height = a.height;
        }
    }
    ~ScreenLook() {
        if (d) XCloseDisplay(d);
    }
    ScreenLook(const ScreenLook&) = delete;
    ScreenLook& operator=(const ScreenLook&) = delete;

    testsupport::RgbImage take(int x, int y, int w, int h) {
        testsupport::RgbImage image;
        XImage* im = d && w > 0 && h > 0
                         ? XGetImage(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap)
                         : nullptr;
        if (!im) return image;
        image.width = w;
        image.height = h;
        image.rgb.reserve(size_t(w) * size_t(h) * 3);
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col) {
                const unsigned long p = XGetPixel(im, col, row);
                for (unsigned long mask : {im->red_mask, im->green_mask, im->blue_mask}) {
                    int shift = 0;
                    for (; mask && !(mask & 1); mask >>= 1) ++shift;
                    image.rgb.push_back(uint8_t(mask ? ((p >> shift) & mask) * 255 / mask : 0));
                }
            }
        XDestroyImage(im);
        return image;
    }
    testsupport::RgbImage take() { return take(0, 0, width, height); }

    int width = 0, height = 0;

private:
    Display* d;
};

// Whether the screen shows the pause: a lit cell of the 'P' of "Paused"
// is white only while it does (the band darkens everything else).
bool pauseShown(ScreenLook& screen) {
    const VxPauseLayout o = VxPauseOverlay_layout(screen.width, screen.height);
    if (o.scale == 0) return false;
    const int up = o.textY + 6 * o.scale + o.scale / 2;
    const testsupport::RgbImage cell = screen.take(o.textX + o.scale / 2, screen.height - 1 - up, 1, 1);
    return cell.width == 1 && cell.rgb[0] > 200 && cell.rgb[1] > 200 && cell.rgb[2] > 200;
}

// Reads and drops what comes on the descriptor until the peer hangs up or
// the object goes.
class Drain {
public:
    explicit Drain(int fd)
        : thread([this, fd] {
              char bytes[4096];
              while (!stop)
                  if (testsupport::readable(fd, 100) && ::read(fd, bytes, sizeof bytes) <= 0) return;
          }) {}
    ~Drain() {
        stop = true;
        thread.join();
    }

private:
    std::atomic<bool> stop{false};
    std::thread thread;
};

TEST_F(LateRelay, AGreetingAfterTheWaitingWindowTakesItDownAndPlayGoesOn) {
    testsupport::writeFile(game.dir.file("options.txt"), scripttext::encode("trace=1"));
    uint16_t port = 0;
    testsupport::Fd listener = testsupport::listenLoopback(&port);
    ScreenLook screen(x.display);
    // The window stands in the lower half, below the hero (and the band).
    const auto windowed = [](const testsupport::RgbImage& im) { return framed(im, im.height / 2, im.height); };

    // The greeting's limit counts from the connection, and a busy machine
    // takes seconds of it to show the level: the game is paused at once
    // and greeted as soon as the screen shows the pause, and a game that
    // gave up before its greeting came is started again, a few times.
    testsupport::Fd relay;
    std::unique_ptr<Drain> sent;
    std::string online, greetedAfter;
    for (int tries = 0; tries < 3 && online.empty(); ++tries) {
        if (running) {
            ::kill(running->pid, SIGTERM);
            EXPECT_EQ(running->wait(30000), 0);
            // The next game's log starts empty, not with this one's.
            std::filesystem::remove(game.dir.file("stdout.txt"));
            std::filesystem::remove(game.dir.file("stderr.txt"));
        }
        sent.reset();
        play(port);
        relay = testsupport::acceptOne(listener.get(), 60000);
        ASSERT_TRUE(relay.valid());
        const Clock::time_point connected = Clock::now();
        sent = std::make_unique<Drain>(relay.get());
        ASSERT_FALSE(game.waitFor(*running, "demo: waiting for the relay server", 60).empty()) << game.log();

        xdotool({"key", "p"});
        ASSERT_TRUE(testsupport::within(30000, [&] { return pauseShown(screen); })) << "no pause shown";
        ASSERT_TRUE(testsupport::writeAll(relay.get(), testsupport::mail::bare(testsupport::mail::CONNECT, 0)));
        char after[32];
        std::snprintf(after, sizeof after, " %.1f s", std::chrono::duration<double>(Clock::now() - connected).count());
        greetedAfter += after;
        EXPECT_GT(windowed(screen.take()), 50) << "the waiting window";
        key("p");

        for (int i = 0; i < 60 && online.empty() && game.log().find("demo: no relay server answered") == std::string::npos;
             ++i)
            online = game.waitFor(*running, "demo: online as client 0", 1);
        if (online.empty()) {
            ASSERT_NE(game.errors().find("no greeting from the relay server within"), std::string::npos)
                << game.log() << game.errors();
        }
    }
    ASSERT_FALSE(online.empty()) << "every game gave up before its greeting, sent after the connection in"
                                 << greetedAfter << "\n"
                                 << game.log() << game.errors();

    testsupport::RgbImage shown = game.screenshot();
    for (int i = 0; i < 10 && shown.width > 0 && windowed(shown) > 0; ++i) {
        std::this_thread::sleep_for(500ms);
        shown = game.screenshot();
    }
    ASSERT_GT(shown.width, 0);
    EXPECT_EQ(windowed(shown), 0) << "the waiting window is still there";
    // The level goes on: its trace keeps coming, and nothing ended it.
    const int traced = countLines(game.log(), "demo: trace hero ");
    EXPECT_FALSE(game.waitFor(*running, "demo: trace hero ", 30, {}, traced + 10).empty()) << game.log();
    EXPECT_EQ(game.log().find("demo: banner"), std::string::npos) << game.log();
    EXPECT_EQ(game.errors(), "");
    ::kill(running->pid, SIGTERM);
    EXPECT_EQ(running->wait(30000), 0);
}

}  // namespace
