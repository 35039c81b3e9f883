// Conversion of PCM sound to the audio device's format, channel count and rate.
#include "vx/audio/converter.hpp"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

bool knownFormat(Uint16 f) {
    switch (f) {
    case AUDIO_U8:
    case AUDIO_S8:
    case AUDIO_U16LSB:
    case AUDIO_S16LSB:
    case AUDIO_U16MSB:
    case AUDIO_S16MSB:
        return true;
    default:
        return false;
    }
}

// The low byte of an SDL format holds its bit size: 8 gives 1 byte, 16 gives 2.
size_t sampleBytes(Uint16 f) { return (f & 0xFF) / 8; }

// Samples of a format as floats in -1..1 (the 16-bit ones read exactly
// back by encodeSamples).
void decodeSamples(Uint16 f, const Uint8* in, size_t n, float* out) {
    switch (f) {
    case AUDIO_U8:
        // The unsigned midpoint 128 maps to 0, 0 to -1 and 255 to 127/128.
        for (size_t i = 0; i < n; ++i) out[i] = float(int(in[i]) - 128) / 128.0f;
        break;
    case AUDIO_S8:
        for (size_t i = 0; i < n; ++i) out[i] = float(int8_t(in[i])) / 128.0f;
        break;
    case AUDIO_S16LSB:
        // Low byte first; the int16_t cast reads 0xFFFF as -1.
        for (size_t i = 0; i < n; ++i) out[i] = float(int16_t(in[2 * i] | in[2 * i + 1] << 8)) / 32768.0f;
        break;
    case AUDIO_S16MSB:
        for (size_t i = 0; i < n; ++i) out[i] = float(int16_t(in[2 * i] << 8 | in[2 * i + 1])) / 32768.0f;
        break;
    case AUDIO_U16LSB:
        for (size_t i = 0; i < n; ++i) out[i] = float(int(in[2 * i] | in[2 * i + 1] << 8) - 32768) / 32768.0f;
        break;
    case AUDIO_U16MSB:
        for (size_t i = 0; i < n; ++i) out[i] = float(int(in[2 * i] << 8 | in[2 * i + 1]) - 32768) / 32768.0f;
        break;
    default:
        break;
    }
}

// A float as a whole number of steps, held to lo..hi.
long toSteps(float x, float scale, long lo, long hi) { return std::clamp(std::lrint(x * scale), lo, hi); }

void encodeSamples(Uint16 f, const float* in, size_t n, Uint8* out) {
    switch (f) {
    case AUDIO_U8:
        // Example: 1.0 rounds to 128, is clamped to 127 and is stored as 255.
        for (size_t i = 0; i < n; ++i) out[i] = Uint8(toSteps(in[i], 128.0f, -128, 127) + 128);
        break;
    case AUDIO_S8:
        for (size_t i = 0; i < n; ++i) out[i] = Uint8(toSteps(in[i], 128.0f, -128, 127));
        break;
    default: {
        // Bit 0x1000 is SDL's big-endian flag and 0x8000 its signed flag; unsigned formats add
        // 32768, so -1.0 becomes 0.
        const bool little = (f & 0x1000) == 0;
        const long offset = (f & 0x8000) ? 0 : 32768;
        for (size_t i = 0; i < n; ++i) {
            const auto v = Uint16(toSteps(in[i], 32768.0f, -32768, 32767) + offset);
            out[2 * i + (little ? 0 : 1)] = Uint8(v & 0xFF);
            out[2 * i + (little ? 1 : 0)] = Uint8(v >> 8);
        }
        break;
    }
    }
}

}  // namespace

// libsamplerate's converter with its state kept between calls.
class VxAudioConverter::Resampler {
public:
    Resampler(int channels, double r) : ratio(r) {
        int error = 0;
        state = src_new(SRC_SINC_FASTEST, channels, &error);
        if (state == nullptr) throw std::out_of_range(src_strerror(error));
    }
    ~Resampler() { src_delete(state); }
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Feeds frames of `channels` floats; every piece of output goes to sink.
    template <class Sink>
    void process(const float* in, size_t frames, int channels, bool end, std::vector<float>& buffer, Sink sink) {
        // room is the number of whole frames the output buffer holds.
        const size_t room = buffer.size() / size_t(channels);
        size_t used = 0;
        for (;;) {
            SRC_DATA d{};
            d.data_in = in + used * size_t(channels);
            d.input_frames = long(frames - used);
            d.data_out = buffer.data();
            d.output_frames = long(room);
            d.end_of_input = end ? 1 : 0;
            d.src_ratio = ratio;
            const int error = src_process(state, &d);
            if (error != 0) throw std::out_of_range(src_strerror(error));
            used += size_t(d.input_frames_used);
            if (d.output_frames_gen > 0) sink(buffer.data(), size_t(d.output_frames_gen));
            const bool inputLeft = used < frames;
            // A full buffer, or output during the final flush, may mean more is still held, so the
            // loop calls again.
            const bool mayHoldMore = size_t(d.output_frames_gen) == room || (end && d.output_frames_gen > 0);
            // A call that neither takes input nor gives output ends the loop, so it cannot spin.
            if (d.input_frames_used == 0 && d.output_frames_gen == 0) break;
            if (!inputLeft && !mayHoldMore) break;
        }
    }

    void reset() { src_reset(state); }

private:
    SRC_STATE* state = nullptr;
    double ratio;
};

