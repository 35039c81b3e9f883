// The demo's title built by its own scripts on the Lua test host, with a
// mouse and a joystick the test drives: a step of "Music volume" is heard
// at once, in the title's music that was already playing (the mixer gives
// a new volume only to music started after it), a click in the frame the
// pointer reaches a row chooses that row, the menu comes back on the
// device the key configuration chose, and online, a title whose session
// ends (its host leaves, or its connection) comes again for playing alone.
#include <gtest/gtest.h>

#include <SDL/SDL.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "lua/ai/link.hpp"
#include "lua/host/host.hpp"
#include "lua/widget/inputs.hpp"
#include "support/fake_input.hpp"
#include "support/gl_test.hpp"
#include "support/loopback.hpp"
#include "support/mail_builder.hpp"
#include "vx/audio/mixer.hpp"
#include "vx/file/path.hpp"
#include "vx/net/socket.hpp"
#include "zarv/input.hpp"
#include "zarv/mail/mail.hpp"
#include "zarv/scene_change.hpp"

namespace {

// The title as the start-up script builds it, its log kept in `lines`, the
// music at 1/4; online (with the globals `client` and `buffer`) as player
// "bob". The options are not written: the data folder is every test's.
const char* const BUILD = R"(
lines = {}
print = function(line) lines[#lines + 1] = line end
Z = assert(loadfile("scene.lua"))(action, ai, commands, commands2, enemy, machine, particle, terrain, widget)
Z.save = function() end
Z.options.music = 1
action.setBGMVolume(1, 4)
if client then Z.online = {name = "bob", client = client, mails = buffer} end
title = Z.title.scene()
function logged(line)
    for _, l in ipairs(lines) do if l == line then return true end end
    return false
end
)";

// The root-mean-square of the next `seconds` of music the mixer makes.
double musicLevel(VxMixer::Impl& mixer, double seconds) {
    const int frame = mixer.spec.channels * 2;  // 16-bit samples
    std::vector<Uint8> stream(size_t(int(mixer.spec.freq * seconds) * frame), 0);
    mixer.mixMusic(stream.data(), int(stream.size()));
    double sum = 0;
    for (size_t i = 0; i + 1 < stream.size(); i += 2) {
        const double s = int16_t(stream[i] | (stream[i + 1] << 8));
        sum += s * s;
    }
    return std::sqrt(sum / double(stream.size() / 2));
}

// The title entered and zoomed in, player 1 on joystick 0 (the device
// every player starts with; without that joystick, the mouse).
class Title : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::sharedLoop();  // the figures' textures need a GL context
        VxPath_setExeDirForTesting(ZARVIK_DEMO_DIR);
        VxPath_realPath("$LIB/");
        if (withJoystick) joystick = driver->addJoystick(4);
        InputDriver_set(driver);
        inputs = std::make_unique<InputList>();
        libwidget::devices[0] = 0;
        VxMixer::settings = VxMixer::Settings();
        mixer = std::make_unique<VxMixer>();
        SDL_PauseAudio(1);  // only the test takes music from the mixer
        host = std::make_unique<luahost::Host>();
        if (client) {
            host->lua.push(client);
            lua_setglobal(host->L(), "client");
            host->lua.push(std::make_shared<MailBuffer>());
            lua_setglobal(host->L(), "buffer");
        }
        host->ok(BUILD);
        enter(host->node("title"));
    }
    // The scene `next` in place of the title.
    void enter(std::shared_ptr<NodeAnimator> next) {
        if (title) title->removeChildren();
        title = std::move(next);
        title->executeEnterR(Animator::Event(Animator::Event::ENTER));
        for (int i = 0; i < 20; ++i) frame();
    }
    void TearDown() override {
        if (title) title->removeChildren();
        title.reset();
        host.reset();
        mixer.reset();
        inputs.reset();
        InputDriver_set(nullptr);
    }

    void frame() { title->executeR(luahost::updateEvent(1.0)); }
    bool logged(const std::string& line) {
        host->ok("seen = logged('" + line + "')");
        return host->boolean("seen");
    }
    // The mouse pointer down the menu's column (left of the middle) until
    // the log says `line`.
    bool pointUntil(const std::string& line) {
        for (int y = 0; y < driver->H && !logged(line); y += 4) {
            driver->mx = driver->W / 4;
            driver->my = y;
            frame();
        }
        return logged(line);
    }
    // The left mouse button down for a frame, then up.
    void click() {
        driver->mask = 1;
        frame();
        driver->mask = 0;
        frame();
    }

    bool withJoystick = false;
    std::shared_ptr<TCPClient> client;  // online: the connection to the relay
    std::shared_ptr<testsupport::FakeDriver> driver = std::make_shared<testsupport::FakeDriver>();
    std::shared_ptr<testsupport::FakeJoystick> joystick;
    std::unique_ptr<InputList> inputs;
    std::unique_ptr<VxMixer> mixer;
    std::unique_ptr<luahost::Host> host;
    std::shared_ptr<NodeAnimator> title;
};

