#include "vx/audio/mixer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "vx/audio/ogg.hpp"
#include "vx/core/shared_state.hpp"
#include "vx/file/path.hpp"

VxMixer::Settings VxMixer::settings;

namespace {

class AudioLocker {
public:
    AudioLocker() { SDL_LockAudio(); }
    ~AudioLocker() { SDL_UnlockAudio(); }
    AudioLocker(const AudioLocker&) = delete;
    AudioLocker& operator=(const AudioLocker&) = delete;
};

// The number of filters SDL's converter chains from a source format to the
// device's, counted by its own steps; -1 when it would not really reach the
// device's channel count (it leaves other counts unconverted without saying
// so).
int converterFilters(Uint16 format, int channels, int rate, const SDL_AudioSpec& spec) {
    const int dst = spec.channels;
    if (channels < 1 || dst < 1 || rate <= 0 || spec.freq <= 0) return -1;
    int n = 0;
    if ((format & 0x1000) != (spec.format & 0x1000) && (format & 0xFF) != 8) ++n;  // byte order
    if ((format & 0x8000) != (spec.format & 0x8000)) ++n;                          // sign
    if ((format & 0xFF) != (spec.format & 0xFF)) ++n;                              // sample size
    int c = channels;
    if (c != dst) {
        if (c == 1 && dst > 1) c = 2, ++n;
        for (; c * 2 <= dst; c *= 2) ++n;
        if (c == 6 && dst <= 2) c = 2, ++n;
        if (c == 6 && dst == 4) c = 4, ++n;
        for (; c % 2 == 0 && c / 2 >= dst; c /= 2) ++n;
        if (c != dst) return -1;
    }
    // Doubling or halving steps while they stay within the higher rate,
    // then one step for the rest; rates are compared in units of 100 Hz.
    uint64_t lo = uint64_t(std::min(rate, spec.freq)), hi = uint64_t(std::max(rate, spec.freq));
    if (lo / 100 != hi / 100) {
        for (; lo * 2 / 100 <= hi / 100; lo *= 2) ++n;
        if (lo / 100 != hi / 100) ++n;
    }
    return n;
}

bool formatKnown(Uint16 f) {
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

// Builds a converter from a source format to the device's. The source must
// be one SDL can convert fully: a known sample format, a channel count it
// can map, a rate within a factor of 8 of the device's, and no more filters
// than its list holds (SDL writes past the list, over the converter and the
// stack, when a conversion needs more).
bool buildConverter(SDL_AudioCVT& cvt, Uint16 format, int channels, int rate, const SDL_AudioSpec& spec) {
    std::memset(&cvt, 0, sizeof cvt);
    constexpr int kRoom = int(sizeof cvt.filters / sizeof cvt.filters[0]) - 1;  // and a null at the end
    const int filters = converterFilters(format, channels, rate, spec);
    if (!formatKnown(format) || filters < 0 || filters > kRoom) return false;
    const long long r = rate, d = spec.freq;
    if (r * 8 < d || r > d * 8) return false;
    if (SDL_BuildAudioCVT(&cvt, format, Uint8(channels), rate, spec.format, spec.channels, spec.freq) < 0)
        return false;
    return cvt.len_mult >= 1;
}

std::string describe(Uint16 format, int channels, int rate) {
    char text[96];
    std::snprintf(text, sizeof text, "format 0x%04X, %d channels, %d Hz", unsigned(format), channels, rate);
    return text;
}

uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// SDL's loader reads whole chunks, each allocated by the length the file
// states, and reads on past the end of the file while it looks for the next
// one. So its own walk is followed here, and every chunk it will read must
// lie inside the file before SDL sees it: after "RIFF" and the form type
// "WAVE" (at byte 4 when the length is left out, else at byte 8), any
// "fact" and "LIST" chunks, then the "fmt " chunk with at least the 16
// bytes of its format record, then any chunks up to and including "data".
bool riffChunksFit(const unsigned char* bytes, size_t size) {
    if (size < 8 || std::memcmp(bytes, "RIFF", 4) != 0) return false;
    size_t at = 8;
    if (std::memcmp(bytes + 4, "WAVE", 4) != 0) {
        if (size < 12 || std::memcmp(bytes + 8, "WAVE", 4) != 0) return false;
        at = 12;
    }
    bool format = false;
    while (size - at >= 8) {
        const unsigned char* chunk = bytes + at;
        const uint64_t length = le32(chunk + 4);
        if (length > size - at - 8) return false;
        if (format) {
            if (std::memcmp(chunk, "data", 4) == 0) return true;
        } else if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16) return false;
            format = true;
        } else if (std::memcmp(chunk, "fact", 4) != 0 && std::memcmp(chunk, "LIST", 4) != 0) {
            return false;
        }
        at += 8 + size_t(length);
    }
    return false;
}

