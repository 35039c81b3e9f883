#include "main/shell.hpp"

#include <exception>
#include <iostream>
#include <memory>
#include <optional>

#include "main/command_line.hpp"
#include "main/startup.hpp"
#include "vx/audio/mixer.hpp"
#include "vx/file/path.hpp"
#include "zarv/input.hpp"
#include "zarv/settings.hpp"

namespace {

// The objects of one cycle, released in reverse order of construction.
class Cycle {
public:
    explicit Cycle(const std::optional<NetworkArguments>& net) : network(net) {}
    ~Cycle() { release(); }

    void run() {
        mixer.emplace();
        mixer->playMusic("$LIB/bgm/title.ogg");
        inputs.emplace();
        lua.reset(luaL_newstate());
        if (!lua) throw std::out_of_range("couldn't create the Lua state");
        luaL_openlibs(lua.get());
        lua_State* L = lua.get();
        runStartupScript(L);
        int f = pushGameMain(L);
        callProtected(L, f, 1);
        lua_settop(L, 0);
    }

    void release() {
        lua.reset();
        inputs.reset();
        mixer.reset();
    }

private:
    struct LuaClose {
        void operator()(lua_State* L) const { lua_close(L); }
    };

    std::optional<NetworkArguments> network;
    std::optional<VxMixer> mixer;
    std::optional<InputList> inputs;
    std::unique_ptr<lua_State, LuaClose> lua;
};

std::optional<NetworkArguments> networkArguments(const std::vector<std::string>& args) {
    if (args.size() <= 3) return std::nullopt;
    NetworkArguments net;
    net.handleName = args[1];
    net.port = parsePort(args[2]);
    net.host = args[3];
    return net;
}

}  // namespace

int shellMain(const std::vector<std::string>& args) {
    try {
        std::optional<NetworkArguments> net = networkArguments(args);
        VxPath_mkdir("$HOME/.zarvik");
        VxPath_chdir("$LIB/");
        if (loadSettings(&settings)) {
            VxMixer::settings.volumeOfSE = settings.mixer.volumeOfSE;
            VxMixer::settings.volumeOfMusic = settings.mixer.volumeOfMusic;
        }
        do {
            restarts = false;
            Cycle cycle(net);
            cycle.run();
        } while (restarts);
        settings.mixer.volumeOfSE = VxMixer::settings.volumeOfSE;
        settings.mixer.volumeOfMusic = VxMixer::settings.volumeOfMusic;
        if (!saveSettings(&settings))
            std::cerr << VxPath_realPath("$HOME/.zarvik/conf.dat") << ": couldn't write the settings" << std::endl;
        return 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return -1;
    }
}
