/*
 * Unit tests of the input layer, run against testsupport::FakeDriver, which InputTest installs
 * with InputDriver_set before each test and removes afterwards, so InputList and its devices read
 * fake joysticks, mouse, keys and rays. Each test makes an InputList, fetches a device, sets fake
 * state, calls update with an owner position and a time step, and then reads buttons and axes. The
 * cases pin down how the state remaps buttons, the stick dead zone and scaling, D-pad directions,
 * the aim point on the z = 0.7 plane, button tables and how InputSettings apply them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "support/fake_input.hpp"
#include "zarv/input.hpp"
#include "zarv/settings.hpp"

namespace {

using testsupport::FakeDriver;
using testsupport::FakeJoystick;

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        driver = std::make_shared<FakeDriver>();
        InputDriver_set(driver);
    }
    void TearDown() override { InputDriver_set(nullptr); }

    std::shared_ptr<FakeJoystick> addJoystick(int buttons) { return driver->addJoystick(buttons); }

    std::shared_ptr<FakeDriver> driver;
};

// Compares each component within 1e-9, so results from square roots and divisions can be checked
// against exact values.
void expectNear(const Vector3d& v, double x, double y, double z) {
    EXPECT_NEAR(v.x, x, 1e-9);
    EXPECT_NEAR(v.y, y, 1e-9);
    EXPECT_NEAR(v.z, z, 1e-9);
}

TEST(InputBaseTest, GuiButtonsPerState) {
    // In the action state, attack reads as itself and OK and cancel never fire; in the GUI and
    // semi-GUI states, attack reads only as OK and menu only as cancel, and with both held only OK
    // fires; menu reads as menu only in the action state.
    struct Case {
        Input::States state;
        bool attack, menu;
        bool readAttack, ok, cancel;
    } cases[] = {
        {Input::STATES_ACTION, true, false, true, false, false},
        {Input::STATES_ACTION, false, true, false, false, false},
        {Input::STATES_GUI, true, false, false, true, false},
        {Input::STATES_GUI, true, true, false, true, false},
        {Input::STATES_GUI, false, true, false, false, true},
        {Input::STATES_SEMIGUI, true, false, false, true, false},
        {Input::STATES_SEMIGUI, false, true, false, false, true},
        {Input::STATES_SEMIGUI, false, false, false, false, false},
    };
    for (auto& c : cases) {
        // Packs the state, attack and menu into one trace number, e.g. state 1 with attack only
        // gives 110.
        SCOPED_TRACE(int(c.state) * 100 + c.attack * 10 + c.menu);
        InputBase in;
        in.setState(c.state);
        in.buttons[Input::BUTTONS_ATTACK] = c.attack;
        in.buttons[Input::BUTTONS_MENU] = c.menu;
        EXPECT_EQ(in.getButton(Input::BUTTONS_ATTACK), c.readAttack);
        EXPECT_EQ(in.getButton(Input::BUTTONS_GUI_OK), c.ok);
        EXPECT_EQ(in.getButton(Input::BUTTONS_GUI_CANCEL), c.cancel);
        EXPECT_EQ(in.getButton(Input::BUTTONS_MENU), c.state == Input::STATES_ACTION && c.menu);
    }
    // Each of special, avoid and potion cancels as menu does.
    for (int b = 1; b <= 3; ++b) {
        InputBase in;
        in.setState(Input::STATES_GUI);
        in.buttons[b] = true;
        EXPECT_TRUE(in.getButton(Input::BUTTONS_GUI_CANCEL)) << b;
    }
}

TEST_F(InputTest, StickDeadZoneAndScaling) {
    auto j = addJoystick(10);
    InputList list;
    auto dev = list.getJoystickOf(0);
    ASSERT_TRUE(dev);
    EXPECT_TRUE(dev->isJoystick());
    struct Case {
        int16_t x, y;
        double ex, ey;
    } cases[] = {
        {int16_t(0.4 * 32768), 0, 0.0, 0.0},                // 40 % reads 0
        {int16_t(0.75 * 32768), 0, 0.375, 0.0},             // 75 % right
        {0, int16_t(-0.75 * 32768), 0.0, 0.375},            // axis 1 up is negative
        {32767, -32768, M_SQRT1_2, M_SQRT1_2},              // corner: a unit vector
        {-32768, 32767, -M_SQRT1_2, -M_SQRT1_2},
        {int16_t(0.5 * 32768), 0, 0.0, 0.0},                // the edge of the dead zone
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.x);
        // Axis 1 is flipped, so -0.75 on it reads +0.375 on y.
        j->axis[0] = c.x;
        j->axis[1] = c.y;
        dev->update(Vector3d(), 1.0);
        Vector3d g = dev->getAxis(Input::AXES_GUI);
        EXPECT_NEAR(g.x, c.ex, 1e-4);
        EXPECT_NEAR(g.y, c.ey, 1e-4);
        EXPECT_EQ(g.z, 0.0);
    }
    // The corner reading is on the unit circle.
    j->axis[0] = 32767;
    j->axis[1] = 32767;
    dev->update(Vector3d(), 1.0);
    Vector3d g = dev->getAxis(Input::AXES_GUI);
    // Full deflection on both axes is longer than 1 along the diagonal, and the reading is cut
    // back to unit length.
    EXPECT_NEAR(g.x * g.x + g.y * g.y, 1.0, 1e-12);
}

TEST_F(InputTest, StickWithOneAxisReadsZero) {
    auto j = addJoystick(4);
    // With a single axis the stick is not read at all, even though axis 0 is at full deflection.
    j->axes = 1;
    j->axis[0] = 32767;
    InputList list;
    auto dev = list.getJoystickOf(0);
    dev->update(Vector3d(), 1.0);
    expectNear(dev->getAxis(Input::AXES_GUI), 0, 0, 0);
}

TEST_F(InputTest, DirectionButtons) {
    auto j = addJoystick(10);
    InputList list;
    auto dev = list.getJoystickOf(0);
    struct Case {
        std::vector<int> held;
        double ex, ey;
    } cases[] = {
        {{Input::JB_UP, Input::JB_RIGHT}, M_SQRT1_2, M_SQRT1_2},
        {{Input::JB_DOWN, Input::JB_LEFT}, -M_SQRT1_2, -M_SQRT1_2},
        {{Input::JB_UP}, 0.0, 1.0},
        {{Input::JB_LEFT, Input::JB_RIGHT}, 0.0, 0.0},
    };
    for (auto& c : cases) {
        // Opposite directions cancel to zero, and two adjacent ones give a diagonal of unit
        // length.
        j->pressed.assign(10, false);
        for (int b : c.held) j->pressed[size_t(b)] = true;
        dev->update(Vector3d(), 1.0);
        Vector3d g = dev->getAxis(Input::AXES_GUI);
        EXPECT_NEAR(g.x, c.ex, 1e-12);
        EXPECT_NEAR(g.y, c.ey, 1e-12);
    }
    // The stick and a D-pad press add up, then are cut to unit length.
    j->pressed.assign(10, false);
    j->pressed[Input::JB_RIGHT] = true;
    j->axis[0] = int16_t(0.75 * 32768);
    dev->update(Vector3d(), 1.0);
    // 0.375 from the stick plus 1 from the D-pad gives 1.375 along x, cut to 1.
    expectNear(dev->getAxis(Input::AXES_GUI), 1.0, 0.0, 0.0);
}

TEST_F(InputTest, AimPointFollowsOwnerOrDriftsWhenSniping) {
    auto j = addJoystick(10);
    InputList list;
    auto dev = list.getJoystickOf(0);
    dev->update(Vector3d(3, 4, 9), 1.0);
    // Without snipe, the aim point sits at the owner's x and y with z fixed at 0.7; the owner's z
    // of 9 is ignored.
    expectNear(dev->getAxis(Input::AXES_ACTION), 3, 4, 0.7);
    j->axis[0] = 32767;
    dev->update(Vector3d(3, 4, 9), 1.0);
    const double full = 32767 / 32768.0;
    // The stick moves the aim 2.5 times its scaled reading away from the owner; full deflection is
    // 32767/32768, not 1.
    EXPECT_NEAR(dev->getAxis(Input::AXES_ACTION).x, 3 + 2.5 * full * 2 * (full - 0.5), 1e-12);

    j->axis[0] = 0;
    dev->update(Vector3d(3, 4, 9), 1.0);
    j->pressed[Input::JB_SNIPE] = true;
    // While snipe is held, the owner position (-50, -50) is ignored and the aim stays where it was
    // until a direction is held.
    dev->update(Vector3d(-50, -50, 0), 1.0);
    expectNear(dev->getAxis(Input::AXES_ACTION), 3, 4, 0.7);  // at rest: stays
    j->pressed[Input::JB_UP] = true;
    // Up at full input for a time step of 0.5 moves y by 0.25, so the aim drifts 0.5 units per
    // unit of time.
    dev->update(Vector3d(-50, -50, 0), 0.5);
    expectNear(dev->getAxis(Input::AXES_ACTION), 3, 4.25, 0.7);

    // In the GUI state the aim point keeps its last value.
    dev->setState(Input::STATES_GUI);
    j->pressed[Input::JB_SNIPE] = false;
    dev->update(Vector3d(100, 100, 0), 1.0);
    expectNear(dev->getAxis(Input::AXES_ACTION), 3, 4.25, 0.7);
    expectNear(dev->getAxis(Input::AXES_GUI), 0, 1, 0);
}

TEST_F(InputTest, JoystickButtonTable) {
    auto j = addJoystick(12);
    InputList list;
    auto dev = list.getJoystickOf(0);
    // Default table: b mod 10; buttons 0 and 10 both attack.
    j->pressed[10] = true;
    // With the default table, button b means b mod 10, so button 10 reads as attack;
    // getRealButtonState reports the raw bit 1 << 10.
    dev->update(Vector3d(), 1.0);
    EXPECT_TRUE(dev->getButton(Input::BUTTONS_ATTACK));
    EXPECT_EQ(dev->getRealButtonState(), 1u << 10);
    j->pressed[10] = false;

    // A 4-entry table: the rest get their defaults.
    Input::JoystickButtons four[4] = {Input::JB_MENU, Input::JB_MENU, Input::JB_POTION, Input::JB_AVOID};
    // assignButtons returns the device itself.
    EXPECT_EQ(dev->assignButtons(four, 4), dev.get());
    struct Case {
        int button;
        Input::Buttons reads;
    } cases[] = {
        {0, Input::BUTTONS_MENU}, {1, Input::BUTTONS_MENU}, {2, Input::BUTTONS_POTION},
        {3, Input::BUTTONS_AVOID}, {4, Input::BUTTONS_MENU}, {10, Input::BUTTONS_ATTACK},
        {11, Input::BUTTONS_SPECIAL},
    };
    for (auto& c : cases) {
        j->pressed.assign(12, false);
        j->pressed[size_t(c.button)] = true;
        dev->update(Vector3d(), 1.0);
        for (int b = 0; b < 5; ++b)
            EXPECT_EQ(dev->getButton(Input::Buttons(b)), b == c.reads) << c.button << " " << b;
    }

    // Values outside 0..9 keep the button's default instead of indexing past the flags.
    int32_t raw[12];
    for (int i = 0; i < 12; ++i) raw[i] = Input::JB_SPECIAL;
    // 55 and -3 are both out of range, so button 0 keeps its default, attack, and not the special
    // set for the rest of the table.
    raw[0] = 55;
    raw[1] = -3;
    static_assert(sizeof(Input::JoystickButtons) == sizeof(int32_t), "table entries are 32-bit");
    Input::JoystickButtons bad[12];
    // memcpy places raw integers in the enum array without any conversion, which is how
    // out-of-range entries reach assignButtons.
    std::memcpy(bad, raw, sizeof raw);
    dev->assignButtons(bad, 12);
    j->pressed.assign(12, false);
    j->pressed[0] = true;
    dev->update(Vector3d(), 1.0);
    EXPECT_TRUE(dev->getButton(Input::BUTTONS_ATTACK));
    EXPECT_FALSE(dev->getButton(Input::BUTTONS_SPECIAL));
}

TEST_F(InputTest, SettingsApplyOnlyToConnectedJoysticks) {
    auto j0 = addJoystick(12);
    auto j1 = addJoystick(12);
    InputList list;
    // Making an InputList turns joystick events on in the driver.
    EXPECT_TRUE(driver->eventsOn);
    EXPECT_EQ(list.countJoysticks(), 2);
    InputSettings s;
    for (auto& t : s.configOfJoysticks)
        for (int& v : t.table) v = Input::JB_POTION;
    s.apply(-1);
    s.apply(2);
    // -1, 2 and 32 name no connected joystick, so these calls change nothing: button 0 of joystick
    // 1 still reads attack until apply(1).
    s.apply(32);
    j1->pressed[0] = true;
    auto dev1 = list.getJoystickOf(1);
    dev1->update(Vector3d(), 1.0);
    EXPECT_TRUE(dev1->getButton(Input::BUTTONS_ATTACK));
    s.apply(1);
    dev1->update(Vector3d(), 1.0);
    EXPECT_FALSE(dev1->getButton(Input::BUTTONS_ATTACK));
    EXPECT_TRUE(dev1->getButton(Input::BUTTONS_POTION));
    // The devices are shared by every handle while one lives.
    EXPECT_EQ(InputList().getJoystickOf(1), dev1);
    EXPECT_EQ(list.getJoystickOf(5), nullptr);
}

TEST_F(InputTest, SettingsOutsideTheTableFallBackToEachButtonsDefault) {
    // What a script may store through assignJoystickButton: any integer.
    auto j = addJoystick(12);
    InputList list;
    InputSettings s;
    // Every other button of joystick 0 maps to potion, so only the listed cases show the fallback.
    for (int& v : s.configOfJoysticks[0].table) v = Input::JB_POTION;
    struct Case {
        int button;
        int32_t value;
        Input::Buttons reads;  // the button's own default: button mod 10
    } cases[] = {
        {1, Input::JB_TOTAL, Input::BUTTONS_SPECIAL},
        {2, -1, Input::BUTTONS_AVOID},
        {4, INT32_MAX, Input::BUTTONS_MENU},
        {11, INT32_MIN, Input::BUTTONS_SPECIAL},
        {3, Input::JB_AVOID, Input::BUTTONS_AVOID},  // in range: taken as it is
    };
    for (const Case& c : cases) s.configOfJoysticks[0].table[c.button] = c.value;
    s.apply(0);
    auto dev = list.getJoystickOf(0);
    for (const Case& c : cases) {
        j->pressed.assign(12, false);
        j->pressed[size_t(c.button)] = true;
        dev->update(Vector3d(), 1.0);
        for (int b = 0; b < 5; ++b)
            EXPECT_EQ(dev->getButton(Input::Buttons(b)), b == c.reads) << c.button << " " << b;
    }
}

TEST_F(InputTest, JoystickThatCannotOpenReadsAtRest) {
    addJoystick(4);
    InputList list;
    // The driver listed a joystick when InputList was made, but has none when the device opens;
    // the device still exists and reads the owner's x and y at height 0.7, with no buttons.
    driver->joysticks.clear();  // gone before it is opened
    auto dev = list.getJoystickOf(0);
    ASSERT_TRUE(dev);
    dev->update(Vector3d(1, 2, 3), 1.0);
    expectNear(dev->getAxis(Input::AXES_ACTION), 1, 2, 0.7);
    EXPECT_EQ(dev->getRealButtonState(), 0u);
}

TEST_F(InputTest, MousePicksOnTheAimingPlane) {
    InputList list;
    auto mouse = list.getMouse();
    EXPECT_FALSE(mouse->isJoystick());
    // A camera at (0, -10, 10) looking at the origin: the centre ray.
    driver->rayA = Vector3d(0, -9, 9);
    driver->rayB = Vector3d(0, 10, -10);
    // The pointer is at the centre of the fake screen, so the ray is asked for at (0, 0).
    driver->mx = 320;
    driver->my = 240;
    mouse->update(Vector3d(), 1.0);
    EXPECT_DOUBLE_EQ(driver->lastRayX, 0.0);
    EXPECT_DOUBLE_EQ(driver->lastRayY, 0.0);
    expectNear(mouse->getAxis(Input::AXES_ACTION), 0, -0.7, 0.7);

    // Corners are clamped to -1..1, y grows upwards.
    driver->mx = 900;
    driver->my = 0;
    mouse->update(Vector3d(), 1.0);
    EXPECT_DOUBLE_EQ(driver->lastRayX, 1.0);
    EXPECT_DOUBLE_EQ(driver->lastRayY, 1.0);

    // A ray parallel to the plane aims at (0, 0, 0.7).
    driver->rayA = Vector3d(5, 5, 3);
    // The segment rises 1/2048 over 45 units, so it is treated as parallel and the aim falls back
    // to (0, 0, 0.7).
    driver->rayB = Vector3d(50, 5, 3 + 1.0 / 2048);
    mouse->update(Vector3d(), 1.0);
    expectNear(mouse->getAxis(Input::AXES_ACTION), 0, 0, 0.7);
}

TEST_F(InputTest, MouseInGuiState) {
    InputList list;
    auto mouse = list.getMouse();
    driver->rayA = Vector3d(0, 0, 5);
    driver->rayB = Vector3d(0, 0, -5);
    mouse->update(Vector3d(), 1.0);
    mouse->setState(Input::STATES_GUI);
    driver->mx = 640;
    driver->my = 0;
    mouse->update(Vector3d(), 1.0);
    // In the GUI state the pointer's offset from the centre is divided by half the height: (640 -
    // 320) / 240 = 4/3, and (240 - 0) / 240 = 1 with y upward; z is 0.99.
    expectNear(mouse->getAxis(Input::AXES_GUI), 4.0 / 3.0, 1.0, 0.99);
    expectNear(mouse->getAxis(Input::AXES_ACTION), 0, 0, 0.7);  // kept
}

TEST_F(InputTest, MouseButtonsAndKeys) {
    InputList list;
    auto mouse = list.getMouse();
    struct Case {
        uint8_t mask;
        int wheel;
        int key;
        Input::Buttons held;  // BUTTONS_GUI_OK: none
    } cases[] = {
        {0x01, 0, 0, Input::BUTTONS_ATTACK},  {0x04, 0, 0, Input::BUTTONS_SPECIAL},
        {0x02, 0, 0, Input::BUTTONS_AVOID},   {0x08, 0, 0, Input::BUTTONS_AVOID},
        {0x80, 0, 0, Input::BUTTONS_AVOID},   {0x00, -1, 0, Input::BUTTONS_AVOID},
        {0x00, 0, 104, Input::BUTTONS_POTION}, {0x00, 0, 32, Input::BUTTONS_MENU},
        {0x00, 0, 0, Input::BUTTONS_GUI_OK},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(int(c.mask) * 1000 + c.wheel * 100 + c.key);
        driver->mask = c.mask;
        driver->wheel = c.wheel;
        driver->keys.clear();
        if (c.key) driver->keys[c.key] = true;
        mouse->update(Vector3d(), 1.0);
        for (int b = 0; b < 5; ++b) EXPECT_EQ(mouse->getButton(Input::Buttons(b)), b == int(c.held)) << b;
        // The raw state is just the mouse mask; the wheel and keys never appear in it.
        EXPECT_EQ(mouse->getRealButtonState(), c.mask);
    }
}

TEST_F(InputTest, KeyCHoldsThePointerAtTheCentre) {
    InputList list;
    auto mouse = list.getMouse();
    driver->mx = 10;
    driver->my = 20;
    // Holding key 99 during update warps the pointer back to the centre of the screen.
    driver->keys[99] = true;
    mouse->update(Vector3d(), 1.0);
    EXPECT_EQ(driver->mx, 320);
    EXPECT_EQ(driver->my, 240);
    driver->W = 801;
    mouse->resetPosition();
    // resetPosition recentres using the current width, and 801 / 2 rounds down to 400.
    EXPECT_EQ(driver->mx, 400);
}

}  // namespace
