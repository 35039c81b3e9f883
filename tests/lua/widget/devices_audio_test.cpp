// Widget sounds, device detection and the players' devices, on SDL's dummy
// audio driver with input devices driven by the tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "lua/host/host.hpp"
#include "lua/widget/inputs.hpp"
#include "lua/widget/sounds.hpp"
#include "support/audio_writers.hpp"
#include "support/fake_input.hpp"
#include "support/tempdir.hpp"
#include "support/widget_data.hpp"
#include "vx/audio/mixer.hpp"
#include "vx/audio/sound_buffer.hpp"
#include "vx/file/path.hpp"
#include "widget_script.hpp"
#include "zarv/settings.hpp"

using namespace widgettest;
using testsupport::FakeDriver;

namespace {

class Devices : public ::testing::Test {
protected:
    // setenv with overwrite 0 keeps an SDL_AUDIODRIVER that is already set; otherwise SDL gets its
    // dummy driver.
    static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 0); }
    void SetUp() override {
        // The widget data is written to the temp dir, which then serves as the executable's
        // directory for path lookups.
        testsupport::writeWidgetData(dir.path());
        VxPath_setExeDirForTesting(dir.path());
        // Input comes from the fake driver, whose mouse mask and joystick buttons the tests set
        // directly.
        InputDriver_set(driver);
        // Every player starts on device 0.
        for (int& d : libwidget::devices) d = 0;
        // settings.input is global and a test edits it, so it is saved here and restored in
        // TearDown.
        savedInput = settings.input;
    }
    void TearDown() override {
        settings.input = savedInput;
        InputDriver_set(nullptr);
    }

    // The list sees the joysticks added so far.
    InputList& list() {
        // The list is created on first use, so tests add their joysticks to the driver before
        // calling it.
        if (!inputs) inputs = std::make_unique<InputList>();
        return *inputs;
    }
    std::shared_ptr<Command> command(const char* name) { return s->get<Command>(name); }
    // Runs one UPDATE on the command with a throwaway owner node; detection commands return DONE
    // once they end and CONTINUE while they wait.
    Animator::ExecuteResult update(const std::shared_ptr<Command>& c) {
        NodeAnimator owner;
        return c->executeCommand(owner, event(Animator::Event::UPDATE));
    }
    // The buffer playing under a tag, or null.
    const VxSoundBuffer* playing(const void* tag) { return playingUnder(mixer, tag); }
    // Counts the mixer sources carrying the tag; 1 means every sound under that tag shares one
    // slot.
    int slotsOf(const void* tag) {
        int n = 0;
        for (const VxSoundSource& slot : mixer.getImpl()->sources) n += slot.hasTag(tag) ? 1 : 0;
        return n;
    }
    // Counts the sources in use under any tag.
    int busySlots() {
        int n = 0;
        for (const VxSoundSource& slot : mixer.getImpl()->sources) n += slot.available() ? 0 : 1;
        return n;
    }

    testsupport::TempDir dir;
    std::shared_ptr<FakeDriver> driver = std::make_shared<FakeDriver>();
    InputSettings savedInput;
    VxMixer mixer;
    std::unique_ptr<InputList> inputs;
    // Declared last, so the script is destroyed before the input list, the mixer and the driver.
    std::unique_ptr<Script> s = std::make_unique<Script>();
};

TEST_F(Devices, WidgetSoundsShareOneSlotScriptSoundsAnother) {
    testsupport::WavFormat format;
    testsupport::writeWav(dir.file("long.wav"), format,
                          testsupport::pcm16Bytes(testsupport::sineWave(300, 3.0, 22050, 1, 0.2)));
    // The script's sound is tagged with the script's main lua_State, as the lookups below show.
    s->ok("long = widget.loadSE('$LIB/long.wav'); widget.playSE(long)");
    lua_State* main = s->L();
    const VxSoundBuffer* scriptSound = playing(main);
    ASSERT_NE(scriptSound, nullptr);
    ClickSE click;
    CancelSE cancel;
    // Click and cancel both play under the SECommand tag in a single slot, and cancel, played
    // last, is the one heard.
    click.play();
    cancel.play();
    EXPECT_EQ(slotsOf(SECommand::tag()), 1);
    EXPECT_EQ(playing(SECommand::tag()), cancel.se.get());
    EXPECT_EQ(playing(main), scriptSound) << "widget sounds never cut a script's sound";
    // A script's next sound takes the slot of its last one.
    s->ok("widget.playSE(widget.loadSE('$LIB/se/talk.wav'))");
    EXPECT_EQ(slotsOf(main), 1);
    EXPECT_EQ(playing(SECommand::tag()), cancel.se.get());
    // Loading a file that is not there is an error from loadSE.
    EXPECT_NE(s->run("widget.loadSE('$LIB/se/none.wav')"), "");
    EXPECT_NE(s->run("widget.playSE(5)").find("bad argument #1 to 'playSE'"), std::string::npos);
}

