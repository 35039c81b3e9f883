// The fixed sound effects of the menus and the one tag they share.
#pragma once

#include <memory>

#include "vx/audio/mixer.hpp"
#include "vx/audio/sound_buffer.hpp"
#include "vx/math/vector.hpp"

// A sound effect loaded (through the cache) when its owner is made. Every
// widget sound plays under one tag, so a new one restarts the slot of one
// still playing: at most one widget sound at a time.
class SECommand {
public:
    explicit SECommand(const char* path) : se(VxSoundBuffer::load(path)) {}
    // At the effect volume.
    void play() const;
    // Fainter with the distance from the listener.
    void play(const Vector3d& position) const;

    // The tag of every widget sound.
    static const void* tag();

    std::shared_ptr<VxSoundBuffer> se;
};

class ClickSE : public SECommand {
public:
    ClickSE() : SECommand("$LIB/se/click.wav") {}
};

class CancelSE : public SECommand {
public:
    CancelSE() : SECommand("$LIB/se/closeframe.wav") {}
};

class FocusSE : public SECommand {
public:
    FocusSE() : SECommand("$LIB/se/focus.wav") {}
};

class TalkSE : public SECommand {
public:
    TalkSE() : SECommand("$LIB/se/talk.wav") {}
};
