#include "vx/system/screenshot.hpp"

#include <cstdio>

#include "vx/file/path.hpp"
#include "vx/video/png.hpp"

namespace {
int counter = 0;
}

int VxScreenShot_counter() { return counter; }

void takeScreenShot(int width, int height, const unsigned char* rgb) {
    if (counter > 999) return;
    char name[32];
    for (;;) {
        std::snprintf(name, sizeof name, "$HOME/%03d.png", counter);
        if (!VxPath_exists(name)) break;
        if (++counter > 999) return;
    }
    Png_save(width, height, rgb, VxPath_realPath(name).c_str());
}
