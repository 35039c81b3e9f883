/*
 * Synthesises the demo's sound effects and music as 16-bit mono samples at SOUND_RATE. Each effect
 * gives render a function of time that returns one sample. render clamps each sample to -1..1 and
 * scales it by 30000. Every render call starts a fresh noise generator, so the output is the same
 * on every run. arpeggio writes music directly, one note of `beat` seconds after another, with a
 * bass held under each bar.
 */
#include "sounds.hpp"

#include <algorithm>
#include <cmath>

namespace demodata {

namespace {

constexpr double PI = 3.14159265358979;

// Deterministic noise in -1..1.
struct Noise {
    // A linear congruential step, wrapping modulo 2^32.
    uint32_t state = 12345;
    double next() {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^23, minus 1: 0 maps to -1 and 2^24 - 1 to just under +1.
        return double(state >> 8) / double(1u << 23) - 1.0;
    }
};

std::vector<int16_t> render(double seconds, double (*sample)(double t, Noise& noise)) {
    Noise noise;
    // The count is truncated: 0.25 s gives 5512 samples, not 5512.5.
    const int n = int(seconds * SOUND_RATE);
    std::vector<int16_t> out(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        // The clamp comes before the scaling, so the int16_t conversion stays in range; 30000
        // leaves headroom below 32767.
        const double v = std::clamp(sample(double(i) / SOUND_RATE, noise), -1.0, 1.0);
        out[size_t(i)] = int16_t(v * 30000);
    }
    return out;
}

// Attack of 5 ms, then an exponential decay of the given time constant.
double envelope(double t, double decay) { return std::min(1.0, t / 0.005) * std::exp(-t / decay); }

}  // namespace

std::vector<int16_t> slashSound() {
    return render(0.25, [](double t, Noise& noise) {
        // Noise through a one-pole low-pass whose corner falls with time.
        static thread_local double last = 0;
        // The filter state is static and outlives the call, so it is reset at the first sample of
        // each rendering.
        if (t == 0) last = 0;
        // The coefficient falls from 0.65 at the start to about 0.6 * e^-2 + 0.05, or 0.13, at
        // 0.25 s, darkening the noise.
        const double k = 0.6 * std::exp(-t * 8) + 0.05;
        last += k * (noise.next() - last);
        return 1.6 * last * envelope(t, 0.08);
    });
}

std::vector<int16_t> hitSound() {
    return render(0.3, [](double t, Noise& noise) {
        // The phase (90 - 120t)t has an instantaneous frequency of 90 - 240t Hz, falling from 90
        // Hz to 18 Hz at 0.3 s.
        const double thump = std::sin(2 * PI * (90 - 120 * t) * t) * envelope(t, 0.09);
        const double crack = noise.next() * envelope(t, 0.015);
        return 0.7 * thump + 0.5 * crack;
    });
}

std::vector<int16_t> guardSound() {
    return render(0.5, [](double t, Noise&) {
        // Three partials at non-integer ratios, weighted 1, 0.6 and 0.4; their peak sum of 2 times
        // 0.4 stays within 0.8.
        const double e = envelope(t, 0.15);
        return 0.4 * e * (std::sin(2 * PI * 1250 * t) + 0.6 * std::sin(2 * PI * 1873 * t) +
                          0.4 * std::sin(2 * PI * 2611 * t));
    });
}

std::vector<int16_t> downSound() {
    return render(0.6, [](double t, Noise& noise) {
        // The instantaneous frequency is 60 - 60t Hz, from 60 Hz down to 24 Hz at 0.6 s, under a
        // burst of noise with a 50 ms decay.
        return 0.8 * std::sin(2 * PI * (60 - 30 * t) * t) * envelope(t, 0.2) + 0.2 * noise.next() * envelope(t, 0.05);
    });
}

std::vector<int16_t> pickSound() {
    return render(0.35, [](double t, Noise&) {
        const double f = t < 0.12 ? 988 : 1319;
        // The envelope restarts at 0.12 s, so the second note gets its own attack.
        const double local = t < 0.12 ? t : t - 0.12;
        return 0.5 * std::sin(2 * PI * f * t) * envelope(local, 0.08);
    });
}

std::vector<int16_t> shoutVoice() {
    return render(0.45, [](double t, Noise& noise) {
        // A buzz at a rising pitch shaped by two formants of an "a".
        const double pitch = 180 + 120 * t;
        double v = 0;
        for (int h = 1; h <= 20; ++h) {
            const double f = pitch * h;
            // Each harmonic's gain is the sum of Gaussians centred at 800 Hz (width 250) and 1200
            // Hz (width 300), plus a 0.2/h floor. For example, harmonic 4 at t = 0 is 720 Hz,
            // giving about 0.90 + 0.05 + 0.05, or 1.0.
            const double gain = std::exp(-std::pow((f - 800) / 250, 2)) + 0.7 * std::exp(-std::pow((f - 1200) / 300, 2)) +
                                0.2 / h;
            v += gain * std::sin(2 * PI * pitch * h * t);
        }
        // A 30 ms rise and a 100 ms fall ending at 0.45 s, just past the last sample.
        const double e = std::min(1.0, t / 0.03) * std::min(1.0, (0.45 - t) / 0.1);
        return 0.25 * e * v + 0.03 * noise.next() * e;
    });
}

std::vector<int16_t> arpeggio(const std::vector<double>& notes, double beat, int barNotes, double bassRatio) {
    std::vector<int16_t> out;
    // Truncated samples per note; the output holds notes.size() times this many samples.
    const size_t perBeat = size_t(beat * SOUND_RATE);
    for (size_t i = 0; i < notes.size(); ++i) {
        // The bass is the first note of the current bar times bassRatio: with barNotes 6, note 7
        // takes note 6.
        const double bass = notes[i / size_t(barNotes) * size_t(barNotes)] * bassRatio;
        for (size_t k = 0; k < perBeat; ++k) {
            const double t = double(k) / SOUND_RATE;
            // Time since the bar began, so the bass keeps one continuous phase across the bar's
            // notes.
            const double tb = double((i % size_t(barNotes)) * perBeat + k) / SOUND_RATE;
            // Soft attack and release so neither the notes nor the loop click.
            const double edge = std::min(1.0, std::min(double(k), double(perBeat - k)) / (0.02 * SOUND_RATE));
            const double lead = std::sin(2 * PI * notes[i] * t) * std::exp(-t * 3) * edge;
            const double barLength = beat * barNotes;
            // The bass fades over 30 ms at both ends of its bar.
            const double bassEdge = std::min(1.0, std::min(tb, barLength - tb) / 0.03);
            const double low = std::sin(2 * PI * bass * tb) * bassEdge;
            out.push_back(int16_t(std::clamp(0.22 * lead + 0.12 * low, -1.0, 1.0) * 30000));
        }
    }
    return out;
}

std::vector<int16_t> titleMusic() {
    // Two bars of six notes, played twice: 24 notes of 7350 samples each, which is 8 s, with the
    // bass at 110 Hz and 98 Hz.
    const std::vector<double> bar = {220.0, 277.18, 329.63, 440.0, 329.63, 277.18,
                                     196.0, 246.94, 293.66, 392.0, 293.66, 246.94};
    std::vector<double> notes(bar);
    notes.insert(notes.end(), bar.begin(), bar.end());
    return arpeggio(notes, 1.0 / 3, 6, 0.5);
}

std::vector<int16_t> fieldMusic() {
    // A brisk minor run: Am, F, C, G, four notes each, twice.
    const std::vector<double> bars = {440.0, 523.25, 659.26, 523.25, 349.23, 440.0, 523.25, 440.0,
                                      392.0, 523.25, 659.26, 523.25, 392.0, 493.88, 587.33, 493.88};
    std::vector<double> notes(bars);
    notes.insert(notes.end(), bars.begin(), bars.end());
    // Bars of 4 notes of 5512 samples each, with the bass two octaves down; for example 440 Hz
    // gives 110 Hz.
    return arpeggio(notes, 0.25, 4, 0.25);
}

}  // namespace demodata
