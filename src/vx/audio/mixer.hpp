#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <SDL.h>

#include "vx/math/fraction.hpp"
#include "vx/math/vector.hpp"

class VxSoundBuffer;

// One effect slot of the mixer.
class VxSoundSource {
public:
    VxSoundSource* start(const VxSoundBuffer* b, const void* t, int v);
    void stop() { buffer = nullptr; }
    void stop(const void* t) {
        if (buffer != nullptr && tag == t) stop();
    }
    bool hasTag(const void* t) const { return tag == t; }
    bool has(const VxSoundBuffer* b) const { return buffer == b; }
    bool available() const { return buffer == nullptr; }
    // Mixes the next bytes of the buffer into the stream; frees the slot at
    // the buffer's end.
    void mix(Uint8* stream, unsigned length);

    const VxSoundBuffer* buffer = nullptr;
    const void* tag = nullptr;  // kept when the slot becomes free
    unsigned position = 0;      // bytes already mixed
    int volume = 0;             // SDL mixing volume, 128 = full
};

// A handle onto the one mixer state; the first live handle opens the audio
// device and the last one closes it.
class VxMixer {
public:
    struct Settings {
        uint8_t volumeOfSE = 64;
        uint8_t volumeOfMusic = 64;
        bool operator==(const Settings& o) const {
            return volumeOfSE == o.volumeOfSE && volumeOfMusic == o.volumeOfMusic;
        }
        bool operator!=(const Settings& o) const { return !(*this == o); }
    };

    class Impl;
    static constexpr int kSlots = 16;

    VxMixer();

    VxSoundSource* playSound(const VxSoundBuffer* buffer, const void* tag, int volume);
    VxSoundSource* playSound(const VxSoundBuffer* buffer);
    VxSoundSource* playSound(const VxSoundBuffer* buffer, const void* tag);
    VxSoundSource* playSound(const VxSoundBuffer* buffer, const void* tag, const Vector3d& position);
    static void stopSound(VxSoundSource* slot, const void* tag);

    // Opens and parses the file before touching the playing music; on
    // failure the music that was playing stays, and the error leaves.
    void playMusic(const char* path);
    void stopMusic();
    void muteMusic();
    void unmuteMusic();

    void setListenerPosition(const Vector3d& position);

    void setMusicVolume(const Fraction& v);
    void setSEVolume(const Fraction& v);
    Fraction getMusicVolume() const;
    Fraction getSEVolume() const;

    const std::shared_ptr<Impl>& getImpl() const { return impl; }

    static Settings settings;

private:
    std::shared_ptr<Impl> impl;
};

class VxMixer::Impl {
public:
    Impl();
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    struct Music;  // one open piece of music with its decoded chunk

    // The audio callback: mixes the effect slots, then the music, into a
    // stream that holds silence. Never raises.
    static void mixAudio(void* user, Uint8* stream, int length);
    void mixMusic(Uint8* stream, int length);

    SDL_AudioSpec spec;  // the format the device opened with
    // No device could be opened: every sound and music call does nothing.
    bool silent = false;
    std::array<VxSoundSource, kSlots> sources;
    std::unique_ptr<Music> currentMusic;
    std::atomic<bool> mutesMusic{false};  // read by the audio thread
    std::atomic<int> volumeBGM{0};        // read by the audio thread
    int volumeSE = 0;
    struct Listener {
        Vector3d position;
    } listener;
};