TEST_F(Title, AMusicVolumeStepIsHeardAtOnce) {
    const double quarter = musicLevel(*mixer->getImpl(), 0.5);
    ASSERT_GT(quarter, 100.0) << "the title's music plays";
    ASSERT_TRUE(pointUntil("demo: title focus 2"));
    click();
    ASSERT_TRUE(logged("demo: music volume 2/4"));
    // The music plays on (the title's track is even in loudness), its
    // level the square of the setting's: from 1/4 to 2/4 four times as
    // loud once what was decoded before the click (a tenth of a second)
    // has played.
    musicLevel(*mixer->getImpl(), 0.2);
    const double half = musicLevel(*mixer->getImpl(), 0.5);
    EXPECT_NEAR(half / quarter, 4.0, 0.2) << quarter << " then " << half;
}

// The menu put the pointer at the window's centre when it took it: a click
// there, as one carried on from the level's end, chooses no row (the
// centre was once on "Key configuration").
TEST_F(Title, AClickWhereTheMenuPutsThePointerChoosesNothing) {
    ASSERT_GT(driver->warps, 0);
    ASSERT_EQ(driver->mx, driver->W / 2);
    ASSERT_EQ(driver->my, driver->H / 2);
    click();
    click();
    EXPECT_TRUE(logged("demo: title menu: back"));
    host->ok("chosen = 0\n"
             "for _, l in ipairs(lines) do\n"
             "  if l:find('^demo: title menu: ') and l ~= 'demo: title menu: back' then chosen = chosen + 1 end\n"
             "end");
    EXPECT_EQ(host->number("chosen"), 0);
}

// A quick flick from "Music volume" onto "Play alone" with a click in the
// same frame (as a touch screen's tap makes it) starts the level and steps
// no volume.
TEST_F(Title, AFlickAndClickOntoPlayAloneStartsTheLevel) {
    ASSERT_TRUE(pointUntil("demo: title focus 0"));
    const int playAlone = driver->my;
    ASSERT_TRUE(pointUntil("demo: title focus 2"));
    const SceneChangeCommand next;
    ASSERT_EQ(next.getType(), SceneChangeCommand::NONE);
    driver->my = playAlone;
    click();
    EXPECT_TRUE(logged("demo: title menu: Play alone"));
    EXPECT_FALSE(logged("demo: music volume 2/4"));
    EXPECT_EQ(next.getType(), SceneChangeCommand::CHANGE) << "the level is next";
}

class TitleWithAJoystick : public Title {
protected:
    void SetUp() override {
        withJoystick = true;
        Title::SetUp();
    }
};

