// Menu listeners (error messages, lines of dialogue, skipping) on SDL's
// dummy audio driver, with input devices driven by the tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "lua/host/host.hpp"
#include "lua/widget/inputs.hpp"
#include "lua/widget/menus.hpp"
#include "support/fake_input.hpp"
#include "support/tempdir.hpp"
#include "support/widget_data.hpp"
#include "vx/file/path.hpp"
#include "widget_script.hpp"

using namespace widgettest;
using luahost::Host;

namespace {

// A character that speaks: its next animation and its place.
class Speaker : public NodeAnimator {
public:
    // The listener reads this timer to learn the speaker's next animation, which each case sets by
    // hand.
    const Timer& getTimer() const override { return timer; }
    Vector3d getPosition() const override { return Vector3d(2, 0, 0); }
    Timer timer;
};

// Each test writes the widget data and sounds to a fresh temporary directory, makes it the
// executable directory and reads mouse buttons from the fake driver; TearDown undoes these in
// reverse order.
class Menus : public ::testing::Test {
protected:
    // The 0 keeps an SDL_AUDIODRIVER already set in the environment.
    static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 0); }
    void SetUp() override {
        testsupport::writeWidgetData(dir.path());
        // Long enough to be still playing when a test looks.
        testsupport::writeWidgetSounds(dir.path(), 5.0);
        VxPath_setExeDirForTesting(dir.path());
        InputDriver_set(driver);
        // One device list for the whole test, so every look-up gives the
        // same mouse.
        inputs = std::make_unique<InputList>();
        libwidget::devices[0] = -1;
    }
    // The device list is dropped before the driver is unset, so no input outlives its source.
    void TearDown() override {
        libwidget::devices[0] = 0;
        inputs.reset();
        InputDriver_set(nullptr);
    }

    // Sends one event of the given type straight to the command, with the fixture's own node as
    // its owner.
    Animator::ExecuteResult run(const std::shared_ptr<Command>& c, Animator::Event::Type type) {
        return c->executeCommand(owner, event(type));
    }
    // Returns the sound playing under the SE tag, or nullptr when none is; tests stop that tag
    // first so that only the listener's own sound can show up.
    const VxSoundBuffer* playing() { return playingUnder(mixer, SECommand::tag()); }

    testsupport::TempDir dir;
    std::shared_ptr<testsupport::FakeDriver> driver = std::make_shared<testsupport::FakeDriver>();
    std::unique_ptr<InputList> inputs;
    VxMixer mixer;
    NodeAnimator owner;
};

// The message closes only on a button that goes from up to down during an update; a button already
// down at the first update does not count. In case 3, mask 1|4 adds button 4, which is newly down,
// so it closes at update 2.
TEST_F(Menus, ErrorMessageClosesOnAButtonThatGoesDown) {
    // The mouse buttons of each update; the update that closes the message
    // (-1 none).
    const struct {
        const char* name;
        std::vector<uint8_t> masks;
        int closes;
    } cases[] = {
        {"held from the start", {1, 1, 1}, -1},
        {"held, released, pressed again", {1, 0, 1}, 2},
        {"a second button while holding the first", {1, 1, 1 | 4}, 2},
        {"pressed after nothing", {0, 0, 2}, 2},
        {"nothing", {0, 0, 0}, -1},
    };
    CancelSE cancel;
    for (const auto& c : cases) {
        Host host;
        host.ok("calls = 0\n"
                "mouse = widget.getMouse()\n"
                "l = widget.listenErrorMessageButton(mouse, function(...) calls = calls + 1 + select('#', ...) end)");
        auto l = host.command("l");
        stopUnder(mixer, SECommand::tag());
        int closed = -1;
        // The loop stops at the first DONE, so later masks never reach a closed listener.
        for (size_t i = 0; i < c.masks.size() && closed < 0; ++i) {
            driver->mask = c.masks[i];
            if (run(l, Animator::Event::UPDATE) == Animator::DONE) closed = int(i);
        }
        EXPECT_EQ(closed, c.closes) << c.name;
        EXPECT_EQ(host.number("calls"), c.closes < 0 ? 0.0 : 1.0) << c.name << ": once, without arguments";
        // Closing plays the cancel sound; a message still open plays nothing.
        EXPECT_EQ(playing(), c.closes < 0 ? nullptr : cancel.se.get()) << c.name;
    }
}