// A coroutine's sound is the script's: it cuts the last one, whether that
// came from the main chunk, another coroutine or the same one resumed.
TEST_F(Devices, ACoroutinesSoundTakesTheScriptsSlot) {
    testsupport::WavFormat format;
    for (const char* name : {"one.wav", "two.wav"})
        testsupport::writeWav(dir.file(name), format,
                              testsupport::pcm16Bytes(testsupport::sineWave(300, 3.0, 22050, 1, 0.2)));
    // co plays one, yields, and plays two when resumed.
    s->ok("one = widget.loadSE('$LIB/one.wav'); two = widget.loadSE('$LIB/two.wav')\n"
          "co = coroutine.wrap(function() widget.playSE(one); coroutine.yield(); widget.playSE(two) end)");
    lua_State* main = s->L();
    const VxSoundBuffer* one = s->get<VxSoundBuffer>("one").get();
    const VxSoundBuffer* two = s->get<VxSoundBuffer>("two").get();
    const struct {
        const char* chunk;
        const VxSoundBuffer* sound;
    } steps[] = {
        {"widget.playSE(two)", two},
        {"co()", one},
        {"co()", two},
        {"coroutine.wrap(function() widget.playSE(one) end)()", one},
        {"widget.playSE(two)", two},
    };
    // After each step exactly one slot is busy, tagged with the main state and playing that step's
    // sound, so the main chunk, both resumes of co and a new coroutine all replace one another.
    for (const auto& step : steps) {
        s->ok(step.chunk);
        EXPECT_EQ(slotsOf(main), 1) << step.chunk;
        EXPECT_EQ(busySlots(), 1) << step.chunk;
        EXPECT_EQ(playing(main), step.sound) << step.chunk;
    }
}

TEST_F(Devices, AMouseButtonHeldAtTheStartIsNoPress) {
    list();
    // Mouse mask 1 is already held when detection starts.
    driver->mask = 1;
    s->ok("calls = 0; d = widget.detectInputDevice(0, function(...) calls = calls + 1 + select('#', ...) end)");
    auto d = command("d");
    EXPECT_EQ(update(d), Animator::CONTINUE);
    driver->mask = 0;
    // After the release, mask 4 is the first real press; the held mask 1 never counted.
    EXPECT_EQ(update(d), Animator::CONTINUE);
    driver->mask = 4;
    EXPECT_EQ(update(d), Animator::DONE);
    // Each call adds 1 plus its argument count, so 1.0 means a single call with no arguments.
    EXPECT_EQ(s->number("calls"), 1.0) << "called once, with no arguments";
    // -1 in the devices table stands for the mouse.
    EXPECT_EQ(libwidget::devices[0], -1);
    EXPECT_EQ(getInputPtr(0), list().getMouse());
    EXPECT_NE(playing(SECommand::tag()), nullptr) << "the click sounds";
}

