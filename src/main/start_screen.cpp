// The start-up's own screen: the wait for the relay server and a start
// that fails, in the first font of the data folder (or the caption alone).
#include "main/start_screen.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "vx/file/path.hpp"
#include "vx/font/font.hpp"
#include "vx/net/socket.hpp"
#include "vx/system/gameloop.hpp"
#include "vx/system/screen.hpp"
#include "vx/system/text_screen.hpp"
#include "zarv/mail/relay_failure.hpp"

namespace {

// How long a connect runs before the window says where it connects: one
// that is made at once shows nothing.
constexpr auto CONNECTING_SHOWN_AFTER = std::chrono::milliseconds(500);

bool fontName(const std::string& name) {
    for (const char* ext : {".ttf", ".otf", ".ttc", ".TTF", ".OTF", ".TTC"}) {
        const std::string e(ext);
        if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) return true;
    }
    return false;
}

// Text on the window and in its caption; without a font, in the caption
// alone.
class StartScreen {
public:
    explicit StartScreen(VxGameLoop& l) : loop(l) {}

    void show(const std::string& caption, const std::string& message) {
        text = message;
        screen.setCaption(caption);
        if (!looked) findFont();
        redraw();
    }

    void redraw() {
        if (font && !text.empty()) VxTextScreen_show(screen, *font, text);
    }

    // A black window and the plain title again, once something was shown.
    void clear() {
        if (text.empty()) return;
        text.clear();
        if (font) VxTextScreen_show(screen, *font, "");
        screen.setCaption(VxScreen::TITLE);
    }

    VxGameLoop& loop;
    VxScreen screen;
    std::optional<VxFont> font;
    bool looked = false;  // for a font
    std::string text;

private:
    void findFont() {
        looked = true;
        const std::string folder = VxPath_realPath("$LIB/font");
        std::vector<std::string> names;
        const VxDirectory directory(folder);
        for (VxDirectory::Iterator entry = directory.begin(); entry != directory.end(); ++entry)
            if (fontName(*entry)) names.push_back(*entry);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            try {
                const std::string path = folder + "/" + name;
                font.emplace(path.c_str(), FT_LOAD_DEFAULT);
                font->setPixelSizes(VxTextScreen_pixelSize(screen.getHeight()));
                return;
            } catch (const std::exception&) {
                font.reset();  // not a font after all: the next one
            }
        }
    }
};

void showOn(StartScreen& screen, const std::string& message) {
    // What failed and each reason after it on lines of their own.
    std::string shown = message;
    for (size_t at = shown.find(": "); at != std::string::npos; at = shown.find(": ", at)) shown.replace(at, 2, ":\n");
    screen.show(std::string(VxScreen::TITLE) + ": " + message, shown);
    // Each press, close or request ends the wait; what is left of the time
    // is waited on after anything else.
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::milliseconds(START_FAILURE_SHOWN_MS);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return;
        if (screen.loop.waitForPress(uint32_t(left), [&] { screen.redraw(); })) return;
    }
}

[[noreturn]] void fail(StartScreen& screen, const std::string& message) {
    // One write, as the game's other messages: a reader of stderr.txt never
    // sees the line without its end.
    std::cerr << message + "\n" << std::flush;
    showOn(screen, message);
    throw StartFailureTold();
}

}  // namespace

std::shared_ptr<TCPClient> connectToRelay(VxGameLoop& loop, const NetworkArguments& net) {
    StartScreen screen(loop);
    const char* relayFailure = std::getenv(RELAY_FAILURE_VARIABLE);
    if (relayFailure && *relayFailure) fail(screen, std::string("the relay server couldn't start: ") + relayFailure);

    const std::string where = net.host + " port " + std::to_string(net.port);
    const auto start = std::chrono::steady_clock::now();
    auto goOn = [&] {
        if (screen.text.empty() && std::chrono::steady_clock::now() - start >= CONNECTING_SHOWN_AFTER)
            screen.show(std::string(VxScreen::TITLE) + ": connecting to " + where, "Connecting to " + where);
        loop.waitForPress(0, [&] { screen.redraw(); });
        return !loop.ends();
    };
    try {
        auto client = std::make_shared<TCPClient>(net.host, net.port, goOn);
        screen.clear();
        return client;
    } catch (const ConnectGivenUp&) {
        return nullptr;
    } catch (const std::out_of_range& e) {
        fail(screen, e.what());
    }
}