// A WAV file as SDL loads it.
struct SDLWave {
    SDL_AudioSpec spec;
    Uint8* data = nullptr;
    Uint32 dlen = 0;

    explicit SDLWave(const char* path) {
        std::memset(&spec, 0, sizeof spec);
        std::unique_ptr<VxFileData> file;
        try {
            file = std::make_unique<VxFileData>(path);
        } catch (const std::exception&) {
        }
        SDL_RWops* rw = nullptr;
        if (file && file->length() < 0x7FFFFFFF && riffChunksFit(file->ptr(), file->length()))
            rw = SDL_RWFromConstMem(file->ptr(), int(file->length()));
        if (rw == nullptr || SDL_LoadWAV_RW(rw, 1, &spec, &data, &dlen) == nullptr)
            throw std::out_of_range(std::string(path) + ": " + "{anonymous}::SDLWave::SDLWave(const char*)");
    }
    ~SDLWave() { SDL_FreeWAV(data); }
    SDLWave(const SDLWave&) = delete;
    SDLWave& operator=(const SDLWave&) = delete;
};

constexpr size_t kChunk = 4096;

}  // namespace

// Decoded and converted music not yet mixed.
struct StreamBuffer {
    std::vector<Uint8> data;
    size_t size = 0;
    size_t position = 0;

    bool empty() const { return position >= size; }
    const Uint8* getData(size_t n) {
        const Uint8* p = data.data() + position;
        position += n;
        return p;
    }
    void clear() { size = position = 0; }
    void fillWith(VxMixer::Impl::Music& music);
};

struct VxMixer::Impl::Music {
    VxOgg file;
    double loopPosition = 0.0;
    Uint8 channels = 0;
    int rate = 0;
    SDL_AudioCVT cvt;
    StreamBuffer buffer;

    Music(const char* path, const SDL_AudioSpec& spec) : file(path) {
        loopPosition = file.getLoopPosition();
        const int c = file.getChannels();
        channels = Uint8(c);
        rate = file.getRate();
        if (c < 1 || c > 255 || !buildConverter(cvt, AUDIO_S16LSB, c, rate, spec))
            throw std::out_of_range(std::string(path) + ": unsupported music format (" +
                                    describe(AUDIO_S16LSB, c, rate) + ")");
        // Sized once here, so the audio thread never allocates.
        buffer.data.resize(size_t(cvt.len_mult) * kChunk);
    }

    // Decodes one chunk; at the end of the stream seeks to the loop point.
    // A failure gives a chunk of silence.
    size_t read(Uint8* bytes, size_t length) {
        size_t n = 0;
        try {
            bool ended = false;
            file.read(bytes, length, n, ended);
            if (ended) {
                file.seek(loopPosition);
                // The end came with no bytes: go on from the loop point
                // at once, so the loop leaves no gap.
                if (n == 0) {
                    file.read(bytes, length, n, ended);
                    if (ended) file.seek(loopPosition);
                }
            }
        } catch (const std::exception&) {
            std::memset(bytes, 0, length);
            n = length;
        }
        return n;
    }
};

