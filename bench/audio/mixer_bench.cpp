// Mixing cost of one callback, the cost of music at 22,050 and 48,000 Hz (and
// of its conversion alone) as shares of real time, and how long playMusic
// holds the audio lock.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/audio_writers.hpp"
#include "support/tempdir.hpp"
#include "vx/audio/converter.hpp"
#include "vx/audio/mixer.hpp"
#include "vx/audio/sound_buffer.hpp"
#include "vx/audio/ogg.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCallbackBytes = 1024;                  // 512 samples, 16-bit mono
constexpr double kBudgetSeconds = 512.0 / 22050.0;    // 23.2 ms of sound per callback

const bool driverChosen = [] { return setenv("SDL_AUDIODRIVER", "dummy", 0) == 0; }();

struct Fixture {
    testsupport::TempDir dir;
    std::string music;    // 22,050 Hz stereo: decoded, mixed down, no resampling
    std::string music48;  // 48,000 Hz stereo: resampled as well
    VxMixer mixer;
    std::shared_ptr<VxSoundBuffer> sound;
    int tags[VxMixer::kSlots] = {};

    Fixture() {
        SDL_PauseAudio(1);  // only the benchmark calls the callback
        music = dir.file("music.ogg");
        testsupport::writeOggVorbis(music, testsupport::noiseWave(10.0, 22050, 2, 0.3), 2, 22050,
                                    {"LOOP=1.0", "REPLAYGAIN_TRACK_GAIN=2.0 dB", "REPLAYGAIN_TRACK_PEAK=0.5"}, 0.4f);
        music48 = dir.file("music48.ogg");
        testsupport::writeOggVorbis(music48, testsupport::noiseWave(10.0, 48000, 2, 0.3), 2, 48000, {"LOOP=1.0"}, 0.4f);
        const std::string wav = dir.file("se.wav");
        testsupport::writeWav(wav, {}, testsupport::pcm16Bytes(testsupport::noiseWave(5.0, 22050, 1, 0.2)));
        sound = VxSoundBuffer::load(wav.c_str());
    }

