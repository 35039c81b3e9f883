// Hooks between the scene and the scripts: the menu button of a player,
// stairs that call back when a player steps into their area, and sounds of
// commands and effect groups.
#include <cmath>
#include <memory>

#include "lua/commands/commands.hpp"
#include "lua/commands/effect.hpp"
#include "lua/commands/factories.hpp"
#include "lua/commands/input.hpp"
#include "lua/commands/moves.hpp"
#include "vx/audio/mixer.hpp"
#include "vx/audio/sound_buffer.hpp"
#include "zarv/input.hpp"

namespace libcommands {

namespace {

// A child of a player: when the menu button goes down while every member of
// the player's group is in action play, hands the player's controller to
// the menu (GUI state until the windows close) and calls back.
class MenuButtonListener : public NodeAnimator {
public:
    explicit MenuButtonListener(lua_State* L) : callback(L) {}

    ExecuteResult execute(const Event& event) override {
        if (event.type == Event::ENTER) {
            previous = true;
        } else if (event.type == Event::UPDATE) {
            NodeAnimator& player = parentOf(*this, "listenMenuButton");
            const bool b = player.getInput().getButton(Input::BUTTONS_MENU);
            if (b == previous) return CONTINUE;
            previous = b;
            if (!b || !isNoMenuRunning(player)) return CONTINUE;
            player.getMutableInput().setState(Input::STATES_GUI);
            root().addChild(std::make_shared<InputStateRestore>(player.getSharedPtr()), 0.0);
            callWithNode(callback, player);
        }
        return CONTINUE;
    }

private:
    static bool isNoMenuRunning(NodeAnimator& player) {
        for (const NodePtr& member : parentOf(player, "listenMenuButton"))
            if (member->getInput().getState() != Input::STATES_ACTION) return false;
        return true;
    }

    LuaValue callback;
    bool previous = true;
};

// Calls back each time the player with the given id steps into the
// rectangle (borders included, height ignored) around the stair.
class Stair : public EffectPosition {
public:
    Stair(double w, double d, int i, lua_State* L) : rx(w / 2.0), ry(d / 2.0), id(i), cb(L) {}

    ExecuteResult execute(const Event& event) override {
        if (event.type == Event::ENTER) {
            state = true;
        } else if (event.type == Event::UPDATE) {
            const NodeAnimator* player = watched();
            if (!player) return CONTINUE;
            if (!collided(*player)) {
                state = false;
            } else if (!state) {
                state = true;
                callWithoutArguments(cb);
            }
        }
        return CONTINUE;
    }

private:
    const NodeAnimator* watched() {
        const NodePtr& players = root().players();
        if (!players) return nullptr;
        for (const NodePtr& p : *players)
            if (p->getID() == id) return p.get();
        return nullptr;
    }

    bool collided(const NodeAnimator& player) const {
        const Vector3d p = player.getPosition();
        return std::fabs(position.x - p.x) <= rx && std::fabs(position.y - p.y) <= ry;
    }

    double rx, ry;
    int id;
    LuaValue cb;
    bool state = true;
};

// Plays its sound at an offset from the node (in the node's frame) on
// every ENTER; the same sound playing already is restarted.
class PlaySoundCommand : public Command {
public:
    PlaySoundCommand(std::shared_ptr<VxSoundBuffer> s, const Vector3d& p) : sound(std::move(s)), position(p) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) VxMixer().playSound(sound.get(), sound.get(), node.toWorldSpace(position));
        return CONTINUE;
    }

private:
    std::shared_ptr<VxSoundBuffer> sound;
    Vector3d position;
};

// ---- Lua functions --------------------------------------------------------

// Adds the listener to the player; the function is the last argument.
int listenMenuButton(lua_State* L) {
    const NodePtr player = nodeArg(L, 1);
    player->addChild(std::make_shared<MenuButtonListener>(L), 0.0);
    return 0;
}

// The function is the last argument.
int createStair(lua_State* L) {
    const double width = luaargs::nonNegativeNumber(L, 1), depth = luaargs::nonNegativeNumber(L, 2);
    const int id = integer(L, 3);
    return newNode(L, std::make_shared<Stair>(width, depth, id, L));
}

int createPlaySoundCommand(lua_State* L) {
    const char* path = luaargs::string(L, 1);
    const Vector3d offset = vector(L, 2);
    return newCommand(L, new PlaySoundCommand(VxSoundBuffer::load(path), offset));
}

int addSoundToFactory(lua_State* L) {
    AnimatorFactoryList& list = factoryAs<AnimatorFactoryList>(L, 1, "factory list");
    list.addSound(luaargs::string(L, 2));
    return returnFirst(L);
}

}  // namespace

extern const luaL_Reg stairs[] = {
    ZARV_LUA_FUNCTION(createPlaySoundCommand),
    ZARV_LUA_FUNCTION(addSoundToFactory),
    ZARV_LUA_FUNCTION(listenMenuButton),
    ZARV_LUA_FUNCTION(createStair),
    {nullptr, nullptr},
};

}  // namespace libcommands
