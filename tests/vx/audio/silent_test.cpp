// A mixer without a sound device: one line says so, then every sound and
// music call does nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/audio_writers.hpp"
#include "support/tempdir.hpp"
#include "vx/audio/mixer.hpp"
#include "vx/audio/sound_buffer.hpp"

namespace {

const char* const kLine = "sound is off: couldn't open the audio device: No available audio device\n";
const std::vector<int16_t> silence(512, 0);

// One callback of 512 samples, mixed as the device would.
std::vector<int16_t> mix(const VxMixer& mixer) {
    std::vector<Uint8> stream(1024, 0);
    VxMixer::Impl::mixAudio(mixer.getImpl().get(), stream.data(), int(stream.size()));
    std::vector<int16_t> out(512);
    for (size_t i = 0; i < out.size(); ++i) out[i] = int16_t(stream[2 * i] | stream[2 * i + 1] << 8);
    return out;
}

}  // namespace

TEST(SilentMixer, PlaysOnWithoutADevice) {
    setenv("SDL_AUDIODRIVER", "none", 1);  // no such driver
    testsupport::TempDir dir;
    const std::string wav = dir.file("a.wav");
    testsupport::writeWav(wav, {}, testsupport::pcm16Bytes(std::vector<int16_t>(1000, 100)));

    ::testing::internal::CaptureStderr();
    {
        VxMixer mixer;
        const auto& impl = *mixer.getImpl();
        EXPECT_TRUE(impl.silent);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), kLine);

        // Sounds are not even read: a missing file is no error either.
        auto sound = VxSoundBuffer::load(wav.c_str());
        EXPECT_EQ(sound->size(), 0u);
        EXPECT_EQ(VxSoundBuffer::load(dir.file("missing.wav").c_str())->size(), 0u);
        // Every play answers a slot that stopSound takes, and nothing sounds.
        int tag = 0;
        VxSoundSource* slot = mixer.playSound(sound.get());
        ASSERT_NE(slot, nullptr);
        mixer.playSound(sound.get(), &tag);
        mixer.playSound(sound.get(), &tag, 100);
        VxMixer::stopSound(mixer.playSound(sound.get(), &tag, Vector3d(1, 2, 3)), &tag);
        VxMixer::stopSound(slot, &tag);
        EXPECT_EQ(mix(mixer), silence);

        mixer.playMusic(dir.file("missing.ogg").c_str());
        EXPECT_EQ(impl.currentMusic, nullptr);
        mixer.muteMusic();
        mixer.unmuteMusic();
        mixer.stopMusic();

        // Volumes are kept as ever, for the settings file and the scripts.
        mixer.setMusicVolume(Fraction(1, 2));
        mixer.setSEVolume(Fraction(1, 4));
        EXPECT_EQ(VxMixer::settings.volumeOfMusic, 127);
        EXPECT_EQ(mixer.getSEVolume().n, 32);
    }

    // A later state tries again, quietly; with a device, sound is back.
    ::testing::internal::CaptureStderr();
    {
        VxMixer again;
        EXPECT_TRUE(again.getImpl()->silent);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    VxMixer mixer;
    EXPECT_FALSE(mixer.getImpl()->silent);
    SDL_PauseAudio(1);  // only the test mixes
    auto sound = VxSoundBuffer::load(wav.c_str());
    mixer.playSound(sound.get());
    EXPECT_EQ(mix(mixer), std::vector<int16_t>(512, 100 * 32 / 128));
}
