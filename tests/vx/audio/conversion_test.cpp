// Sounds and looping music at the rates people ship, mixed into a buffer on
// SDL's dummy driver: the right length, the right pitch and no noise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/audio_writers.hpp"
#include "support/tempdir.hpp"
#include "vx/audio/mixer.hpp"
#include "vx/audio/sound_buffer.hpp"
#include "vx/audio/ogg.hpp"

namespace {

constexpr double kTone = 440.0;
constexpr double kAmplitude = 0.5;  // of full scale
constexpr int kCallbackBytes = 1024;

// Frames [from, to) of a tone `frames` long that fades in and out over
// 20 ms, so that its edges stay within the band of every rate, and that is
// at its peak in the middle; every channel the same.
std::vector<int16_t> tone(int rate, int channels, size_t frames, size_t from, size_t to) {
    const double fade = 0.02 * rate;
    const double phase = M_PI / 2 - 2.0 * M_PI * kTone * double(frames / 2) / rate;
    std::vector<int16_t> out;
    for (size_t i = from; i < to; ++i) {
        const double edge = std::min(double(i), double(frames - 1 - i)) / fade;
        const double gain = edge >= 1.0 ? 1.0 : 0.5 - 0.5 * std::cos(M_PI * edge);
        const double v = gain * kAmplitude * std::sin(2.0 * M_PI * kTone * double(i) / rate + phase);
        out.insert(out.end(), size_t(channels), int16_t(std::lround(v * 32767.0)));
    }
    return out;
}

std::vector<int16_t> join(std::vector<int16_t> a, const std::vector<int16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What the mixed output is measured by.
struct Tone {
    double frequency = 0.0;
    int peak = 0;
};

// The pitch from the rising zero crossings between from and to, and the
// largest magnitude there.
Tone measure(const std::vector<int16_t>& x, size_t from, size_t to) {
    Tone t;
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = from; i + 1 < to; ++i) {
        t.peak = std::max(t.peak, std::abs(int(x[i])));
        if (x[i] < 0 && x[i + 1] >= 0) {
            const double at = double(i) + double(-x[i]) / double(x[i + 1] - x[i]);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings > 1) t.frequency = (crossings - 1) * 22050.0 / (last - first);
    return t;
}

// The largest step between neighbouring samples.
int largestJump(const std::vector<int16_t>& x) {
    int jump = 0;
    for (size_t i = 1; i < x.size(); ++i) jump = std::max(jump, std::abs(int(x[i]) - int(x[i - 1])));
    return jump;
}

// The starts of the tone: the first loud sample after a long quiet run.
std::vector<size_t> onsets(const std::vector<int16_t>& x) {
    const int loud = int(kAmplitude * 32767 / 8);
    std::vector<size_t> found;
    size_t quiet = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        if (std::abs(int(x[i])) < loud) {
            ++quiet;
            continue;
        }
        if (quiet >= 1000) found.push_back(i);
        quiet = 0;
    }
    return found;
}

// The longest run of quiet samples between from and to.
size_t longestQuiet(const std::vector<int16_t>& x, size_t from, size_t to) {
    const int quiet = int(kAmplitude * 32767 / 16);
    size_t run = 0, longest = 0;
    for (size_t i = from; i < to && i < x.size(); ++i) {
        run = std::abs(int(x[i])) < quiet ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

struct Case {
    int rate;
    int channels;
    size_t frames;  // of the tone
};

std::string describe(const Case& c) {
    return std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels, " + std::to_string(c.frames) +
           " frames";
}

class Conversion : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        VxMixer::settings = VxMixer::Settings();
        VxMixer::settings.volumeOfMusic = 255;  // music at its decoded level
        mixer = std::make_unique<VxMixer>();
        SDL_PauseAudio(1);  // only the test mixes
        ASSERT_EQ(mixer->getImpl()->spec.freq, 22050);
        ASSERT_EQ(mixer->getImpl()->spec.channels, 1);
    }
    void TearDown() override {
        mixer.reset();
        VxMixer::settings = VxMixer::Settings();
        VxOgg::scaleOfVolume = 1.0;
    }

    std::vector<int16_t> mix(size_t samples) {
        std::vector<int16_t> out;
        std::vector<Uint8> stream(kCallbackBytes);
        while (out.size() < samples) {
            std::fill(stream.begin(), stream.end(), 0);
            VxMixer::Impl::mixAudio(mixer->getImpl().get(), stream.data(), kCallbackBytes);
            for (size_t i = 0; i < stream.size(); i += 2) out.push_back(int16_t(stream[i] | stream[i + 1] << 8));
        }
        return out;
    }

    // Every case of the rate: mono and stereo, an even and an odd length.
    std::vector<Case> cases() const {
        const int rate = GetParam();
        std::vector<Case> all;
        for (int channels : {1, 2})
            for (size_t extra : {0, 1}) all.push_back({rate, channels, size_t(rate) + extra});
        return all;
    }

    testsupport::TempDir dir;
    std::unique_ptr<VxMixer> mixer;
};

// A clean tone of this level at the device's rate steps by at most this;
// the margin covers rounding and the coding noise of Ogg Vorbis.
const int kCleanJump = int(std::ceil(kAmplitude * 32767 * 2 * std::sin(M_PI * kTone / 22050)));
const int kJumpLimit = kCleanJump + kCleanJump / 20;

void expectClean(const std::vector<int16_t>& out, size_t from, size_t to) {
    const Tone t = measure(out, from, to);
    EXPECT_NEAR(t.frequency, kTone, kTone * 0.005);
    EXPECT_NEAR(t.peak, kAmplitude * 32767, kAmplitude * 32767 * 0.05);
}

}  // namespace

