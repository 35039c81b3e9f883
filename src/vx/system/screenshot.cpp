#include "vx/system/screenshot.hpp"

#include <GL/gl.h>

#include <cstdio>
#include <vector>

#include "vx/file/path.hpp"
#include "vx/system/screen.hpp"
#include "vx/video/png.hpp"

namespace {
int counter = 0;
}

int VxScreenShot_counter() { return counter; }

void takeScreenShot() {
    if (counter > 999) return;
    char name[32];
    for (;;) {
        std::snprintf(name, sizeof name, "$HOME/%03d.png", counter);
        if (!VxPath_exists(name)) break;
        if (++counter > 999) return;
    }

    // Read only once there is a name to save under.
    VxScreen screen;
    const int w = screen.getWidth(), h = screen.getHeight();
    std::vector<unsigned char> buffer(size_t(w) * 3 * size_t(h), 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, buffer.data());
    Png_save(w, h, buffer.data(), VxPath_realPath(name).c_str());
}
