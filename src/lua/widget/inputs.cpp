// Input device detection and the players' input nodes.
#include "lua/widget/inputs.hpp"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "lua/widget/sounds.hpp"
#include "zarv/lua.hpp"
#include "zarv/lua_args.hpp"
#include "zarv/settings.hpp"

// Defined with external linkage so every file that includes the header shares these four slots; in
// this file only setResult writes them.
int libwidget::devices[4] = {0, 0, 0, 0};

namespace {

using libwidget::devices;

// Matches the size of devices and the 0 to 3 range that playerArg and getInputPtr enforce.
const int PLAYERS = 4;

// Watches one device for a button that goes down.
class InputDetector {
public:
    explicit InputDetector(std::shared_ptr<Input> in) : input(std::move(in)) {}

    // Whether a button is down now that was up at the last read.
    bool update() { return detectButtonPress() >= 0; }
    // The lowest such button, or -1.
    int detectButtonPress() {
        // A set bit in fresh is a button that is down now and was up at the last read: with state
        // 0b0101 and now 0b0110, fresh is 0b0010 and button 1 is reported.
        const uint32_t now = input->getRealButtonState();
        const uint32_t fresh = now & ~state;
        // State is stored on every read, so a button held across reads is reported once. If
        // several buttons go down in one read, the others are recorded as held and never reported.
        state = now;
        for (int b = 0; b < 32; ++b)
            if (fresh & (uint32_t(1) << b)) return b;
        return -1;
    }

    std::shared_ptr<Input> input;
    // Every button counts as held at first, so a press that is under way
    // when the detector is made is not taken.
    uint32_t state = ~uint32_t(0);
};

// Calls the Lua function with no arguments and ignores whatever it returns.
void callBack(const LuaValue& f) {
    f.call(1, [](Lua&) {}, [](Lua&, int) {});
}

// Pushes the one argument, captured by reference, which stays valid for the synchronous call.
template <class Arg>
void callBack(const LuaValue& f, Arg arg) {
    f.call(1, [&](Lua& lua) { lua.push(arg); }, [](Lua&, int) {});
}

// Detector j watches joystick j, one for each joystick connected at this call; joysticks connected
// later are not watched by the command.
std::vector<std::shared_ptr<InputDetector>> detectorsOfJoysticks(const InputList& inputs) {
    std::vector<std::shared_ptr<InputDetector>> joysticks;
    for (int j = 0; j < inputs.countJoysticks(); ++j)
        joysticks.push_back(std::make_shared<InputDetector>(inputs.getJoystickOf(j)));
    return joysticks;
}

// The bit of a device in a busy mask: 0 the mouse and keyboard, j + 1
// joystick j; 0 for a joystick beyond the mask.
uint32_t busyBit(int device) {
    // Device -1 (mouse) gives 1, joystick 0 gives 2, joystick 2 gives 8; joystick 31 and up give
    // 0, so such a joystick is never counted as busy.
    return device + 1 >= 0 && device + 1 < 32 ? uint32_t(1) << (device + 1) : 0;
}

// Gives player `player` the first device pressed that no earlier player has.
class InputDeviceDetector : public Command, public ClickSE {
public:
    // The mask is fixed here from the devices of players 0 to player-1: player 0 gets 0, and
    // player 2 with devices -1 and 0 gets 1 | 2 = 3, skipping the mouse and joystick 0.
    InputDeviceDetector(lua_State* L, int player)
        : mask(getBusyMask(player)),
          player(player),
          mouse(inputs.getMouse()),
          joysticks(detectorsOfJoysticks(inputs)),
          callback(L) {}

    ExecuteResult executeCommand(NodeAnimator&, const Event& event) override {
        if (event.type != Event::UPDATE) return CONTINUE;
        // The mouse is tried first and || stops there, so on a simultaneous press the mouse wins
        // and the joysticks are not read that update.
        if (listenMouseInput() || listenJoystickInput()) return DONE;
        return CONTINUE;
    }

private:
    static uint32_t getBusyMask(int player) {
        uint32_t m = 0;
        for (int i = 0; i < player; ++i) m |= busyBit(devices[i]);
        return m;
    }

    bool listenMouseInput() {
        // A busy mouse is not read at all, so its detector keeps its starting all-held state.
        if (mask & busyBit(-1)) return false;
        if (!mouse.update()) return false;
        setResult(-1);
        return true;
    }

    bool listenJoystickInput() {
        // Indices at or past the current joystick count are skipped, so if joysticks were
        // unplugged since construction, the ones at the end are no longer read.
        for (size_t j = 0; j < joysticks.size() && int(j) < inputs.countJoysticks(); ++j) {
            if (mask & busyBit(int(j))) continue;
            if (!joysticks[j]->update()) continue;
            setResult(int(j));
            return true;
        }
        return false;
    }

    // The device is stored before the Lua callback runs, so the callback already sees
    // devices[player] set.
    void setResult(int device) {
        play();
        devices[player] = device;
        settings.input.apply(device);
        callBack(callback);
    }

    InputList inputs;
    uint32_t mask;
    int player;
    InputDetector mouse;
    std::vector<std::shared_ptr<InputDetector>> joysticks;
    LuaValue callback;
};

// Tells which joystick is pressed first.
class JoystickDetector : public Command, public ClickSE {
public:
    // No busy mask here: any joystick counts, including one that a player already holds, and the
    // mouse is never watched.
    explicit JoystickDetector(lua_State* L) : joysticks(detectorsOfJoysticks(inputs)), callback(L) {}