TEST_F(Menus, ErrorMessageKeepsTheNodeItReads) {
    Host host;
    host.set("plain", std::make_shared<NodeAnimator>());
    // A node without an input and a missing function are both rejected as argument errors that
    // name the function.
    EXPECT_NE(host.run("widget.listenErrorMessageButton(plain, function() end)")
                  .find("bad argument #1 to 'listenErrorMessageButton' (node with an input expected)"),
              std::string::npos);
    EXPECT_NE(host.run("widget.listenErrorMessageButton(widget.getMouse())").find("function expected"),
              std::string::npos);

    // A node made inline still answers after a collection.
    host.ok("calls = 0\n"
            "l = widget.listenErrorMessageButton(widget.getMouse(), function() calls = calls + 1 end)\n"
            "collectgarbage(); collectgarbage()");
    auto l = host.command("l");
    driver->mask = 0;
    // An update with nothing down lets the next press count as fresh.
    EXPECT_EQ(run(l, Animator::Event::UPDATE), Animator::CONTINUE);
    driver->mask = 1;
    EXPECT_EQ(run(l, Animator::Event::UPDATE), Animator::DONE);
    EXPECT_EQ(host.number("calls"), 1.0);

    // Below the node it reads, the node owns the listener: it keeps neither,
    // whether an event has reached it or not.
    for (bool ran : {true, false}) {
        host.ok("mouse = widget.getMouse(); m = machine.createMachine()\n"
                "machine.setCommandToMachine(m, widget.listenErrorMessageButton(mouse, function() end))\n"
                "commands.addChild(mouse, m)");
        std::weak_ptr<NodeAnimator> mouse = host.node("mouse");
        if (ran) mouse.lock()->executeR(event(Animator::Event::UPDATE));
        host.ok("mouse = nil; m = nil; collectgarbage()");
        EXPECT_TRUE(mouse.expired()) << ran;
    }

    // An error in the callback leaves with its message; no sound.
    host.ok("l = widget.listenErrorMessageButton(widget.getMouse(), function() error('no way') end)");
    l = host.command("l");
    stopUnder(mixer, SECommand::tag());
    driver->mask = 0;
    run(l, Animator::Event::UPDATE);
    driver->mask = 1;
    // The Lua error comes out of the command as std::out_of_range carrying the message, and the
    // cancel sound is not started.
    try {
        run(l, Animator::Event::UPDATE);
        ADD_FAILURE() << "the error should leave";
    } catch (const std::out_of_range& e) {
        EXPECT_NE(std::string(e.what()).find("no way"), std::string::npos) << e.what();
    }
    EXPECT_EQ(playing(), nullptr);
}

