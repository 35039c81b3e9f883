// Fuzzes WAV loading: the chunk checks, SDL's loader and the conversion to
// the device format, on SDL's dummy audio driver.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "fuzz_support.hpp"
#include "vx/audio/mixer.hpp"
#include "vx/audio/sound_buffer.hpp"

namespace {

std::unique_ptr<VxMixer> mixer;
fuzz::InputFile input(".wav");

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    mixer = std::make_unique<VxMixer>();  // one device for every input
    SDL_PauseAudio(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        VxSoundBuffer sound(input.write(data, size));
        const SDL_AudioSpec& device = mixer->getImpl()->spec;
        const size_t frame = size_t(device.channels) * ((device.format & 0xFF) / 8);
        fuzz::require(sound.size() % frame == 0, "whole sample frames in the device format");
        fuzz::touch(sound.ptr(), sound.size());
    } catch (const std::out_of_range&) {
    }
    return 0;
}