TEST_P(Conversion, WavesKeepTheirLengthAndPitch) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(describe(c));
        const std::string path = dir.file("tone" + std::to_string(c.channels) + "_" + std::to_string(c.frames) + ".wav");
        testsupport::writeWav(path, {1, uint16_t(c.channels), uint32_t(c.rate), 16},
                              testsupport::pcm16Bytes(tone(c.rate, c.channels, c.frames, 0, c.frames)));
        auto sound = VxSoundBuffer::load(path.c_str());
        EXPECT_NEAR(double(sound->size() / 2), double(c.frames) * 22050 / c.rate, 1.0);

        VxSoundSource* slot = mixer->playSound(sound.get(), nullptr, SDL_MIX_MAXVOLUME);
        const std::vector<int16_t> out = mix(sound->size() / 2 + 2048);
        EXPECT_TRUE(slot->available());
        expectClean(out, 0, sound->size() / 2);
        EXPECT_LE(largestJump(out), kJumpLimit);
    }
}

TEST_P(Conversion, ShortWavesKeepTheirLength) {
    // The resampler's filter holds the last few dozen frames until the end.
    for (size_t frames : {64, 7}) {
        SCOPED_TRACE(std::to_string(frames) + " frames");
        const std::string path = dir.file("short" + std::to_string(frames) + ".wav");
        testsupport::writeWav(path, {1, 1, uint32_t(GetParam()), 16},
                              testsupport::pcm16Bytes(std::vector<int16_t>(frames, 8000)));
        EXPECT_NEAR(double(VxSoundBuffer::load(path.c_str())->size() / 2), double(frames) * 22050 / GetParam(), 1.0);
    }
}