// The rules are checked in this order: the sender leaving, the receiver moving to a different
// animation, CANCEL, then OK. A button already down at ENTER has to be released and pressed again
// before it counts.
TEST_F(Menus, TalkLineEndsOnTheFirstRuleThatHolds) {
    // One update's input: OK and CANCEL down, the receiver's next
    // animation, whether the sender has left its tree first.
    struct Step {
        bool ok, cancel;
        int anim;
        bool senderLeaves;
    };
    const struct {
        const char* name;
        bool okAtEnter;
        std::vector<Step> steps;
        int ends;      // the update that ends the line
        bool confirmed;
    } cases[] = {
        {"OK confirms", false, {{false, false, 3, false}, {true, false, 3, false}}, 1, true},
        {"OK held at ENTER acts only when pressed again", true,
         {{true, false, 3, false}, {false, false, 3, false}, {true, false, 3, false}}, 2, true},
        {"CANCEL", false, {{false, false, 3, false}, {false, true, 3, false}}, 1, false},
        {"OK and CANCEL together: CANCEL wins", false, {{false, false, 3, false}, {true, true, 3, false}}, 1, false},
        {"CANCEL held at ENTER acts only when pressed again", false,
         {{false, true, 3, false}, {false, false, 3, false}, {false, true, 3, false}}, 2, false},
        {"the receiver goes on with OK down", false, {{false, false, 3, false}, {true, false, 4, false}}, 1, false},
        {"the sender leaves", false, {{false, false, 3, false}, {true, false, 3, true}}, 1, false},
    };
    TalkSE talk;
    for (const auto& c : cases) {
        Host host;
        auto stage = std::make_shared<NodeAnimator>();
        auto sender = std::make_shared<Pad>();
        auto receiver = std::make_shared<Speaker>();
        // Both nodes hang under one stage, so terminating the sender takes it out of a tree it
        // really belongs to.
        stage->addChild(sender, 0.0);
        stage->addChild(receiver, 0.0);
        host.set("sender", std::shared_ptr<NodeAnimator>(sender));
        host.set("receiver", std::shared_ptr<NodeAnimator>(receiver));
        // The callback puts the sender back to acting; confirming still
        // ends in the menu state.
        host.ok("calls = 0\n"
                "l = widget.listenTalkPlayButton(sender, receiver, function(ok)\n"
                "  calls = calls + 1; said = ok; action.setInputState(sender, false)\n"
                "end)");
        auto l = host.command("l");
        // The line starts in the semi-GUI state with the receiver's next animation at 3; a step
        // with a different index counts as the receiver going on.
        sender->input.setState(Input::STATES_SEMIGUI);
        receiver->timer.set(3, 0.0);
        sender->input.ok = c.okAtEnter;
        stopUnder(mixer, SECommand::tag());
        // ENTER plays the talk sound and never ends the line on its own.
        EXPECT_EQ(run(l, Animator::Event::ENTER), Animator::CONTINUE);
        EXPECT_EQ(playing(), talk.se.get()) << c.name << ": the line's sound";
        int ended = -1;
        for (size_t i = 0; i < c.steps.size() && ended < 0; ++i) {
            const Step& s = c.steps[i];
            sender->input.ok = s.ok;
            sender->input.cancel = s.cancel;
            receiver->timer.next.index = s.anim;
            if (s.senderLeaves) NodeAnimator::terminate(sender);
            if (run(l, Animator::Event::UPDATE) == Animator::DONE) ended = int(i);
        }
        EXPECT_EQ(ended, c.ends) << c.name;
        // Every way of ending calls back exactly once, with true only when OK confirms.
        EXPECT_EQ(host.number("calls"), 1.0) << c.name;
        EXPECT_EQ(host.boolean("said"), c.confirmed) << c.name;
        // The callback's `setInputState(sender, false)` gives ACTION, yet a confirmed line ends in
        // GUI, so the listener sets the state after the callback returns.
        EXPECT_EQ(sender->input.getState(), c.confirmed ? Input::STATES_GUI : Input::STATES_ACTION) << c.name;
    }
}

TEST_F(Menus, SkipNeedsAFreshPress) {
    Host host;
    auto parent = std::make_shared<NodeAnimator>();
    parent->executeEnterR(event(Animator::Event::ENTER));
    host.set("parent", parent);
    // Player numbers run from 0 to 3; 4 raises an argument error and adds no child to the parent.
    EXPECT_NE(host.run("widget.listenSkipButton(parent, 4, function() end)")
                  .find("bad argument #2 to 'listenSkipButton' (player out of range (0 to 3))"),
              std::string::npos);
    EXPECT_EQ(parent->countChildren(), 0u);

    // The attack button is down when the listener enters.
    std::shared_ptr<Input> mouse = getInputPtr(0);
    driver->mask = 1;
    // The mouse is updated with button 1 down before the listener exists, so that press is already
    // held when the listener enters.
    mouse->update(Vector3d(), 1.0);
    host.ok("calls = 0; widget.listenSkipButton(parent, 0, function() calls = calls + 1 end)");
    ASSERT_EQ(parent->countChildren(), 1u);
    // Nothing else updates the mouse: the listener reads it itself.
    const struct {
        uint8_t mask;
        Input::States state;
        double calls;
    } steps[] = {
        {1, Input::STATES_ACTION, 0}, {1, Input::STATES_ACTION, 0}, {0, Input::STATES_ACTION, 0},
        {1, Input::STATES_GUI, 1},  // OK, the same button in a menu
        {0, Input::STATES_GUI, 1},    {1, Input::STATES_GUI, 1},
    };
    for (const auto& s : steps) {
        driver->mask = s.mask;
        mouse->setState(s.state);
        parent->executeR(event(Animator::Event::UPDATE));
        EXPECT_EQ(host.number("calls"), s.calls);
    }
    EXPECT_EQ(parent->countChildren(), 0u) << "gone after skipping";
    // Puts the shared mouse back in the action state, so no GUI state is left behind after the
    // test.
    mouse->setState(Input::STATES_ACTION);
}

}  // namespace
