// The demo's title built by its own scripts on the Lua test host, with a
// mouse the test moves: a step of "Music volume" is heard at once, in the
// title's music that was already playing (the mixer gives a new volume only
// to music started after it).
#include <gtest/gtest.h>

#include <SDL/SDL.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "lua/host/host.hpp"
#include "support/fake_input.hpp"
#include "support/gl_test.hpp"
#include "vx/audio/mixer.hpp"
#include "vx/file/path.hpp"
#include "zarv/input.hpp"

namespace {

// The title as the start-up script builds it, its log kept in `lines`, the
// music at 1/4. The options are not written: the data folder is every
// test's.
const char* const BUILD = R"(
lines = {}
print = function(line) lines[#lines + 1] = line end
local Z = assert(loadfile("scene.lua"))(action, ai, commands, commands2, enemy, machine, particle, terrain, widget)
Z.save = function() end
Z.options.music = 1
action.setBGMVolume(1, 4)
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

TEST(DemoTitle, AMusicVolumeStepIsHeardAtOnce) {
    testsupport::sharedLoop();  // the figures' textures need a GL context
    VxPath_setExeDirForTesting(ZARVIK_DEMO_DIR);
    VxPath_realPath("$LIB/");
    auto driver = std::make_shared<testsupport::FakeDriver>();
    InputDriver_set(driver);
    InputList inputs;
    VxMixer::settings = VxMixer::Settings();
    VxMixer mixer;
    SDL_PauseAudio(1);  // only the test takes music from the mixer
    {
        luahost::Host host;
        host.ok(BUILD);
        const std::shared_ptr<NodeAnimator> title = host.node("title");
        title->executeEnterR(Animator::Event(Animator::Event::ENTER));
        const auto frame = [&] { title->executeR(luahost::updateEvent(1.0)); };
        const auto logged = [&](const std::string& line) {
            host.ok("seen = logged('" + line + "')");
            return host.boolean("seen");
        };
        for (int i = 0; i < 20; ++i) frame();  // the scene has zoomed in
        const double quarter = musicLevel(*mixer.getImpl(), 0.5);
        ASSERT_GT(quarter, 100.0) << "the title's music plays";

        // The pointer down the middle until the music volume's row has the
        // focus, then a click there.
        for (int y = 0; y < driver->H && !logged("demo: title focus 2"); y += 4) {
            driver->mx = driver->W / 2;
            driver->my = y;
            frame();
        }
        ASSERT_TRUE(logged("demo: title focus 2"));
        driver->mask = 1;
        frame();
        driver->mask = 0;
        frame();
        ASSERT_TRUE(logged("demo: music volume 2/4"));
        // The same music from its start, its level the square of the
        // setting's: from 1/4 to 2/4 four times as loud.
        const double half = musicLevel(*mixer.getImpl(), 0.5);
        EXPECT_NEAR(half / quarter, 4.0, 0.2) << quarter << " then " << half;
        title->removeChildren();
    }
    InputDriver_set(nullptr);
}

}  // namespace
