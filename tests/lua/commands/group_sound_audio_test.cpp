// The sound of a factory list's groups, on SDL's dummy audio driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "lua/commands/factories.hpp"
#include "lua/host/host.hpp"
#include "support/audio_writers.hpp"
#include "support/tempdir.hpp"
#include "vx/audio/mixer.hpp"

namespace {

TEST(GroupSound, PlaysOnceWhenTheGroupEnters) {
    // Overwrite flag 0 keeps any audio driver already set in the environment; otherwise SDL's
    // dummy driver lets the mixer open without a sound device.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    testsupport::TempDir dir;
    const std::string path = dir.file("bell.wav");
    testsupport::writeWav(path, testsupport::WavFormat(),
                          testsupport::pcm16Bytes(testsupport::sineWave(440, 2.0, 22050, 1, 0.5)));
    VxMixer mixer;
    luahost::Host host;
    host.enter();
    auto list = std::make_shared<libcommands::AnimatorFactoryList>();
    // A path with no file is refused with std::out_of_range before the bell is added.
    EXPECT_THROW(list->addSound(dir.file("missing.wav").c_str()), std::out_of_range);
    list->addSound(path.c_str());
    auto buffer = VxSoundBuffer::load(path.c_str());
    // Counts the mixer's sources that hold the bell's buffer, so each started play of it counts
    // once.
    auto playing = [&] {
        int n = 0;
        for (const VxSoundSource& s : mixer.getImpl()->sources) n += s.has(buffer.get()) ? 1 : 0;
        return n;
    };
    auto group = list->create();
    EXPECT_EQ(playing(), 0) << "made, not entered";
    // Adding the group to the scene is what enters it, so the count goes from 0 to 1 here.
    host.scene->addChild(group, 0.0);
    EXPECT_EQ(playing(), 1);
    host.scene->addChild(list->create(), 0.0);
    EXPECT_EQ(playing(), 1) << "the same sound restarts in its slot (tagged by the buffer)";
}

}  // namespace
