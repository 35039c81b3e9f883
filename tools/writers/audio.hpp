#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writers of WAV sounds and Ogg Vorbis music, and tones to put in them.
namespace writers {

// A WAV file's format chunk. formatTag 1 is integer PCM.
struct WavFormat {
    uint16_t formatTag = 1;
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
};

// A whole RIFF/WAVE file: the format chunk, then one data chunk with the
// given bytes.
std::string wavBytes(const WavFormat& format, const std::string& data);

// One chunk of a RIFF file; length, when set, is written instead of the
// number of bytes.
struct RiffChunk {
    std::string id;  // four characters
    std::string bytes;
    int64_t length = -1;
};
// "RIFF", the length, "WAVE", then the chunks in the order given.
std::string riffWave(const std::vector<RiffChunk>& chunks);
// The 16 bytes of a "fmt " chunk.
std::string wavFormatChunk(const WavFormat& format);
void writeWav(const std::string& path, const WavFormat& format, const std::string& data);

// Signed 16-bit little-endian bytes of the samples.
std::string pcm16Bytes(const std::vector<int16_t>& samples);

// A sine tone, interleaved by channel (every channel the same).
std::vector<int16_t> sineWave(double frequency, double seconds, int rate, int channels, double amplitude);

// Encodes interleaved 16-bit samples as Ogg Vorbis (VBR at the given
// quality). Comments are whole "TAG=value" texts, written as they stand.
void writeOggVorbis(const std::string& path, const std::vector<int16_t>& samples, int channels, int rate,
                    const std::vector<std::string>& comments, float quality = 0.3f);

}  // namespace writers
