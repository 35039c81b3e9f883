// WAV sounds converted once to the device's format: VxSoundBuffer.
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "vx/audio/audio_lock.hpp"
#include "vx/audio/converter.hpp"
#include "vx/audio/mixer.hpp"
#include "vx/file/path.hpp"

namespace {

uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A chunk id as text, with '?' for bytes that are no printable letters.
std::string chunkName(const unsigned char* id) {
    std::string s = "\"";
    for (int i = 0; i < 4; ++i) s += id[i] >= 0x20 && id[i] < 0x7F ? char(id[i]) : '?';
    return s + "\"";
}

// SDL's loader reads whole chunks, each allocated by the length the file
// states, and reads on past the end of the file while it looks for the next
// one. So its own walk is followed here, and every chunk it will read must
// lie inside the file before SDL sees it: after "RIFF" and the form type
// "WAVE" (at byte 4 when the length is left out, else at byte 8), any
// "fact" and "LIST" chunks, then the "fmt " chunk with at least the 16
// bytes of its format record, then any chunks up to and including "data".
// Empty when the walk fits; else what is wrong.
std::string riffChunksMisfit(const unsigned char* bytes, size_t size) {
    if (size == 0) return "the file is empty";
    if (size < 8 || std::memcmp(bytes, "RIFF", 4) != 0) return "no RIFF header";
    size_t at = 8;
    if (std::memcmp(bytes + 4, "WAVE", 4) != 0) {
        if (size < 12 || std::memcmp(bytes + 8, "WAVE", 4) != 0) return "a RIFF file of another form than WAVE";
        at = 12;
    }
    bool format = false;
    while (size - at >= 8) {
        const unsigned char* chunk = bytes + at;
        const uint64_t length = le32(chunk + 4);
        if (length > size - at - 8) return "the " + chunkName(chunk) + " chunk runs past the end of the file";
        if (format) {
            if (std::memcmp(chunk, "data", 4) == 0) return "";
        } else if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16) return "a \"fmt \" chunk of " + std::to_string(length) + " bytes (16 at least)";
            format = true;
        } else if (std::memcmp(chunk, "fact", 4) != 0 && std::memcmp(chunk, "LIST", 4) != 0) {
            return "a " + chunkName(chunk) + " chunk before the \"fmt \" chunk";
        }
        at += 8 + size_t(length);
    }
    return format ? "no \"data\" chunk" : "no \"fmt \" chunk";
}

// A WAV file as SDL loads it.
struct SDLWave {
    SDL_AudioSpec spec;
    Uint8* data = nullptr;
    Uint32 dlen = 0;

    explicit SDLWave(const char* path) {
        std::memset(&spec, 0, sizeof spec);
        const auto file = std::make_unique<VxFileData>(path);
        const std::string failed = std::string(path) + ": not a WAV file: ";
        if (file->length() >= 0x7FFFFFFF) throw std::out_of_range(failed + "larger than 2 GiB");
        const std::string misfit = riffChunksMisfit(file->ptr(), file->length());
        if (!misfit.empty()) throw std::out_of_range(failed + misfit);
        SDL_RWops* rw = SDL_RWFromConstMem(file->ptr(), int(file->length()));
        if (rw == nullptr || SDL_LoadWAV_RW(rw, 1, &spec, &data, &dlen) == nullptr)
            throw std::out_of_range(failed + SDL_GetError());
    }
    ~SDLWave() { SDL_FreeWAV(data); }
    SDLWave(const SDLWave&) = delete;
    SDLWave& operator=(const SDLWave&) = delete;
};

}  // namespace

std::shared_ptr<VxSoundBuffer> VxSoundBuffer::load(const char* path) {
    return VxCache_load<VxSoundBuffer>(path, [path] { return std::make_shared<VxSoundBuffer>(path); });
}

VxSoundBuffer::VxSoundBuffer(const char* path) {
    const VxMixer::Impl& impl = *mixer.getImpl();
    if (impl.silent) return;  // nothing will play it: not even read
    SDLWave wave(path);
    const std::string why = VxAudioConverter::refusal(wave.spec.format, wave.spec.channels, wave.spec.freq, impl.spec);
    if (!why.empty()) throw std::out_of_range(std::string(path) + ": unsupported WAV format: " + why);
    try {
        VxAudioConverter converter(wave.spec.format, wave.spec.channels, wave.spec.freq, impl.spec);
        const size_t bound = converter.outputBound(wave.dlen / converter.inputFrameBytes());
        if (bound > size_t(0x7FFFFFFF)) throw std::out_of_range("longer than 2 GiB in the device's format");
        data.reserve(bound);
        converter.convert(wave.data, wave.dlen, true, data);
    } catch (const std::exception& e) {
        throw std::out_of_range(std::string(path) + ": couldn't convert the WAV file: " + e.what());
    }
    data.shrink_to_fit();
}

VxSoundBuffer::~VxSoundBuffer() {
    if (mixer.getImpl()->silent) return;
    AudioLocker lock;
    for (auto& s : mixer.getImpl()->sources)
        if (s.has(this)) s.stop();
}
