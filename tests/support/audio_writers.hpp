#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writers/audio.hpp"

// Sounds for tests beside the writers.
namespace testsupport {

using namespace writers;

// Deterministic white noise (a fixed linear congruential sequence).
std::vector<int16_t> noiseWave(double seconds, int rate, int channels, double amplitude, uint32_t seed = 1);

}  // namespace testsupport