    void keepSlotsBusy() {
        for (int i = 0; i < VxMixer::kSlots; ++i)
            if (mixer.getImpl()->sources[size_t(i)].available()) mixer.playSound(sound.get(), &tags[i], 100);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void mixLoop(benchmark::State& state, bool busy) {
    Fixture& f = fixture();
    (void)driverChosen;
    if (busy) {
        f.mixer.playMusic(f.music.c_str());
    } else {
        f.mixer.stopMusic();
        for (auto& s : f.mixer.getImpl()->sources) s.stop();
    }
    std::vector<Uint8> stream(kCallbackBytes);
    double seconds = 0.0;
    for (auto _ : state) {
        if (busy) f.keepSlotsBusy();
        std::fill(stream.begin(), stream.end(), 0);
        const auto t0 = Clock::now();
        VxMixer::Impl::mixAudio(f.mixer.getImpl().get(), stream.data(), kCallbackBytes);
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        benchmark::DoNotOptimize(stream.data());
    }
    state.counters["us_per_callback"] = seconds / double(state.iterations()) * 1e6;
    state.counters["budget_fraction"] = seconds / double(state.iterations()) / kBudgetSeconds;
}

// Baseline: the callback with nothing to play.
void BM_MixIdle(benchmark::State& state) { mixLoop(state, false); }
// 16 busy effect slots and stereo music decoded and converted to mono.
void BM_Mix16SlotsAndMusic(benchmark::State& state) { mixLoop(state, true); }

// Music alone through the callback (decoding, conversion, mixing), as a
// share of the time the sound it makes lasts.
void BM_MusicAlone(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto& s : f.mixer.getImpl()->sources) s.stop();
    f.mixer.playMusic(state.range(0) == 48000 ? f.music48.c_str() : f.music.c_str());
    std::vector<Uint8> stream(kCallbackBytes);
    double seconds = 0.0;
    for (auto _ : state) {
        std::fill(stream.begin(), stream.end(), 0);
        const auto t0 = Clock::now();
        VxMixer::Impl::mixAudio(f.mixer.getImpl().get(), stream.data(), kCallbackBytes);
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        benchmark::DoNotOptimize(stream.data());
    }
    f.mixer.stopMusic();
    state.counters["real_time_share"] = seconds / double(state.iterations()) / kBudgetSeconds;
}

// Conversion alone: decoded 16-bit stereo chunks of 4096 bytes at a rate,
// converted to the device's format, as a share of the time they last.
void BM_ConvertStereoChunk(benchmark::State& state) {
    Fixture& f = fixture();
    const int rate = int(state.range(0));
    VxAudioConverter converter(AUDIO_S16LSB, 2, rate, f.mixer.getImpl()->spec);
    const std::string pcm = testsupport::pcm16Bytes(testsupport::noiseWave(1.0, rate, 2, 0.3));
    std::vector<Uint8> out;
    out.reserve(converter.outputBound(1024));
    size_t at = 0;
    for (auto _ : state) {
        if (at + 4096 > pcm.size()) at = 0;
        out.clear();
        converter.convert(reinterpret_cast<const Uint8*>(pcm.data()) + at, 4096, false, out);
        at += 4096;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024);
    state.counters["real_time_share"] =
        benchmark::Counter(1024.0 / rate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A thread that takes and releases the audio lock without pause and keeps
// the longest wait; that wait bounds how long anyone else held the lock.
enum class Work { Sleep, PlayMusic, OpenUnderLock };

void lockWait(benchmark::State& state, Work work) {
    Fixture& f = fixture();
    std::atomic<bool> stop{false};
    std::vector<long long> waits;
    waits.reserve(1 << 22);
    std::thread prober([&] {
        while (!stop) {
            const auto t0 = Clock::now();
            SDL_LockAudio();
            const auto waited = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
            SDL_UnlockAudio();
            if (waits.size() < waits.capacity()) waits.push_back(waited);
            std::this_thread::yield();
        }
    });
    double seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        switch (work) {
        case Work::Sleep:
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            break;
        case Work::PlayMusic:
            f.mixer.playMusic(f.music.c_str());
            break;
        case Work::OpenUnderLock: {
            // For comparison: a stream opened and closed inside the lock.
            SDL_LockAudio();
            { VxOgg ogg(f.music.c_str()); }
            SDL_UnlockAudio();
            break;
        }
        }
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    stop = true;
    prober.join();
    std::sort(waits.begin(), waits.end());
    if (!waits.empty()) {
        state.counters["longest_lock_wait_us"] = double(waits.back()) / 1e3;
        state.counters["p999_lock_wait_us"] = double(waits[waits.size() * 999 / 1000]) / 1e3;
    }
    state.counters["call_us"] = seconds / double(state.iterations()) * 1e6;
}

// Baseline: the prober alone.
void BM_LockWaitIdle(benchmark::State& state) { lockWait(state, Work::Sleep); }
// playMusic opens and parses the file, then swaps it in under the lock.
void BM_LockWaitPlayMusic(benchmark::State& state) { lockWait(state, Work::PlayMusic); }
// Reference: opening the file with the lock held, as playMusic must not.
void BM_LockWaitOpenUnderLock(benchmark::State& state) { lockWait(state, Work::OpenUnderLock); }

}  // namespace

BENCHMARK(BM_MixIdle);
BENCHMARK(BM_Mix16SlotsAndMusic);
BENCHMARK(BM_MusicAlone)->Arg(22050)->Arg(48000);
BENCHMARK(BM_ConvertStereoChunk)->Arg(22050)->Arg(44100)->Arg(48000);
BENCHMARK(BM_LockWaitIdle)->Iterations(500)->UseRealTime();
BENCHMARK(BM_LockWaitPlayMusic)->Iterations(500)->UseRealTime();
BENCHMARK(BM_LockWaitOpenUnderLock)->Iterations(500)->UseRealTime();
