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
#include "vx/audio/sound_buffer.hpp"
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
    size_t position = 0;      // bytes of data already mixed

    bool empty() const { return position >= data.size(); }
    size_t left() const { return data.size() - position; }
    const Uint8* getData(size_t n) {
        const Uint8* p = data.data() + position;
        position += n;
        return p;
    }
    void fillWith(VxMixer::Impl::Music& music);
};

struct VxMixer::Impl::Music {
    // A format of the file's links with its converter, which keeps the
    // resampler's state across chunks, loops and links of that format.
    struct Format {
        Uint8 channels;
        int rate;
        std::unique_ptr<VxAudioConverter> converter;
    };
    // Each format of a chained file has a converter made when it opens (so
    // the audio thread never allocates); this many at most.
    static constexpr size_t kMaxFormats = 8;

    VxOgg file;
    double loopPosition = 0.0;
    std::vector<Format> formats;
    std::vector<Uint8> formatOfLink;  // an index into formats for each link
    size_t current = 0;               // the format being converted
    std::vector<Uint8> chunk;         // one decoded chunk in the file's own format
    size_t chunkFormat = 0;           // the format of the bytes in chunk
    StreamBuffer buffer;

    Music(const char* path, const SDL_AudioSpec& spec) : file(path), chunk(kChunk) {
        loopPosition = file.getLoopPosition();
        const std::string unsupported = std::string(path) + ": unsupported music format: ";
        const int links = file.getLinks();
        size_t chunkBound = 0, tailBound = 0;
        for (int link = 0; link < links; ++link) {
            const int c = file.getChannels(link), rate = file.getRate(link);
            auto same = std::find_if(formats.begin(), formats.end(),
                                     [&](const Format& f) { return f.channels == c && f.rate == rate; });
            if (same == formats.end()) {
                const std::string where =
                    links > 1 ? " in link " + std::to_string(link + 1) + " of " + std::to_string(links) : "";
                if (formats.size() == kMaxFormats)
                    throw std::out_of_range(unsupported + "links in more than " + std::to_string(kMaxFormats) +
                                            " formats");
                std::unique_ptr<VxAudioConverter> converter;
                try {
                    converter = std::make_unique<VxAudioConverter>(AUDIO_S16LSB, c, rate, spec);
                } catch (const VxAudioConverter::Unsupported& e) {
                    throw std::out_of_range(unsupported + e.what() + where);
                } catch (const std::exception& e) {
                    throw std::out_of_range(std::string(path) + ": couldn't convert the music: " + e.what());
                }
                chunkBound = std::max(chunkBound, converter->outputBound(kChunk / converter->inputFrameBytes()));
                tailBound = std::max(tailBound, converter->outputBound(0));
                formats.push_back({Uint8(c), rate, std::move(converter)});
                same = formats.end() - 1;
            }
            formatOfLink.push_back(Uint8(same - formats.begin()));
        }
        // Sized here, so the audio thread never allocates: one chunk, and the
        // end of the format before it.
        buffer.data.reserve(chunkBound + tailBound);
    }

    // Decodes one chunk of whole sample frames of one link; at the end of
    // the stream seeks to the loop point. A failure gives a chunk of
    // silence.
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
            chunkFormat = size_t(file.link) < formatOfLink.size() ? formatOfLink[size_t(file.link)] : current;
        } catch (const std::exception&) {
            chunkFormat = current;
            n = kChunk - kChunk % formats[current].converter->inputFrameBytes();
            std::memset(chunk.data(), 0, n);
        }
        return n;
    }

    // Converts the chunk; at a change of format the last one gives out what
    // its resampler holds first.
    void convert(size_t n, std::vector<Uint8>& out) {
        if (chunkFormat != current) {
            formats[current].converter->finish(out);
            current = chunkFormat;
        }
        formats[current].converter->convert(chunk.data(), n, false, out);
    }
};

void StreamBuffer::fillWith(VxMixer::Impl::Music& music) {
    data.clear();
    position = 0;
    // The resampler may give nothing for a short chunk while its filter
    // fills; a few more chunks are taken then, so the music goes on.
    for (int tries = 0; tries < 8 && data.empty(); ++tries) {
        const size_t n = music.read();
        if (n == 0) break;
        try {
            music.convert(n, data);
        } catch (const std::exception&) {
            data.clear();
            break;
        }
    }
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

// The music volume of the settings, for the music playing and the music
// started later.
void applyMusicVolume(VxMixer::Impl& impl) {
    const double v = VxMixer::settings.volumeOfMusic / 255.0;
    VxOgg::scaleOfVolume = v * v;
    impl.volumeBGM = VxOgg::scaleOfVolume > 0.0 ? SDL_MIX_MAXVOLUME : 0;
    if (impl.currentMusic) {
        AudioLocker lock;
        impl.currentMusic->file.setVolume(VxOgg::scaleOfVolume);
    }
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
        const size_t k = std::min(sb.left(), size_t(length));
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
