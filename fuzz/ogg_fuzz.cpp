// Fuzzes Ogg music: the Vorbis stream with its tags ("LOOP=", ReplayGain),
// decoding, seeking to the loop point, and the mixer's music path with its
// conversion to the device's format and rate (SDL's dummy audio driver,
// paused, so only this program runs the mixing).

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "fuzz_support.hpp"
#include "vx/audio/mixer.hpp"
#include "vx/audio/ogg.hpp"

namespace {

std::unique_ptr<VxMixer> mixer;
fuzz::InputFile input(".ogg");

// Decodes at most limit bytes; the number decoded.
size_t decode(VxOgg& ogg, size_t limit) {
    std::vector<char> buffer(16384);
    size_t total = 0;
    bool ended = false;
    while (!ended && total < limit) {
        size_t n = 0;
        ogg.read(buffer.data(), buffer.size(), n, ended);
        fuzz::require(n <= buffer.size(), "no more bytes than asked for");
        fuzz::touch(buffer.data(), n);
        if (n == 0 && !ended) break;
        total += n;
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    mixer = std::make_unique<VxMixer>();
    SDL_PauseAudio(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = input.write(data, size);
    try {
        VxOgg ogg(path);
        if (ogg.comment != nullptr)
            for (int i = 0; i < ogg.comment->comments; ++i)
                fuzz::touch(ogg.comment->user_comments[i], size_t(ogg.comment->comment_lengths[i]));
        ogg.getChannels();
        ogg.getRate();
        const double loop = ogg.getLoopPosition();
        fuzz::require(loop == 0.0 || (loop > 0.0 && loop < ogg.length), "the loop point inside the stream");
        decode(ogg, 1 << 16);
        ogg.seek(loop);
        decode(ogg, 1 << 14);
    } catch (const std::out_of_range&) {
    }
    try {
        mixer->playMusic(path);
        std::vector<Uint8> stream(1024);
        for (int i = 0; i < 32; ++i) VxMixer::Impl::mixAudio(mixer->getImpl().get(), stream.data(), int(stream.size()));
        fuzz::touch(stream.data(), stream.size());
        mixer->stopMusic();
    } catch (const std::out_of_range&) {
    }
    return 0;
}