TEST_P(Conversion, LoopingMusicKeepsItsLengthAndPitchWithoutNoise) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(describe(c));
        // The file starts in the middle of the tone and ends with its first
        // half, so the loop point lies inside the tone, at its peak.
        const size_t silent = size_t(c.rate / 4), half = c.frames / 2;
        const std::string path = dir.file("tone" + std::to_string(c.channels) + "_" + std::to_string(c.frames) + ".ogg");
        const auto samples = join(join(tone(c.rate, c.channels, c.frames, half, c.frames),
                                       std::vector<int16_t>(silent * size_t(c.channels), 0)),
                                  tone(c.rate, c.channels, c.frames, 0, half));
        testsupport::writeOggVorbis(path, samples, c.channels, c.rate, {}, 0.5f);
        mixer->playMusic(path.c_str());
        const double loop = double(c.frames + silent) * 22050 / c.rate;
        const std::vector<int16_t> out = mix(size_t(loop * 4.2));
        mixer->stopMusic();

        // Three whole loops, each as long as the file, each a clean tone
        // across the loop point.
        const std::vector<size_t> starts = onsets(out);
        ASSERT_EQ(starts.size(), 4u);
        for (size_t k = 0; k + 1 < starts.size(); ++k) {
            SCOPED_TRACE("loop " + std::to_string(k + 1));
            EXPECT_NEAR(double(starts[k + 1] - starts[k]), loop, loop * 0.005);
            expectClean(out, starts[k], starts[k] + size_t(loop * 0.75));
        }
        // The first pass starts at the peak, a step of its own; the loop
        // points do not.
        EXPECT_LE(largestJump(std::vector<int16_t>(out.begin() + 256, out.end())), kJumpLimit);
    }
}

TEST_P(Conversion, MusicLoopsOnItsLoopSample) {
    // Two seconds of silence, a second at 660 Hz and one at 440 Hz, looping
    // from 2.0 s; quality 0.3 is the encoder's default. A seek that lands
    // early plays silence at the seam, one that lands late a shorter 660.
    const int rate = GetParam();
    const std::string path = dir.file("loop.ogg");
    const auto samples = join(join(std::vector<int16_t>(size_t(2 * rate), 0),
                                   testsupport::sineWave(660.0, 1.0, rate, 1, kAmplitude)),
                              testsupport::sineWave(440.0, 1.0, rate, 1, kAmplitude));
    testsupport::writeOggVorbis(path, samples, 1, rate, {"LOOP=2.0"}, 0.3f);
    mixer->playMusic(path.c_str());
    const std::vector<int16_t> out = mix(size_t(22050 * 6.5));
    mixer->stopMusic();

    for (size_t seam : {4 * 22050, 6 * 22050}) {
        SCOPED_TRACE("seam at " + std::to_string(seam / 22050) + " s");
        EXPECT_LT(longestQuiet(out, seam - 22050 / 2, seam + 22050 / 2), 30u);
        EXPECT_NEAR(measure(out, seam - 22050 * 9 / 10, seam - 100).frequency, 440.0, 440.0 * 0.005);
        EXPECT_NEAR(measure(out, seam + 100, seam + 22050 * 9 / 10).frequency, 660.0, 660.0 * 0.005);
    }
    EXPECT_GE(longestQuiet(out, 0, 2 * 22050), size_t(22050 * 19 / 10)) << "the first pass starts with silence";
}

TEST_P(Conversion, ChainedMusicPlaysItsLinksInOrderAtTheirOwnRates) {
    // A mono link at the rate of the case, then a stereo one at another.
    const int first = GetParam(), second = first == 44100 ? 32000 : 44100;
    const std::string path = dir.file("chain.ogg");
    testsupport::writeChainedOgg(path, {{testsupport::sineWave(441.0, 1.0, first, 1, kAmplitude), 1, first, {}},
                                        {testsupport::sineWave(882.0, 1.0, second, 2, kAmplitude), 2, second, {}}});
    mixer->playMusic(path.c_str());
    const std::vector<int16_t> out = mix(size_t(22050 * 3));
    mixer->stopMusic();

    // The first link, the second, and from the start again.
    const struct {
        double from, to, frequency;
    } parts[] = {{0.1, 0.9, 441.0}, {1.1, 1.9, 882.0}, {2.1, 2.9, 441.0}};
    for (const auto& p : parts) {
        SCOPED_TRACE(std::to_string(p.from) + " s");
        const Tone t = measure(out, size_t(p.from * 22050), size_t(p.to * 22050));
        EXPECT_NEAR(t.frequency, p.frequency, p.frequency * 0.005);
        EXPECT_NEAR(t.peak, kAmplitude * 32767, kAmplitude * 32767 * 0.05);
    }
    EXPECT_LT(longestQuiet(out, 0, out.size()), 30u);
}

INSTANTIATE_TEST_SUITE_P(Rates, Conversion, ::testing::Values(8000, 11025, 16000, 22050, 32000, 44100, 48000),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });
