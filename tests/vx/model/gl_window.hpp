#pragma once

#include <GL/gl.h>
#include <SDL/SDL.h>

#include <array>
#include <cstdint>

#include "support/gl_test.hpp"
#include "vx/video/mesh.hpp"

// A small OpenGL window for drawing tests, without the game loop: identity
// projection (the window spans -1..1), no depth test, no culling, no
// lighting, black background.
class GLWindow {
public:
    explicit GLWindow(int w = 64, int h = 64) : width(w), height(h) {
        testsupport::openPlainWindow(w, h);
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
        testsupport::resetFlatGL();
    }

    void clear() { glClear(GL_COLOR_BUFFER_BIT); }

    // The pixel at window coordinates of the point (x, y) in -1..1.
    std::array<uint8_t, 3> at(float x, float y) {
        const auto p = testsupport::readPixel(int((x + 1) * 0.5f * float(width)), int((y + 1) * 0.5f * float(height)));
        return {p[0], p[1], p[2]};
    }

    int width, height;
};

using Rgb = std::array<uint8_t, 3>;
