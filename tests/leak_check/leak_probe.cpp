// Leaks on purpose, for the leak check's own test: "library" loads a
// library that leaks and unloads it before exit, as SDL does with Mesa's
// driver; "own" leaks in this program's code; "audio" and "timer" leak in
// this program's code on a thread SDL started (its audio thread, with the
// dummy driver, and its timer thread); "sdl" starts and ends SDL's audio
// and timer without any leak of this program's. Any of them may be given.
#include <SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void* volatile sink;
std::atomic<bool> ran{false};

__attribute__((noinline)) void leakInOwnCode() {
    sink = std::malloc(64);
    sink = nullptr;
}

// Called on SDL's threads; leaks once when asked to.
__attribute__((noinline)) void leakOnSdlsThread(bool leak) {
    if (leak && !ran) {
        sink = std::malloc(56);
        sink = nullptr;
    }
    ran = true;
}

int leakInUnloadedLibrary(const char* path) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto keep = reinterpret_cast<void (*)()>(dlsym(library, "leaky_library_keep"));
    if (!keep) return 2;
    keep();
    dlclose(library);
    return 0;
}

// Waits (at most 10 s) until SDL's thread has called back.
bool calledBack() {
    for (int i = 0; i < 1000 && !ran; ++i) SDL_Delay(10);
    return ran;
}

void fill(void* leak, Uint8* stream, int len) {
    std::memset(stream, 0, size_t(len));
    leakOnSdlsThread(leak != nullptr);
}

// Plays silence on SDL's audio thread (SDL_AUDIODRIVER=dummy) until the
// callback has run.
int onAudioThread(bool leak) {
    ran = false;
    SDL_AudioSpec want{};
    want.freq = 22050;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = fill;
    want.userdata = leak ? &want : nullptr;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0 || SDL_OpenAudio(&want, nullptr) < 0) {
        std::fprintf(stderr, "no audio: %s\n", SDL_GetError());
        return 2;
    }
    SDL_PauseAudio(0);
    const bool called = calledBack();
    SDL_CloseAudio();
    return called ? 0 : 3;
}

Uint32 tick(Uint32, void* leak) {
    leakOnSdlsThread(leak != nullptr);
    return 0;
}

int onTimerThread(bool leak) {
    ran = false;
    static int asked;
    if (SDL_InitSubSystem(SDL_INIT_TIMER) < 0 || !SDL_AddTimer(10, tick, leak ? &asked : nullptr)) {
        std::fprintf(stderr, "no timer: %s\n", SDL_GetError());
        return 2;
    }
    return calledBack() ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
    bool sdl = false;
    for (int i = 1; i < argc; ++i) {
        int failed = 0;
        const char* a = argv[i];
        if (std::strcmp(a, "own") == 0) {
            leakInOwnCode();
        } else if (std::strcmp(a, "library") == 0 && i + 1 < argc) {
            failed = leakInUnloadedLibrary(argv[++i]);
        } else if (std::strcmp(a, "audio") == 0 || std::strcmp(a, "timer") == 0 || std::strcmp(a, "sdl") == 0) {
            const bool leak = std::strcmp(a, "sdl") != 0;
            if (!sdl && SDL_Init(0) < 0) return 2;
            sdl = true;
            if (std::strcmp(a, "timer") != 0) failed = onAudioThread(leak);
            if (!failed && std::strcmp(a, "audio") != 0) failed = onTimerThread(leak);
        } else {
            std::fprintf(stderr, "usage: leak_probe [own] [library <path>] [audio] [timer] [sdl]\n");
            return 2;
        }
        if (failed) return failed;
    }
    if (sdl) SDL_Quit();
    return 0;
}