    ExecuteResult executeCommand(NodeAnimator&, const Event& event) override {
        if (event.type != Event::UPDATE) return CONTINUE;
        // On a simultaneous press, the lowest joystick index wins.
        for (size_t j = 0; j < joysticks.size(); ++j) {
            if (!joysticks[j]->update()) continue;
            play();
            callBack(callback, int(j));
            return DONE;
        }
        return CONTINUE;
    }

private:
    InputList inputs;
    std::vector<std::shared_ptr<InputDetector>> joysticks;
    LuaValue callback;
};

// Tells which button of one joystick is pressed first.
class JoystickButtonDetector : public Command, public ClickSE {
public:
    JoystickButtonDetector(lua_State* L, std::shared_ptr<Input> joystick) : joystick(std::move(joystick)), callback(L) {}

    ExecuteResult executeCommand(NodeAnimator&, const Event& event) override {
        if (event.type != Event::UPDATE) return CONTINUE;
        // Uses the button index itself rather than update(), since the index is what the callback
        // receives.
        const int b = joystick.detectButtonPress();
        if (b < 0) return CONTINUE;
        play();
        callBack(callback, b);
        return DONE;
    }

private:
    InputDetector joystick;
    LuaValue callback;
};

int detectInputDevice(lua_State* L) {
    // An out-of-range player raises a Lua argument error before the command is allocated.
    const int player = playerArg(L, 1);
    Lua lua(L);
    push(lua, new InputDeviceDetector(L, player));
    return 1;
}

int detectJoystick(lua_State* L) {
    Lua lua(L);
    push(lua, new JoystickDetector(L));
    return 1;
}

int detectJoystickButtonPress(lua_State* L) {
    InputList inputs;
    const int count = inputs.countJoysticks();
    // luaL_argerror does not return, so rangedInteger never gets an upper bound of -1.
    if (count == 0) luaL_argerror(L, 1, "no joystick is connected");
    const int j = int(luaargs::rangedInteger(L, 1, 0, count - 1, "joystick index out of range"));
    Lua lua(L);
    push(lua, new JoystickButtonDetector(L, inputs.getJoystickOf(j)));
    return 1;
}

int getInputOf(lua_State* L) {
    const int player = playerArg(L, 1);
    // The device is resolved now, so a later change to devices[player] does not retarget this
    // node.
    Lua(L).push(std::shared_ptr<NodeAnimator>(std::make_shared<InputUpdater>(getInputPtr(player))));
    return 1;
}

int getMouse(lua_State* L) {
    // The mouse node is not tied to any player.
    Lua(L).push(std::shared_ptr<NodeAnimator>(std::make_shared<InputUpdater>(InputList().getMouse())));
    return 1;
}

}  // namespace

int playerArg(lua_State* L, int i) {
    return int(luaargs::rangedInteger(L, i, 0, PLAYERS - 1, "player out of range (0 to 3)"));
}

std::shared_ptr<Input> getInputPtr(int player) {
    if (player < 0 || player >= PLAYERS)
        throw std::out_of_range("no player " + std::to_string(player) + " (players 0 to 3)");
    InputList inputs;
    const int device = devices[player];
    // Device -1, or a joystick index at or beyond the current count, falls back to the mouse: with
    // devices[1] = 2 and two joysticks connected, player 1 gets the mouse.
    if (device >= 0 && device < inputs.countJoysticks()) return inputs.getJoystickOf(device);
    return inputs.getMouse();
}

// A null node fails the cast and leaves an empty weak pointer, so look() then returns null.
InputNodeHold::InputNodeHold(const std::shared_ptr<NodeAnimator>& n) {
    if (const auto* plain = dynamic_cast<const InputUpdater*>(n.get()))
        device = plain->input;
    else
        node = n;
}

std::shared_ptr<const Input> InputNodeHold::look() const {
    if (device) return device;
    const std::shared_ptr<NodeAnimator> n = node.lock();
    // An expired node yields null, and the listeners then skip that update.
    if (!n) return nullptr;
    // Shares the node's ownership, so it lives while the input is read.
    return std::shared_ptr<const Input>(n, &n->getInput());
}

// Each updater owns its own cursor.
InputUpdater::InputUpdater(std::shared_ptr<Input> in) : input(std::move(in)), cursor(std::make_shared<Cursor>()) {}

Animator::ExecuteResult InputUpdater::execute(const Event& event) {
    switch (event.type) {
    case Event::ENTER:
        input->resetPosition();
        input->update(ownerPosition, 0.5);
        break;
    case Event::UPDATE:
        input->update(ownerPosition, event.update.td);
        // Outside the GUI state the cursor is placed from the action axis around the owner's
        // position; in the GUI state only the input position is set, from the GUI axis.
        if (input->getState() != Input::STATES_GUI) {
            cursor->setOwnerPosition(ownerPosition);
            cursor->setInputPosition(input->getAxis(Input::AXES_ACTION));
            cursor->layer = VxGLL_FRONT;
        } else {
            cursor->setInputPosition(input->getAxis(Input::AXES_GUI));
            cursor->layer = VxGLL_SCREEN;
        }
        break;
    case Event::RENDER:
        // A joystick in a menu shows no cursor.
        if (!(input->isJoystick() && cursor->layer == VxGLL_SCREEN)) mesh::show(cursor);
        break;
    default: break;
    }
    // Never ends on its own; it runs for as long as its node is kept.
    return CONTINUE;
}

namespace libwidget {

// The null entry ends the array; luaopen_libwidget merges these five functions with those of the
// other topic files into one table.
extern const luaL_Reg inputs[] = {
    ZARV_LUA_FUNCTION(detectInputDevice),
    ZARV_LUA_FUNCTION(detectJoystick),
    ZARV_LUA_FUNCTION(detectJoystickButtonPress),
    ZARV_LUA_FUNCTION(getInputOf),
    ZARV_LUA_FUNCTION(getMouse),
    {nullptr, nullptr},
};

}  // namespace libwidget
