// The scope guard around changes that the audio callback must not see half-done.
#pragma once

#include <SDL.h>

// Holds SDL's audio lock for its scope.
class AudioLocker {
public:
    AudioLocker() { SDL_LockAudio(); }
    ~AudioLocker() { SDL_UnlockAudio(); }
    AudioLocker(const AudioLocker&) = delete;
    AudioLocker& operator=(const AudioLocker&) = delete;
};
