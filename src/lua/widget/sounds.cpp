// Widget sound effects and the sounds scripts play themselves.
#include "lua/widget/sounds.hpp"

#include "zarv/lua.hpp"

void SECommand::play() const { VxMixer().playSound(se.get(), tag()); }

void SECommand::play(const Vector3d& position) const { VxMixer().playSound(se.get(), tag(), position); }

const void* SECommand::tag() {
    static const char widgetSounds = 0;
    return &widgetSounds;
}

namespace {

int loadSE(lua_State* L) {
    Lua lua(L);
    const char* path = lua[1];
    lua.push(VxSoundBuffer::load(path));
    return 1;
}

// Sounds of the scripts share the tag of their Lua state: a new one
// restarts the slot of the last, and widget sounds leave them alone.
int playSE(lua_State* L) {
    Lua lua(L);
    std::shared_ptr<VxSoundBuffer>& sound = lua.getShared<VxSoundBuffer>(1);
    VxMixer().playSound(sound.get(), Lua::mainThreadOf(L));
    return 0;
}

}  // namespace

namespace libwidget {

extern const luaL_Reg sounds[] = {
    ZARV_LUA_FUNCTION(loadSE),
    ZARV_LUA_FUNCTION(playSE),
    {nullptr, nullptr},
};

}  // namespace libwidget