void StreamBuffer::fillWith(VxMixer::Impl::Music& music) {
    clear();
    const size_t n = music.read(data.data(), kChunk);
    if (n == 0) return;
    SDL_AudioCVT& cvt = music.cvt;
    if (cvt.needed) {
        cvt.buf = data.data();
        cvt.len = int(n);
        if (SDL_ConvertAudio(&cvt) < 0) return;
        size = std::min(size_t(std::max(cvt.len_cvt, 0)), data.size());
    } else {
        size = n;
    }
    position = 0;
}

VxSoundSource* VxSoundSource::start(const VxSoundBuffer* b, const void* t, int v) {
    buffer = b;
    tag = t;
    position = 0;
    volume = v;
    return this;
}

void VxSoundSource::mix(Uint8* stream, unsigned length) {
    const size_t total = buffer->size();
    const size_t n = position < total ? std::min(total - position, size_t(length)) : 0;
    if (n > 0) {
        SDL_MixAudio(stream, buffer->ptr() + position, Uint32(n), volume);
        position += unsigned(n);
    }
    if (n == 0 || position >= total) stop();
}

namespace {

void applyMusicVolume(VxMixer::Impl& impl) {
    const double v = VxMixer::settings.volumeOfMusic / 255.0;
    VxOgg::scaleOfVolume = v * v;
    impl.volumeBGM = VxOgg::scaleOfVolume > 0.0 ? SDL_MIX_MAXVOLUME : 0;
}

}  // namespace

VxMixer::Impl::Impl() {
    std::memset(&spec, 0, sizeof spec);
    applyMusicVolume(*this);
    volumeSE = VxMixer::settings.volumeOfSE * 128 / 255;

    SDL_AudioSpec desired;
    std::memset(&desired, 0, sizeof desired);
    desired.freq = 22050;
    desired.format = AUDIO_S16LSB;
    desired.channels = 1;
    desired.samples = 512;
    desired.callback = &Impl::mixAudio;
    desired.userdata = this;
    if (SDL_OpenAudio(&desired, &spec) < 0)
        throw std::out_of_range(std::string("Unable to open audio: ") + SDL_GetError());
    SDL_PauseAudio(0);
}

VxMixer::Impl::~Impl() {
    // Closed first, so the callback can no longer run.
    SDL_CloseAudio();
    currentMusic.reset();
}

void VxMixer::Impl::mixAudio(void* user, Uint8* stream, int length) {
    try {
        auto* self = static_cast<Impl*>(user);
        if (self == nullptr || stream == nullptr || length <= 0) return;
        for (auto& slot : self->sources)
            if (slot.buffer != nullptr) slot.mix(stream, unsigned(length));
        self->mixMusic(stream, length);
    } catch (...) {
    }
}

void VxMixer::Impl::mixMusic(Uint8* stream, int length) {
    while (length > 0) {
        if (mutesMusic || !currentMusic) return;
        StreamBuffer& sb = currentMusic->buffer;
        if (sb.empty()) {
            sb.fillWith(*currentMusic);
            if (sb.empty()) return;
        }
        const size_t k = std::min(sb.size - sb.position, size_t(length));
        SDL_MixAudio(stream, sb.getData(k), Uint32(k), volumeBGM);
        stream += k;
        length -= int(k);
    }
}

VxMixer::VxMixer() : impl(VxSharedState<Impl>::acquire()) {}

VxSoundSource* VxMixer::playSound(const VxSoundBuffer* buffer, const void* tag, int volume) {
    AudioLocker lock;
    auto& slots = impl->sources;
    if (tag != nullptr)
        for (auto& s : slots)
            if (s.hasTag(tag)) return s.start(buffer, tag, volume);
    for (auto& s : slots)
        if (s.available()) return s.start(buffer, tag, volume);
    return &slots[0];
}

VxSoundSource* VxMixer::playSound(const VxSoundBuffer* buffer) {
    return playSound(buffer, buffer, impl->volumeSE);
}

VxSoundSource* VxMixer::playSound(const VxSoundBuffer* buffer, const void* tag) {
    return playSound(buffer, tag, impl->volumeSE);
}

