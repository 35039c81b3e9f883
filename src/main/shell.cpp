#include "main/shell.hpp"

#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "main/command_line.hpp"
#include "lua/ai/link.hpp"
#include "main/start_screen.hpp"
#include "main/startup.hpp"
#include "vx/audio/mixer.hpp"
#include "vx/file/path.hpp"
#include "vx/net/socket.hpp"
#include "vx/system/gameloop.hpp"
#include "vx/system/screen.hpp"
#include "vx/system/termination.hpp"
#include "zarv/digit.hpp"
#include "zarv/input.hpp"
#include "zarv/lua.hpp"
#include "zarv/lua_waiting.hpp"
#include "zarv/mail/host_connection.hpp"
#include "zarv/mail/mail.hpp"
#include "zarv/scene_change.hpp"
#include "zarv/settings.hpp"

namespace {

// The objects of one cycle, released in reverse order of construction.
class Cycle {
public:
    // `handed`: the connection the relay server made for its own game, if
    // it started this one (the first cycle's alone).
    Cycle(const std::optional<NetworkArguments>& net, std::shared_ptr<TCPClient> handed)
        : network(net), handed(std::move(handed)) {}
    ~Cycle() { release(); }

    void run() {
        loop.emplace();
        mixer.emplace();
        mixer->playMusic("$LIB/bgm/title.ogg");
        inputs.emplace();
        request.emplace();
        lua = std::make_unique<Lua>();
        runStartupScript(lua->get());
        digit.emplace();
        callGameMain();
        SceneChangeCommand::runScenes(*loop);
    }

    void release() {
        digit.reset();
        lua.reset();
        request.reset();
        inputs.reset();
        mixer.reset();
        loop.reset();
    }

private:
    // The script's "game_main": no arguments, or in online mode the handle
    // name, a client connected to the host and an empty mail buffer.
    // The connection is read from the start, also while the loop waits
    // (the first scene being made, a pause).
    void callGameMain() {
        int f = pushGameMain(lua->get());
        if (network) {
            // A wait the player ended ends the game here, as at any moment.
            std::shared_ptr<TCPClient> client = handed ? std::move(handed) : connectToRelay(*loop, *network);
            if (!client) {
                lua->clearStack();
                return;
            }
            lua->push(network->handleName.c_str());
            auto buffer = std::make_shared<MailBuffer>();
            libai::Link::of(client, buffer);
            lua->push(client);
            lua->push(buffer);
        }
        {
            LuaWaitingWork waiting(lua->get());
            lua->call(f, 1);
        }
        lua->clearStack();
    }

    std::optional<NetworkArguments> network;
    std::shared_ptr<TCPClient> handed;
    std::optional<VxGameLoop> loop;
    std::optional<VxMixer> mixer;
    std::optional<InputList> inputs;
    std::optional<SceneChangeCommand> request;
    std::optional<Digit> digit;
    std::unique_ptr<Lua> lua;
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
        // Taken before any thread starts (it changes the environment).
        std::shared_ptr<TCPClient> handed = net ? TCPClient::inherited(HOST_CONNECTION_VARIABLE, net->port) : nullptr;
        VxPath_mkdir("$HOME/.zarvik");
        VxPath_chdir("$LIB/");
        if (loadSettings(&settings)) {
            VxScreen::settings.width = settings.screen.width;
            VxScreen::settings.height = settings.screen.height;
            VxScreen::settings.fullscreen = settings.screen.fullscreen;
            VxMixer::settings.volumeOfSE = settings.mixer.volumeOfSE;
            VxMixer::settings.volumeOfMusic = settings.mixer.volumeOfMusic;
        }
        do {
            restarts = false;
            Cycle cycle(net, std::exchange(handed, nullptr));
            cycle.run();
            // A termination request ends the game, restart or not.
        } while (restarts && !VxTermination_requested());
        settings.screen.width = VxScreen::settings.width;
        settings.screen.height = VxScreen::settings.height;
        settings.screen.fullscreen = VxScreen::settings.fullscreen;
        settings.mixer.volumeOfSE = VxMixer::settings.volumeOfSE;
        settings.mixer.volumeOfMusic = VxMixer::settings.volumeOfMusic;
        const std::string failed = saveSettings(&settings);
        // Each line in one write, so a reader of stderr.txt never sees it
        // without its end.
        if (!failed.empty()) std::cerr << failed + "\n" << std::flush;
        return 0;
    } catch (const StartFailureTold&) {
        return -1;
    } catch (const std::exception& e) {
        std::cerr << std::string(e.what()) + "\n" << std::flush;
        return -1;
    }
}
