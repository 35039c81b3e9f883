// Conversion of PCM sound to the audio device's format, channel count and rate.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <SDL.h>

// Converts interleaved PCM in one of SDL's sample formats, at any channel
// count and rate in range, to the device's format, channels and rate. A
// sound may come in pieces: only whole sample frames are read and written,
// and the resampler keeps its state from piece to piece, so the pieces join
// up as one stream. Converting allocates nothing once the output vector has
// the room (see outputBound).
class VxAudioConverter {
public:
    static constexpr int kMinRate = 1000;
    static constexpr int kMaxRate = 384000;

    // A source format that cannot be converted to the device's; what() says
    // why, as "999 Hz (1000 to 384000 Hz play)".
    class Unsupported : public std::out_of_range {
    public:
        using std::out_of_range::out_of_range;
    };

    // Throws Unsupported for a format that cannot be converted.
    VxAudioConverter(Uint16 format, int channels, int rate, const SDL_AudioSpec& device);
    ~VxAudioConverter();
    VxAudioConverter(const VxAudioConverter&) = delete;
    VxAudioConverter& operator=(const VxAudioConverter&) = delete;

    size_t inputFrameBytes() const { return inFrame; }
    size_t outputFrameBytes() const { return outFrame; }
    // Enough output bytes for one call with this many input frames.
    size_t outputBound(size_t frames) const;

    // Converts the whole frames of `bytes` bytes and appends them to `out`
    // (a partial frame at the end is not read). With `last` the resampler
    // also gives out what it still holds, ending the sound.
    void convert(const Uint8* in, size_t bytes, bool last, std::vector<Uint8>& out);
    // Gives out what the resampler still holds, ending the sound, and makes
    // the converter ready for a new one.
    void finish(std::vector<Uint8>& out);

private:
    class Resampler;

    void mapChannels(const Uint8* in, size_t frames, float* out);
    void encode(const float* in, size_t frames, std::vector<Uint8>& out) const;

    Uint16 srcFormat;
    Uint16 dstFormat;
    int srcChannels;
    int dstChannels;
    size_t inFrame;
    size_t outFrame;
    size_t blockFrames;   // input frames converted per step
    double ratio;         // device rate / source rate
    std::vector<float> decoded;  // one block at the source's channels
    std::vector<float> mapped;   // one block at the device's channels
    std::vector<float> resampled;
    std::unique_ptr<Resampler> resampler;  // none when the rates agree
};