VxSoundSource* VxMixer::playSound(const VxSoundBuffer* buffer, const void* tag, const Vector3d& position) {
    const double d = (impl->listener.position - position).length();
    double f = 0.04 * (30.0 - d);
    if (!(f > 0.0)) f = 0.0;  // also a position that is not finite
    if (f > 1.0) f = 1.0;
    return playSound(buffer, tag, int(impl->volumeSE * f));
}

void VxMixer::stopSound(VxSoundSource* slot, const void* tag) {
    if (slot == nullptr) return;
    AudioLocker lock;
    slot->stop(tag);
}

void VxMixer::playMusic(const char* path) {
    // Opening and parsing happen outside the lock; only the swap is inside.
    auto music = std::make_unique<Impl::Music>(path, impl->spec);
    std::unique_ptr<Impl::Music> old;
    {
        AudioLocker lock;
        old = std::move(impl->currentMusic);
        impl->currentMusic = std::move(music);
        impl->mutesMusic = false;
    }
}

void VxMixer::stopMusic() {
    std::unique_ptr<Impl::Music> old;
    AudioLocker lock;
    old = std::move(impl->currentMusic);
}

void VxMixer::muteMusic() { impl->mutesMusic = true; }
void VxMixer::unmuteMusic() { impl->mutesMusic = false; }

void VxMixer::setListenerPosition(const Vector3d& position) { impl->listener.position = position; }

void VxMixer::setMusicVolume(const Fraction& v) {
    if (v.d == 0) return;
    const long long value = (long long)v.n * 255 / v.d;
    settings.volumeOfMusic = Uint8(std::clamp(value, 0LL, 255LL));
    applyMusicVolume(*impl);
}

void VxMixer::setSEVolume(const Fraction& v) {
    if (v.d == 0) return;
    const long long value = (long long)v.n * 128 / v.d;
    impl->volumeSE = int(std::clamp(value, 0LL, 128LL));
}

Fraction VxMixer::getMusicVolume() const { return Fraction(settings.volumeOfMusic, 255); }
Fraction VxMixer::getSEVolume() const { return Fraction(impl->volumeSE, 128); }

std::shared_ptr<VxSoundBuffer> VxSoundBuffer::load(const char* path) {
    return VxCache_load<VxSoundBuffer>(path, [path] { return std::make_shared<VxSoundBuffer>(path); });
}

VxSoundBuffer::VxSoundBuffer(const char* path) {
    const SDL_AudioSpec& spec = mixer.getImpl()->spec;
    SDLWave wave(path);
    SDL_AudioCVT cvt;
    if (!buildConverter(cvt, wave.spec.format, wave.spec.channels, wave.spec.freq, spec))
        throw std::out_of_range(std::string(path) + ": unsupported WAV format (" +
                                describe(wave.spec.format, wave.spec.channels, wave.spec.freq) + ")");
    const size_t mult = size_t(cvt.len_mult);
    if (size_t(wave.dlen) > size_t(0x7FFFFFFF) / mult)
        throw std::out_of_range(std::string(path) + ": WAV data too long");
    data.resize(size_t(wave.dlen) * mult);
    if (wave.dlen > 0) std::memcpy(data.data(), wave.data, wave.dlen);
    if (cvt.needed && wave.dlen > 0) {
        cvt.buf = data.data();
        cvt.len = int(wave.dlen);
        if (SDL_ConvertAudio(&cvt) < 0) throw std::out_of_range(std::string(path) + ": WAV conversion failed");
        data.resize(std::min(size_t(std::max(cvt.len_cvt, 0)), data.size()));
    } else {
        data.resize(wave.dlen);
    }
    // Whole sample frames only: SDL's halving of the rate can leave half a
    // sample at the end.
    const size_t frame = size_t(spec.channels) * ((spec.format & 0xFF) / 8);
    if (frame > 0) data.resize(data.size() - data.size() % frame);
    data.shrink_to_fit();
}

VxSoundBuffer::~VxSoundBuffer() {
    AudioLocker lock;
    for (auto& s : mixer.getImpl()->sources)
        if (s.has(this)) s.stop();
}