TEST_F(Devices, LaterPlayersGetDevicesNotYetTaken) {
    auto j0 = driver->addJoystick(4), j1 = driver->addJoystick(4);
    list();
    // Player 0 already holds the mouse.
    libwidget::devices[0] = -1;
    s->ok("d = widget.detectInputDevice(1, function() end)");
    auto d = command("d");
    EXPECT_EQ(update(d), Animator::CONTINUE);
    driver->mask = 1;
    EXPECT_EQ(update(d), Animator::CONTINUE) << "the mouse belongs to player 0";
    j1->pressed[2] = true;
    EXPECT_EQ(update(d), Animator::DONE);
    EXPECT_EQ(libwidget::devices[1], 1);
    // Player 2 cannot take joystick 1 either.
    s->ok("d = widget.detectInputDevice(2, function() end)");
    d = command("d");
    update(d);
    j1->pressed[2] = false;
    // Joystick 1 was released and pressed again, so the refusal comes from player 1 holding it,
    // not from a button held at the start.
    update(d);
    j1->pressed[2] = true;
    EXPECT_EQ(update(d), Animator::CONTINUE);
    j0->pressed[0] = true;
    EXPECT_EQ(update(d), Animator::DONE);
    // The free joystick 0 goes to player 2.
    EXPECT_EQ(libwidget::devices[2], 0);
    EXPECT_EQ(getInputPtr(1), list().getJoystickOf(1));
}

TEST_F(Devices, OneUpdateTakesTheMouseFirstThenTheLowestJoystick) {
    auto j0 = driver->addJoystick(4), j1 = driver->addJoystick(4);
    list();
    struct Case {
        bool mouse, first, second;
        int device;
    } cases[] = {{true, true, true, -1}, {false, true, true, 0}, {false, false, true, 1}};
    for (const Case& c : cases) {
        driver->mask = 0;
        j0->pressed[0] = j1->pressed[0] = false;
        s->ok("d = widget.detectInputDevice(0, function() end)");
        auto d = command("d");
        // The first update sees nothing pressed, so the presses in the second update are new.
        EXPECT_EQ(update(d), Animator::CONTINUE);
        driver->mask = c.mouse ? 1 : 0;
        j0->pressed[0] = c.first;
        j1->pressed[0] = c.second;
        EXPECT_EQ(update(d), Animator::DONE);
        EXPECT_EQ(libwidget::devices[0], c.device);
    }
}

TEST_F(Devices, DetectionAppliesTheJoysticksButtonTable) {
    auto j0 = driver->addJoystick(4);
    list();
    // Joystick 0's table maps raw button 0 to the menu button.
    settings.input.configOfJoysticks[0].table[0] = Input::JB_MENU;
    s->ok("d = widget.detectInputDevice(0, function() end)");
    auto d = command("d");
    update(d);
    j0->pressed[1] = true;
    ASSERT_EQ(update(d), Animator::DONE);
    j0->pressed[1] = false;
    j0->pressed[0] = true;
    auto joystick = list().getJoystickOf(0);
    // After an update with raw button 0 down, the joystick reports MENU and not ATTACK, so the
    // table applies to the joystick the player got.
    joystick->update(Vector3d(), 1.0);
    EXPECT_TRUE(joystick->getButton(Input::BUTTONS_MENU));
    EXPECT_FALSE(joystick->getButton(Input::BUTTONS_ATTACK));
}

TEST_F(Devices, JoystickAndButtonDetectors) {
    auto j0 = driver->addJoystick(8), j1 = driver->addJoystick(8);
    list();
    s->ok("d = widget.detectJoystick(function(j) got = j end)");
    auto d = command("d");
    update(d);
    j1->pressed[7] = true;
    // Button 7 on the second joystick reports that joystick's index, 1.
    EXPECT_EQ(update(d), Animator::DONE);
    EXPECT_EQ(s->number("got"), 1.0);

    j0->pressed[1] = true;  // held from the start: never a press
    s->ok("b = widget.detectJoystickButtonPress(0, function(b) button = b end)");
    auto b = command("b");
    EXPECT_EQ(update(b), Animator::CONTINUE);
    EXPECT_EQ(update(b), Animator::CONTINUE);
    j0->pressed[3] = j0->pressed[5] = true;
    // 3 and 5 pressed in the same update report 3, the lower one.
    EXPECT_EQ(update(b), Animator::DONE);
    EXPECT_EQ(s->number("button"), 3.0);
}

