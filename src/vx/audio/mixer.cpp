// The mixer: the audio device, 16 effect slots and streamed music.
#include "vx/audio/mixer.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "vx/audio/audio_lock.hpp"
#include "vx/audio/converter.hpp"
#include "vx/audio/ogg.hpp"
#include "vx/core/shared_state.hpp"

VxMixer::Settings VxMixer::settings;

namespace {

// libasound, which SDL loads, prints lines of its own for every device it
// tries; while this lives they are dropped, so that a machine without a
// sound card hears of it once, from the mixer.
class QuietAudioLibrary {
public:
    QuietAudioLibrary() {
        if (set != nullptr) set(&drop);
    }
    ~QuietAudioLibrary() {
        if (set != nullptr) set(nullptr);  // the library's own handler again
    }
    QuietAudioLibrary(const QuietAudioLibrary&) = delete;
    QuietAudioLibrary& operator=(const QuietAudioLibrary&) = delete;

private:
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    static void drop(const char*, int, const char*, int, const char*, ...) {}
    SetHandler set = reinterpret_cast<SetHandler>(dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler"));
};

// Once per run: later states that find no device either stay quiet.
void reportSilence(const std::string& why) {
    static bool told = false;
    if (told) return;
    told = true;
    std::fprintf(stderr, "sound is off: couldn't open the audio device: %s\n", why.c_str());
    std::fflush(stderr);
}

constexpr size_t kChunk = 4096;

}  // namespace

// Decoded and converted music not yet mixed.
struct StreamBuffer {
    std::vector<Uint8> data;  // reserved once, so refilling allocates nothing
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
    std::unique_ptr<VxAudioConverter> converter;  // keeps the resampler's state across chunks and loops
    std::vector<Uint8> chunk;                     // one decoded chunk in the file's own format
    StreamBuffer buffer;

    Music(const char* path, const SDL_AudioSpec& spec) : file(path), chunk(kChunk) {
        loopPosition = file.getLoopPosition();
        const int c = file.getChannels();
        channels = Uint8(c);
        rate = file.getRate();
        try {
            converter = std::make_unique<VxAudioConverter>(AUDIO_S16LSB, c, rate, spec);
        } catch (const VxAudioConverter::Unsupported& e) {
            throw std::out_of_range(std::string(path) + ": unsupported music format: " + e.what());
        } catch (const std::exception& e) {
            throw std::out_of_range(std::string(path) + ": couldn't convert the music: " + e.what());
        }
        // Sized here, so the audio thread never allocates.
        buffer.data.reserve(converter->outputBound(kChunk / converter->inputFrameBytes()));
    }

    // Decodes one chunk of whole sample frames; at the end of the stream
    // seeks to the loop point. A failure gives a chunk of silence.
    size_t read() {
        size_t n = 0;
        try {
            bool ended = false;
            file.read(chunk.data(), kChunk, n, ended);
            if (ended) {
                file.seek(loopPosition);
                // The end came with no bytes: go on from the loop point
                // at once, so the loop leaves no gap.
                if (n == 0) {
                    file.read(chunk.data(), kChunk, n, ended);
                    if (ended) file.seek(loopPosition);
                }
            }
        } catch (const std::exception&) {
            n = kChunk - kChunk % converter->inputFrameBytes();
            std::memset(chunk.data(), 0, n);
        }
        return n;
    }
};

void StreamBuffer::fillWith(VxMixer::Impl::Music& music) {
    clear();
    data.clear();
    // The resampler may give nothing for a short chunk while its filter
    // fills; a few more chunks are taken then, so the music goes on.
    for (int tries = 0; tries < 8 && data.empty(); ++tries) {
        const size_t n = music.read();
        if (n == 0) break;
        try {
            music.converter->convert(music.chunk.data(), n, false, data);
        } catch (const std::exception&) {
            data.clear();
            break;
        }
    }
    size = data.size();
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
    std::string why;
    {
        QuietAudioLibrary quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0 || SDL_OpenAudio(&desired, &spec) < 0) why = SDL_GetError();
    }
    if (!why.empty()) {
        // No device: the game plays on without sound.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        silent = true;
        spec = desired;
        reportSilence(why);
        return;
    }
    SDL_PauseAudio(0);
}

VxMixer::Impl::~Impl() {
    // Closed first, so the callback can no longer run.
    if (!silent) SDL_CloseAudio();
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
    auto& slots = impl->sources;
    if (impl->silent) return &slots[0];
    AudioLocker lock;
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
    if (impl->silent) return &impl->sources[0];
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
    if (impl->silent) return;  // the file is not even opened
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
    if (impl->silent) return;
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
