// libaction's sound functions on SDL's dummy audio driver, measured in the
// mixed output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "action_fixture.hpp"
#include "support/audio_writers.hpp"
#include "support/tempdir.hpp"
#include "vx/audio/mixer.hpp"
#include "vx/audio/sound_buffer.hpp"
#include "vx/audio/ogg.hpp"
#include "zarv/damage.hpp"

using namespace actiontest;

namespace {

constexpr int kCallbackBytes = 1024;
constexpr double kTonePeak = 0.5 * 32767;  // the music: a tone at half of full scale

class Volumes : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        VxMixer::settings = VxMixer::Settings();
        mixer = std::make_unique<VxMixer>();
        SDL_PauseAudio(1);  // only the test mixes
        testsupport::writeOggVorbis(musicPath, testsupport::sineWave(440.0, 2.0, 22050, 1, 0.5), 1, 22050, {});
        testsupport::writeWav(dir.file("e.wav"), {}, testsupport::pcm16Bytes(std::vector<int16_t>(2048, 1000)));
        effect = VxSoundBuffer::load(dir.file("e.wav").c_str());
    }
    void TearDown() override {
        effect.reset();
        mixer.reset();
        VxMixer::settings = VxMixer::Settings();
        VxOgg::scaleOfVolume = 1.0;
    }

    // The largest sample of the next callbacks.
    int peak(int callbacks) {
        int best = 0;
        std::vector<Uint8> stream(kCallbackBytes);
        for (int c = 0; c < callbacks; ++c) {
            std::fill(stream.begin(), stream.end(), 0);
            VxMixer::Impl::mixAudio(mixer->getImpl().get(), stream.data(), kCallbackBytes);
            for (size_t i = 0; i < stream.size(); i += 2)
                best = std::max(best, std::abs(int(int16_t(stream[i] | stream[i + 1] << 8))));
        }
        return best;
    }
    // An effect of constant 1000 as mixed at the effect volume, the music
    // held meanwhile.
    int effectLevel() {
        mixer->muteMusic();
        VxSoundSource* slot = mixer->playSound(effect.get());
        const int level = peak(1);
        VxMixer::stopSound(slot, effect.get());
        mixer->unmuteMusic();
        return level;
    }
    // The music's peak once the chunk decoded before the last change has
    // played (four callbacks at most), without starting it again.
    int musicPeak() {
        peak(4);
        return peak(8);
    }
    void playMusic() { s.ok("action.playMusic('" + musicPath + "')"); }
    // The peak of the tone at a music setting of `setting` of 255: the
    // square of the setting.
    static double musicAt(int setting) { return kTonePeak * (setting / 255.0) * (setting / 255.0); }

    int music() const { return VxMixer::settings.volumeOfMusic; }

    testsupport::TempDir dir;
    const std::string musicPath = dir.file("m.ogg");
    std::unique_ptr<VxMixer> mixer;
    std::shared_ptr<VxSoundBuffer> effect;
    Script s;
};

// Within the coding noise of the music.
#define EXPECT_MUSIC_AT(setting) EXPECT_NEAR(musicPeak(), musicAt(setting), musicAt(setting) * 0.03 + 2)

TEST_F(Volumes, DefaultsAreAQuarterForEffectsAndASixteenthForMusic) {
    EXPECT_EQ(effectLevel(), 250);  // 32 of 128
    playMusic();
    EXPECT_MUSIC_AT(64);            // (64 / 255) squared
}

TEST_F(Volumes, HalfReachesTheMixerAsItComputesIt) {
    playMusic();
    s.ok("action.setBGMVolume(1, 2)");
    EXPECT_EQ(music(), 127);  // 1 * 255 / 2, saved as such
    EXPECT_MUSIC_AT(127);
    s.ok("action.setSEVolume(1, 2)");
    EXPECT_EQ(effectLevel(), 500);  // 1 * 128 / 2 of 128
    EXPECT_EQ(VxMixer::settings.volumeOfSE, 64) << "the saved effect volume is left alone";
}

TEST_F(Volumes, MusicFollowsItsVolumeWhilePlaying) {
    // Opened silent and raised, or opened loud and lowered: the level of the
    // new setting, never more.
    for (const char* opened : {"0, 1", "1, 1"}) {
        SCOPED_TRACE(opened);
        s.ok(std::string("action.setBGMVolume(") + opened + ")");
        playMusic();
        s.ok("action.setBGMVolume(1, 4)");
        EXPECT_MUSIC_AT(63);
    }
    // 0 silences at once, without waiting for the decoded chunk.
    s.ok("action.setBGMVolume(0, 1)");
    EXPECT_EQ(peak(1), 0);
}

TEST_F(Volumes, ClampedToTheDeviceRange) {
    struct Case {
        const char* args;
        int music, effects;
    } cases[] = {
        {"3, 2", 255, 128},
        {"-1, 2", 0, 0},
        {"1, -2", 0, 0},
        {"-1, -2", 127, 64},
        {"0, 5", 0, 0},
        {"2^40, 3", 255, 128},
        {"1, 2^40", 0, 0},
        {"2^39, 2^40", 127, 64},
        {"7, 7", 255, 128},
    };
    playMusic();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        s.ok(std::string("action.setBGMVolume(") + c.args + ") action.setSEVolume(" + c.args + ")");
        EXPECT_EQ(music(), c.music);
        EXPECT_MUSIC_AT(c.music);
        EXPECT_EQ(effectLevel(), 1000 * c.effects / 128);
    }
}

TEST_F(Volumes, FractionsRoundLikeEveryInteger) {
    struct Case {
        const char* args;
        int music, effects;
    } cases[] = {
        {"3.6, 4", 255, 128},  // 4/4
        {"2.6, 4", 191, 96},   // 3/4
        {"2.5, 4", 127, 64},   // halves to even: 2/4
        {"3.5, 4", 255, 128},  // 4/4
        {"1, 2.4", 127, 64},   // 1/2
        {"0.4, 1", 0, 0},
    };
    playMusic();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        s.ok(std::string("action.setBGMVolume(") + c.args + ") action.setSEVolume(" + c.args + ")");
        EXPECT_EQ(music(), c.music);
        EXPECT_MUSIC_AT(c.music);
        EXPECT_EQ(effectLevel(), 1000 * c.effects / 128);
    }
}

TEST_F(Volumes, ZeroDenominatorChangesNothing) {
    playMusic();
    s.ok("action.setBGMVolume(1, 4) action.setSEVolume(1, 4)");
    for (const char* call :
         {"action.setBGMVolume(1, 0)", "action.setSEVolume(1, 0)", "action.setSEVolume(0, 0)"})
        EXPECT_NE(s.run(call).find("zero denominator"), std::string::npos) << call;
    EXPECT_EQ(music(), 63);
    EXPECT_MUSIC_AT(63);
    EXPECT_EQ(effectLevel(), 250);
}

TEST_F(Volumes, MusicCacheAndFactories) {
    std::string e = s.run("action.playMusic('$LIB/no/such.ogg')");
    EXPECT_NE(e.find("no/such.ogg"), std::string::npos) << e;
    s.ok("action.stopMusic() action.clearResourceCache()\n"
         "assert(type(action.countJoysticks()) == 'number')\n"
         "viewer = action.createDamageViewer()\n"
         "assert(viewer ~= action.createDamageViewer())\n");
    lua_getglobal(s.L(), "viewer");
    auto f = s.lua.toShared<AnimatorFactory>(-1, "viewer");
    lua_pop(s.L(), 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<DamageFactory>(f));
}

}  // namespace
