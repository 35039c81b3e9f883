// The one window with its OpenGL context.
#include "vx/system/screen.hpp"

#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "vx/core/resource.hpp"
#include "vx/core/shared_state.hpp"
#include "vx/system/camera.hpp"
#include "vx/system/termination.hpp"

VxScreen::Settings VxScreen::settings;

namespace {

// Sets the OpenGL attributes and asks for the mode; null when it fails.
SDL_Surface* openVideoMode(const VxScreen::Settings& mode) {
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    int bpp = info && info->vfmt ? info->vfmt->BitsPerPixel : 0;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, 1);
    Uint32 flags = SDL_OPENGL | (mode.fullscreen ? SDL_FULLSCREEN : 0);
    return SDL_SetVideoMode(mode.width, mode.height, bpp, flags);
}

}  // namespace

class VxScreen::Impl {
public:
    Impl() {
        if (!init()) throw std::out_of_range(SDL_GetError());
        const Settings wanted = settings;
        SDL_Surface* s = openVideoMode(wanted);
        if (!s && wanted != Settings()) {
            // A saved mode that cannot be opened: fall back to the default
            // window, and keep that as the setting so it is saved. A failed
            // mode can leave a window and GL drawable of its size behind, so
            // the retry gets a fresh video subsystem.
            std::string why = SDL_GetError();
            if (restartVideo()) s = openVideoMode(Settings());
            if (s) {
                std::fprintf(stderr, "VxScreen: couldn't open %ux%u%s (%s); using 640x480 windowed\n",
                             unsigned(wanted.width), unsigned(wanted.height),
                             wanted.fullscreen ? " full screen" : "", why.c_str());
                settings = Settings();
            }
        }
        if (!s) {
            std::string why = SDL_GetError();
            quit();
            throw std::out_of_range(why);
        }
        SDL_ShowCursor(0);
        size[0] = uint16_t(s->w);
        size[1] = uint16_t(s->h);
        aspect = s->h > 0 ? double(s->w) / double(s->h) : 4.0 / 3.0;
        camera.setPerspective(45.0, aspect, 5.0, 100.0);
    }

    ~Impl() {
        VxCache_clear();
        quit();
    }

    // SDL swaps the termination handlers for a moment while it starts and
    // ends; a request made then waits instead of being lost.
    static bool init() {
        VxTerminationHold hold;
        // Audio is started by the mixer, which plays on silently when the
        // machine has no sound device.
        return SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) == 0;
    }
    static void quit() {
        VxTerminationHold hold;
        SDL_Quit();
    }
    static bool restartVideo() {
        VxTerminationHold hold;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }

    double aspect = 4.0 / 3.0;
    uint16_t size[2] = {640, 480};
    VxCamera camera;
};

VxScreen::VxScreen() : impl(VxSharedState<Impl>::acquire()) {}

void VxScreen::clear() {
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void VxScreen::swap() { SDL_GL_SwapBuffers(); }

void VxScreen::setCaption(const std::string& text) { SDL_WM_SetCaption(text.c_str(), text.c_str()); }

void VxScreen::setViewport(uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
    glViewport(x, y, w, h);
    glScissor(x, y, w, h);
}

double VxScreen::getAspect() const { return impl->aspect; }
uint16_t VxScreen::getWidth() const { return impl->size[0]; }
uint16_t VxScreen::getHeight() const { return impl->size[1]; }