namespace {

// Why a source format cannot be converted to the device's; empty when it can.
std::string refusal(Uint16 format, int channels, int rate, const SDL_AudioSpec& device) {
    constexpr int kMinRate = VxAudioConverter::kMinRate, kMaxRate = VxAudioConverter::kMaxRate;
    char text[128];
    // Only the first failing check is reported, in this order.
    if (!knownFormat(format)) {
        std::snprintf(text, sizeof text, "sample format 0x%04X", unsigned(format));
    } else if (channels < 1 || channels > 255) {
        std::snprintf(text, sizeof text, "%d channels (1 to 255 play)", channels);
    } else if (rate < kMinRate || rate > kMaxRate) {
        std::snprintf(text, sizeof text, "%d Hz (%d to %d Hz play)", rate, kMinRate, kMaxRate);
    } else if (!knownFormat(device.format) || device.channels < 1 || device.freq <= 0 ||
               !src_is_valid_ratio(double(device.freq) / rate)) {
        std::snprintf(text, sizeof text, "no conversion to the device's format 0x%04X, %d channels, %d Hz",
                      unsigned(device.format), int(device.channels), device.freq);
    } else {
        return "";
    }
    return text;
}

}  // namespace

VxAudioConverter::VxAudioConverter(Uint16 format, int channels, int rate, const SDL_AudioSpec& device)
    : srcFormat(format), dstFormat(device.format), srcChannels(channels), dstChannels(device.channels) {
    const std::string why = refusal(format, channels, rate, device);
    if (!why.empty()) throw Unsupported(why);
    inFrame = sampleBytes(srcFormat) * size_t(srcChannels);
    outFrame = sampleBytes(dstFormat) * size_t(dstChannels);
    // About 4096 samples per block, with at least 16 frames: 2 channels give 2048 frames, 255
    // channels give 16.
    blockFrames = std::max<size_t>(16, 4096 / size_t(srcChannels));
    ratio = double(device.freq) / rate;
    // decoded is only used when the channel counts differ; mapped then receives the remapped
    // samples.
    decoded.resize(blockFrames * size_t(srcChannels));
    mapped.resize(blockFrames * size_t(dstChannels));
    if (device.freq != rate) {
        resampler = std::make_unique<Resampler>(dstChannels, ratio);
        // Room for one block's output at this ratio plus 64 spare frames; when it fills, process
        // simply calls again.
        resampled.resize((size_t(std::ceil(double(blockFrames) * ratio)) + 64) * size_t(dstChannels));
    }
}

VxAudioConverter::~VxAudioConverter() = default;

size_t VxAudioConverter::outputBound(size_t frames) const {
    // The resampler's filter holds back a few dozen input frames at a time,
    // which one call may give out on top of its own.
    const double held = resampler ? 64.0 * std::max(ratio, 1.0) : 0.0;
    // Example: 1000 frames at ratio 2 give held 128 and (2128 + 1) frames of output bytes.
    return (size_t(std::ceil(double(frames) * ratio + held)) + 1) * outFrame;
}

void VxAudioConverter::mapChannels(const Uint8* in, size_t frames, float* out) {
    const size_t sc = size_t(srcChannels), dc = size_t(dstChannels);
    if (sc == dc) {
        // With equal channel counts the samples decode straight into the output block.
        decodeSamples(srcFormat, in, frames * sc, out);
        return;
    }
    float* d = decoded.data();
    decodeSamples(srcFormat, in, frames * sc, d);
    for (size_t i = 0; i < frames; ++i, d += sc, out += dc) {
        if (sc > dc) {
            // Every device channel takes the mean of the source channels
            // that fall to it (all of them for a mono device).
            for (size_t c = 0; c < dc; ++c) {
                float sum = 0.0f;
                size_t n = 0;
                // Source channels c, c + dc, c + 2dc and so on fall to device channel c; 6 to 2
                // gives channel 0 the mean of 0, 2 and 4.
                for (size_t s = c; s < sc; s += dc, ++n) sum += d[s];
                out[c] = sum / float(n);
            }
        } else {
            // Source channels repeat cyclically, so mono to stereo copies the one channel into
            // both.
            for (size_t c = 0; c < dc; ++c) out[c] = d[c % sc];
        }
    }
}

void VxAudioConverter::encode(const float* in, size_t frames, std::vector<Uint8>& out) const {
    const size_t at = out.size();
    // Appends after whatever out already holds.
    out.resize(at + frames * outFrame);
    encodeSamples(dstFormat, in, frames * size_t(dstChannels), out.data() + at);
}

void VxAudioConverter::convert(const Uint8* in, size_t bytes, bool last, std::vector<Uint8>& out) {
    // A trailing partial frame is ignored; fewer than inFrame bytes give zero frames.
    const size_t frames = bytes / inFrame;
    size_t done = 0;
    // The loop body runs once even for zero frames, so a last call with no whole frames still
    // flushes the resampler.
    do {
        const size_t n = std::min(blockFrames, frames - done);
        mapChannels(in + done * inFrame, n, mapped.data());
        done += n;
        if (!resampler) {
            encode(mapped.data(), n, out);
            continue;
        }
        // End of input is signalled only with the final block of a last call.
        resampler->process(mapped.data(), n, dstChannels, last && done == frames, resampled,
                           [&](const float* p, size_t k) { encode(p, k, out); });
    } while (done < frames);
}

void VxAudioConverter::finish(std::vector<Uint8>& out) {
    if (!resampler) return;
    // Zero input frames with the end flag give out what the filter holds; reset then clears its
    // state for a new sound.
    resampler->process(mapped.data(), 0, dstChannels, true, resampled,
                       [&](const float* p, size_t k) { encode(p, k, out); });
    resampler->reset();
}
