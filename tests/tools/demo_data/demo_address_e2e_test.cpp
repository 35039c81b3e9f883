// The demo pointed at an address where no relay server answers: a program
// of the test's own that answers what the game sends as a web server does
// (a 400, then it hangs up), or one that takes the connection and never
// says a word. The game says so on screen within a bound, and the title
// comes back to play alone.
#include <gtest/gtest.h>

#include <signal.h>

#include <thread>

#include "demo_game.hpp"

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

    static constexpr const char* BANNER = "demo: banner: Session ended - No relay server answered - back to the title";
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

}  // namespace
