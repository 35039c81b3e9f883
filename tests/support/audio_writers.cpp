#include "support/audio_writers.hpp"

#include <cmath>

namespace testsupport {

std::vector<int16_t> noiseWave(double seconds, int rate, int channels, double amplitude, uint32_t seed) {
    const size_t count = size_t(seconds * rate) * size_t(channels);
    std::vector<int16_t> out(count);
    uint32_t x = seed;
    for (auto& v : out) {
        x = x * 1664525u + 1013904223u;
        v = int16_t(std::lround(amplitude * (double(x >> 16) / 32768.0 - 1.0) * 32767.0));
    }
    return out;
}

}  // namespace testsupport
