// A WAV sound converted once to the device's format: VxSoundBuffer.
#pragma once

#include <memory>
#include <vector>

#include <SDL.h>

#include "vx/audio/mixer.hpp"
#include "vx/core/resource.hpp"

// A WAV sound converted to the device format, shared through the cache.
class VxSoundBuffer : public VxResource {
public:
    static std::shared_ptr<VxSoundBuffer> load(const char* path);

    explicit VxSoundBuffer(const char* path);
    ~VxSoundBuffer() override;
    VxSoundBuffer(const VxSoundBuffer&) = delete;
    VxSoundBuffer& operator=(const VxSoundBuffer&) = delete;

    size_t size() const { return data.size(); }
    const Uint8* ptr() const { return data.data(); }

    std::vector<Uint8> data;
    VxMixer mixer;
};
