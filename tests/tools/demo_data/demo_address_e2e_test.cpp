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
#include "support/screen_look.hpp"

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

// Whether the screen shows the pause (the game's window covers it).
bool pauseShown(testsupport::ScreenLook& screen) {
    const auto [x, y] = testsupport::pausePixel(screen.width, screen.height);
    return x >= 0 && testsupport::whiteAt(screen.take(x, y, 1, 1), 0, 0);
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
    testsupport::ScreenLook screen(x.display);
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
