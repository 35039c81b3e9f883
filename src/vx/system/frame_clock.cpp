/*
 * Feeds SDL's timer to the frame loop and turns each frame's milliseconds into a logic step of 1.0
 * or 0.5.
 */
#include "vx/system/frame_clock.hpp"

#include <SDL.h>

uint32_t VxSDLTickSource::getTicks() { return SDL_GetTicks(); }
void VxSDLTickSource::delay(uint32_t ms) { SDL_Delay(ms); }

VxSDLTickSource& VxSDLTickSource::instance() {
    static VxSDLTickSource source;
    return source;
}

void VxFrameClock::step(uint32_t t) {
    // 32-bit wrapping arithmetic, done unsigned to stay defined.
    oddTime = int32_t(uint32_t(oddTime) + 3u * (t - previousTime));
    // 34 ms from zero gives 102: a 1.0 step with remainder 2, and longer gaps still give a single
    // step.
    if (oddTime > 99) {
        deltaTime = 1.0;
        oddTime = oddTime % 100;
    } else {
        deltaTime = 0.5;
        oddTime = int32_t(uint32_t(oddTime) - 50u);
        if (oddTime < -49) oddTime = oddTime % 50;
    }
    previousTime = t;
}
