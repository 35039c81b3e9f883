// Sounds for tests beside the writers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writers/audio.hpp"

namespace testsupport {

using namespace writers;

// Deterministic white noise (a fixed linear congruential sequence).
std::vector<int16_t> noiseWave(double seconds, int rate, int channels, double amplitude, uint32_t seed = 1);

// The 40 bytes of an extensible "fmt " chunk (format 0xFFFE) whose
// sub-format is the format tag `subFormat` (1 PCM, 3 float).
std::string wavExtensibleFormatChunk(uint16_t subFormat, uint16_t channels, uint32_t rate, uint16_t bits);

// The "fmt " chunk (20 bytes) and `blocks` blocks of mono IMA ADPCM, 36
// bytes and 65 samples each, that decode to `value` throughout.
std::string imaAdpcmFormatChunk(uint32_t rate);
std::string imaAdpcmBlocks(int16_t value, int blocks);

// One link of a chained Ogg file.
struct OggLink {
    std::vector<int16_t> samples;  // interleaved
    int channels = 1;
    int rate = 22050;
    std::vector<std::string> comments;
};
// A chained Ogg Vorbis file: the links' streams one after another, each
// with a serial number of its own.
void writeChainedOgg(const std::string& path, const std::vector<OggLink>& links, float quality = 0.3f);

}  // namespace testsupport
