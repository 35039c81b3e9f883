// A game loop paused with its 'p' key, to be ended by a termination request:
// prints "pausing" just before the pause, then "ended" (exit 0) when the
// loop ended or "resumed" (exit 1) when it went on.
#include <SDL.h>

#include <cstdio>

#include "vx/system/gameloop.hpp"
#include "vx/system/termination.hpp"

int main() {
    VxTermination_catch();
    VxGameLoop loop;
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = SDLK_p;
    SDL_PushEvent(&e);
    std::printf("pausing\n");
    std::fflush(stdout);
    loop.enter();
    std::printf(loop.ends() ? "ended\n" : "resumed\n");
    return loop.ends() ? 0 : 1;
}