// The menu on the joystick goes to "Key configuration" (the stick down
// once, the attack button); a click of the mouse there chooses the mouse,
// and the menu comes back following the pointer.
TEST_F(TitleWithAJoystick, ChoosingTheMouseBringsTheMenuBackOnTheMouse) {
    joystick->axis[1] = 32767;
    frame();
    joystick->axis[1] = 0;
    frame();
    ASSERT_TRUE(logged("demo: title focus 1"));
    joystick->pressed[0] = true;
    frame();
    joystick->pressed[0] = false;
    frame();
    ASSERT_TRUE(logged("demo: title menu: Key configuration"));
    click();
    ASSERT_TRUE(logged("demo: input device chosen: mouse"));
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_TRUE(pointUntil("demo: title focus 3")) << "the menu follows the pointer";
}

// A joiner's title, with a plain peer as the relay server.
class OnlineTitle : public Title {
protected:
    void SetUp() override {
        uint16_t port = 0;
        testsupport::Fd listener = testsupport::listenLoopback(&port);
        client = std::make_shared<TCPClient>("127.0.0.1", port);
        relay = testsupport::acceptOne(listener.get(), 5000);
        ASSERT_TRUE(relay.valid());
        // However long the title takes to come, the end comes from the test.
        greetingLimit = libai::Link::setGreetingLimitForTesting(std::chrono::minutes(10));
        Title::SetUp();
    }
    void TearDown() override {
        Title::TearDown();
        libai::Link::setGreetingLimitForTesting(greetingLimit);
    }

    // The relay server sends `mails`, then hangs up: the title comes again
    // with `note` where the menu stands, after the log's `heard`; then the
    // menu comes offering "Play alone" (not "Back to the field"), which
    // plays alone.
    void endsWith(const std::string& mails, const std::string& heard, const std::string& note) {
        ASSERT_TRUE(testsupport::writeAll(relay.get(), mails));
        relay.reset();
        SceneChangeCommand change;  // held, so the request outlives the frame
        for (int i = 0; i < 1000 && change.getType() != SceneChangeCommand::CHANGE; ++i) {
            frame();
            usleep(1000);
        }
        ASSERT_TRUE(logged("demo: " + heard));
        host->ok("offline = Z.online == nil");
        EXPECT_TRUE(host->boolean("offline"));
        ASSERT_EQ(change.getType(), SceneChangeCommand::CHANGE);
        enter(change.create());
        EXPECT_TRUE(logged("demo: title notice: " + note));
        EXPECT_FALSE(pointUntil("demo: title focus 0")) << "no menu while the notice stands";
        for (int i = 0; i < 90; ++i) frame();
        ASSERT_TRUE(pointUntil("demo: title focus 0"));
        click();
        EXPECT_TRUE(logged("demo: title menu: Play alone"));
        EXPECT_FALSE(logged("demo: title menu: Back to the field"));
        EXPECT_EQ(change.getType(), SceneChangeCommand::CHANGE) << "to the level";
    }

    testsupport::Fd relay;
    std::chrono::milliseconds greetingLimit{0};
};

// The host leaves and the relay server ends with her.
TEST_F(OnlineTitle, WhenTheHostLeavesTheTitleSaysSoThenOffersToPlayAlone) {
    endsWith(testsupport::mail::bare(MailHeader::LEAVE, 0), "the host has left", "The host has left");
}

// The relay server is gone while the host is still there: the connection
// ends without her leave.
TEST_F(OnlineTitle, WhenTheConnectionEndsTheTitleSaysSoThenOffersToPlayAlone) {
    namespace mail = testsupport::mail;
    endsWith(mail::bare(MailHeader::CONNECT, 1) + mail::text(MailHeader::LOAD_PLAYER, "hero", 0),
             "the connection to the relay server is lost", "The connection was lost");
}

// The address led to a program that hung up before greeting the game.
TEST_F(OnlineTitle, WhenNoRelayServerAnswersTheTitleSaysSoThenOffersToPlayAlone) {
    endsWith("", "no relay server answered", "No relay server answered, or it is full");
}

}  // namespace