TEST_F(Devices, OutOfRangeArgumentsAreRefused) {
    driver->addJoystick(2);
    driver->addJoystick(2);
    list();
    struct Case {
        const char* chunk;
        const char* message;
    } cases[] = {
        {"widget.detectInputDevice(4, f)", "bad argument #1 to 'detectInputDevice' (player out of range (0 to 3))"},
        {"widget.detectInputDevice(-1, f)", "bad argument #1 to 'detectInputDevice' (player out of range (0 to 3))"},
        {"widget.detectJoystickButtonPress(2, f)", "bad argument #1 to 'detectJoystickButtonPress'"},
        {"widget.detectJoystickButtonPress(-1, f)", "bad argument #1 to 'detectJoystickButtonPress'"},
        {"widget.detectJoystick(nil)", "function expected"},
    };
    // f is a valid callback, so each chunk fails on the argument its message names.
    s->ok("f = function() end");
    // Players run from 0 to 3, and a joystick index for button presses must lie below the two
    // connected joysticks.
    for (const Case& c : cases) EXPECT_NE(s->run(c.chunk).find(c.message), std::string::npos) << c.chunk;
    EXPECT_EQ(s->run("widget.getInputOf(4)"), "scene.lua:1: bad argument #1 to 'getInputOf' (player out of range (0 to 3))");
    // The C++ lookup refuses -1 with out_of_range instead of a Lua error.
    EXPECT_THROW(getInputPtr(-1), std::out_of_range);
}

TEST_F(Devices, NoJoystickToPressButtonsOf) {
    list();
    // Detecting a button press needs at least one joystick to be connected.
    EXPECT_NE(s->run("widget.detectJoystickButtonPress(0, function() end)").find("no joystick is connected"),
              std::string::npos);
}

TEST_F(Devices, AnUnconnectedJoystickFallsBackToTheMouse) {
    list();
    EXPECT_EQ(getInputPtr(0), list().getMouse()) << "player 0 starts on joystick 0, which is not there";
    // Device 7 is beyond every joystick, so player 3 also falls back to the mouse.
    libwidget::devices[3] = 7;
    EXPECT_EQ(getInputPtr(3), list().getMouse());
}

TEST_F(Devices, WithAJoystickPlayersStartOnIt) {
    driver->addJoystick(4);
    list();
    // Device 0 is the default for all four players, so each gets the only joystick.
    for (int p = 0; p < 4; ++p) EXPECT_EQ(getInputPtr(p), list().getJoystickOf(0)) << p;
}

TEST_F(Devices, ADetectionEndsTheMachineThatWaitsForIt) {
    list();
    luahost::Host host;
    host.ok("m = machine.createMachine()\n"
            "machine.setCommandToMachine(m, widget.detectInputDevice(0, function() found = true end))\n"
            "action.addWidget(scene, m)");
    auto m = host.node("m");
    host.enter();
    // Three updates with nothing pressed keep the machine in the scene.
    host.update(1.0, 3);
    EXPECT_NE(m->parent, nullptr);
    driver->mask = 1;
    // A mouse press ends the detection, which runs the callback and ends the machine, taking it
    // out of its parent.
    host.update();
    EXPECT_EQ(m->parent, nullptr);
    EXPECT_TRUE(host.boolean("found"));
    EXPECT_EQ(libwidget::devices[0], -1);
}

TEST_F(Devices, AnErrorInTheCallbackLeavesWithItsMessage) {
    list();
    // error with level 0 gives the bare message "no", with no position in front.
    s->ok("d = widget.detectInputDevice(0, function() error('no', 0) end)");
    auto d = command("d");
    update(d);
    driver->mask = 1;
    try {
        // The callback's error leaves update as std::out_of_range carrying the message as given.
        update(d);
        FAIL() << "no error";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "no");
    }
}

TEST_F(Devices, TheDevicesOutliveTheScripts) {
    driver->addJoystick(2);
    auto j1 = driver->addJoystick(2);
    list();
    s->ok("d = widget.detectInputDevice(0, function() end)");
    auto d = command("d");
    update(d);
    j1->pressed[0] = true;
    update(d);
    // Dropping the command and replacing the script leave the detected device in place, so player
    // 0 stays on joystick 1.
    d.reset();
    s = std::make_unique<Script>();
    EXPECT_EQ(libwidget::devices[0], 1);
    EXPECT_EQ(getInputPtr(0), list().getJoystickOf(1));
}

}  // namespace
