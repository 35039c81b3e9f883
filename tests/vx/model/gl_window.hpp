#pragma once

#include <GL/gl.h>
#include <SDL/SDL.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "vx/video/mesh.hpp"

// A small OpenGL window for drawing tests: identity projection (the window
// spans -1..1), no depth test, no culling, no lighting, black background.
class GLWindow {
public:
    explicit GLWindow(int w = 64, int h = 64) : width(w), height(h) {
        // A busy virtual display may refuse a connection for a moment: a few
        // bounded retries.
        for (int tries = 0; SDL_Init(SDL_INIT_VIDEO) != 0; ++tries) {
            if (tries == 20) throw std::runtime_error(std::string("SDL_Init: ") + SDL_GetError());
            SDL_Delay(250);
        }
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        if (!SDL_SetVideoMode(w, h, 0, SDL_OPENGL)) {
            std::string e = SDL_GetError();
            SDL_Quit();
            throw std::runtime_error("SDL_SetVideoMode: " + e);
        }
        VxPrimitive::initialize();
        reset();
    }
    ~GLWindow() { SDL_Quit(); }
    GLWindow(const GLWindow&) = delete;
    GLWindow& operator=(const GLWindow&) = delete;

    // The window of the test program, opened on first use and kept until
    // the program ends (the driver's context state goes with the process).
    static GLWindow& shared() {
        static GLWindow* window = new GLWindow();
        return *window;
    }

    // The start state: see above.
    void reset() {
        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_LIGHTING);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glBlendFunc(GL_ONE, GL_ZERO);
        glClearColor(0, 0, 0, 1);
        clear();
    }

    void clear() { glClear(GL_COLOR_BUFFER_BIT); }

    // The pixel at window coordinates of the point (x, y) in -1..1.
    std::array<uint8_t, 3> at(float x, float y) {
        glFinish();
        std::array<uint8_t, 3> p{};
        int px = int((x + 1) * 0.5f * float(width)), py = int((y + 1) * 0.5f * float(height));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(px, py, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p.data());
        return p;
    }

    int width, height;
};

using Rgb = std::array<uint8_t, 3>;
