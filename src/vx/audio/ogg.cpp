#include "vx/audio/ogg.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "vx/file/path.hpp"

double VxOgg::scaleOfVolume = 1.0;

namespace {

// The leading decimal number of a text; false when it does not start with a
// finite number.
bool leadingNumber(const char* text, double& value) {
    if (text == nullptr) return false;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// Why the decoder refused a file, in words.
std::string openFailure(int code, int readError) {
    switch (code) {
    case OV_EREAD:
        return readError != 0 ? std::strerror(readError) : "Read error";
    case OV_ENOTVORBIS:
        return "Not Ogg Vorbis data";
    case OV_EVERSION:
        return "Unsupported Vorbis version";
    case OV_EBADHEADER:
        return "Broken Vorbis header";
    default:
        return "Decoder fault " + std::to_string(code);
    }
}

void vg_filter(float** pcm, long channels, long samples, void* param) {
    static_cast<const VxOgg::vgain_state*>(param)->filter(pcm, channels, samples);
}

}  // namespace

void VxOgg::vgain_state::initialize(vorbis_comment* vc, double volume) {
    gain = 1.0f;
    max_scale = 1.0f;
    scale_factor = float(volume);
    if (vc == nullptr) return;
    // A tag that is not a usable number is passed over like a missing one.
    for (const char* tag : {"replaygain_album_gain", "rg_audiophile", "replaygain_track_gain", "rg_radio"}) {
        double db;
        if (!leadingNumber(vorbis_comment_query(vc, tag, 0), db)) continue;
        const double f = std::pow(10.0, (db + 10.0) * 0.05);
        if (!std::isfinite(float(f))) continue;
        gain = float(f);
        break;
    }
    max_scale = 1.0f;
    for (const char* tag : {"replaygain_album_peak", "replaygain_track_peak", "rg_peak"}) {
        double peak;
        if (!leadingNumber(vorbis_comment_query(vc, tag, 0), peak) || !(peak > 0.0)) continue;
        max_scale = float(1.0 / peak);
        break;
    }
    scale_factor = float(double(gain) * volume);
}

void VxOgg::vgain_state::filter(float** pcm, long channels, long samples) const {
    if (scale_factor > max_scale) {
        for (long c = 0; c < channels; ++c) {
            float* p = pcm[c];
            for (long i = 0; i < samples; ++i) {
                const float s = p[i] * scale_factor;
                if (s < -0.5f)
                    p[i] = float(std::tanh(2.0 * (double(s) + 0.5)) * 0.5 - 0.5);
                else if (s > 0.5f)
                    p[i] = float(std::tanh(2.0 * (double(s) - 0.5)) * 0.5 + 0.5);
                else
                    p[i] = s;
            }
        }
    } else {
        // A factor of 0 is silence: music is never louder than its volume.
        for (long c = 0; c < channels; ++c) {
            float* p = pcm[c];
            for (long i = 0; i < samples; ++i) p[i] *= scale_factor;
        }
    }
}

VxOgg::VxOgg(const char* path) {
    std::memset(&file, 0, sizeof file);
    const std::string real = VxPath_realPath(path);
    // Opened without waiting on a FIFO; a folder or device is refused here.
    const int fd = VxPath_openForReading(real.c_str(), path);
    FILE* f = fdopen(fd, "rb");
    if (f == nullptr) {
        const int error = errno;
        close(fd);
        throw VxFileError(path, std::strerror(error));
    }
    errno = 0;
    const int opened = ov_open(f, &file, nullptr, 0);
    if (opened != 0) {
        const int readError = errno;
        std::fclose(f);
        throw std::out_of_range(std::string(path) + ": ov_open() failed. " + openFailure(opened, readError));
    }
    // Opened, libvorbisfile reads a chained file from its second link on; a
    // seek to the start puts it at the first.
    if (ov_streams(&file) > 1) {
        const int sought = ov_pcm_seek(&file, 0);
        if (sought != 0) {
            ov_clear(&file);
            throw std::out_of_range(std::string(path) + ": ov_open() failed. " + openFailure(sought, 0));
        }
    }
    comment = ov_comment(&file, 0);
    state.initialize(comment, scaleOfVolume);
    const double total = ov_time_total(&file, -1);
    length = total > 0.0 && std::isfinite(total) ? total : 0.0;
}

VxOgg::~VxOgg() { ov_clear(&file); }

int VxOgg::getChannels() { return getChannels(-1); }

int VxOgg::getRate() { return getRate(-1); }

int VxOgg::getLinks() { return int(ov_streams(&file)); }

// The mixer silences read and seek errors.
int VxOgg::getChannels(int l) {
    const vorbis_info* info = ov_info(&file, l);
    if (info == nullptr) throw std::out_of_range("no Ogg link " + std::to_string(l));
    return info->channels;
}

int VxOgg::getRate(int l) {
    const vorbis_info* info = ov_info(&file, l);
    if (info == nullptr) throw std::out_of_range("no Ogg link " + std::to_string(l));
    return int(info->rate);
}

VxOgg& VxOgg::read(void* buffer, size_t size, size_t& written, bool& ended) {
    ended = false;
    written = 0;
    if (size < 4096) return *this;
    // One decoder call gives the samples of one link: a chained file is
    // read one call at a time, so that every read holds one link's format.
    const bool chained = ov_streams(&file) > 1;
    size_t t = 0;
    char* out = static_cast<char*>(buffer);
    do {
        int bitstream = 0;
        const size_t room = size - t;
        const int ask = room > 0x40000000u ? 0x40000000 : int(room);
        const long r = ov_read_filter(&file, out + t, ask, 0, 2, 1, &bitstream, vg_filter, &state);
        if (r < 0) throw std::out_of_range("couldn't decode the Ogg stream");
        if (r == 0) {
            ended = true;
        } else {
            t += size_t(r);
            link = bitstream;
        }
    } while (size - t >= 4096 && !ended && !chained);
    written = t;
    return *this;
}

VxOgg& VxOgg::seek(double seconds) {
    // The sample at that time, counted through the links before it at
    // their own rates; past the end, the end.
    const long links = ov_streams(&file);
    ogg_int64_t target = 0;
    double start = 0.0;
    bool found = false;
    for (long i = 0; i < links && !found && std::isfinite(seconds) && seconds >= 0.0; ++i) {
        const vorbis_info* info = ov_info(&file, int(i));
        const ogg_int64_t samples = ov_pcm_total(&file, int(i));
        if (info == nullptr || info->rate <= 0 || samples < 0) break;
        const double span = double(samples) / double(info->rate);
        if (seconds < start + span || i == links - 1) {
            const double at = std::round((seconds - start) * double(info->rate));
            target += ogg_int64_t(std::clamp(at, 0.0, double(samples)));
            found = true;
        } else {
            start += span;
            target += samples;
        }
    }
    if (!found || ov_pcm_seek(&file, target) != 0) throw std::out_of_range("couldn't seek in the Ogg stream");
    return *this;
}

void VxOgg::setVolume(double volume) { state.scale_factor = float(double(state.gain) * volume); }

double VxOgg::getLoopPosition() const {
    if (comment == nullptr || comment->user_comments == nullptr) return 0.0;
    for (int i = 0; i < comment->comments; ++i) {
        const char* text = comment->user_comments[i];
        const int n = comment->comment_lengths ? comment->comment_lengths[i] : 0;
        if (text == nullptr || n < 6 || n > 255 || std::memcmp(text, "LOOP=", 5) != 0) continue;
        const std::string value(text + 5, size_t(n - 5));
        double seconds = 0.0;
        if (!leadingNumber(value.c_str(), seconds)) return 0.0;
        // A point outside the stream loops to the start.
        if (seconds < 0.0 || seconds >= length) return 0.0;
        return seconds;
    }
    return 0.0;
}
