// The waiting work in a real window (run under Xvfb): what a paused loop
// runs while it waits for 'p' again. A program of its own: the leak check
// of the sanitizer build trips over dynamic thread-local storage in some
// layouts of the larger game-loop test program.
#include <gtest/gtest.h>

#include <SDL.h>

#include "support/gl_test.hpp"
#include "vx/system/gameloop.hpp"
#include "vx/system/wait_hooks.hpp"

namespace {

void pushKey(SDLKey key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

void pushButton(Uint8 button) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = button;
    e.button.state = SDL_PRESSED;
    SDL_PushEvent(&e);
}

// The events waiting in SDL's queue (none are taken).
int queued() {
    SDL_Event e[128];
    return SDL_PeepEvents(e, 128, SDL_PEEKEVENT, SDL_ALLEVENTS);
}

// The waiting work runs while the game is paused, again and again, also
// while events come faster than the loop takes them: here each run queues
// five, so events wait all along, and the work must run while they wait,
// not only once the queue is empty. The work itself ends the pause after
// ten runs (a timer does after 10 s, should it never run). A hook that is
// gone runs no more.
TEST(WaitHooksGL, APauseRunsTheWaitingWork) {
    VxGameLoop& l = testsupport::sharedLoop();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    int runs = 0, runsAfter = 0, runsWhileEventsWait = 0;
    {
        VxWaitHook work([&] {
            if (queued() > 0) ++runsWhileEventsWait;
            if (++runs > 10) return;
            for (int i = 0; i < 5; ++i) pushButton(SDL_BUTTON_LEFT);
            if (runs == 10) pushKey(SDLK_p);
        });
        VxWaitHook after([&] { ++runsAfter; });
        SDL_TimerID watchdog = SDL_AddTimer(
            10000,
            [](Uint32, void*) -> Uint32 {
                pushKey(SDLK_p);
                return 0;
            },
            nullptr);
        ASSERT_NE(watchdog, nullptr);
        pushKey(SDLK_p);
        l.enter();
        SDL_RemoveTimer(watchdog);
        EXPECT_GE(runs, 10);
        EXPECT_GE(runsWhileEventsWait, 10);
        EXPECT_EQ(runsAfter, runs);
    }
    EXPECT_EQ(VxWaitHook::count(), 0u);
    const int before = runs;
    VxWaitHook::runAll();
    EXPECT_EQ(runs, before);
    EXPECT_FALSE(l.ends());
}

}  // namespace
