// Screenshots: the paused frame as the lowest free numbered PNG file.
#include "vx/system/screenshot.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "vx/file/path.hpp"
#include "vx/video/png.hpp"

namespace {
int counter = 0;
}

int VxScreenShot_counter() { return counter; }

void takeScreenShot(int width, int height, const unsigned char* rgb) {
    const int first = counter;
    std::string file;
    char name[32];
    for (; counter <= 999; ++counter) {
        std::snprintf(name, sizeof name, "$HOME/%03d.png", counter);
        if (VxPath_exists(name)) continue;
        std::string why;
        try {
            if (file.empty()) file = Png_encode(width, height, rgb);
            // A new file only: another game may take the number meanwhile.
            if (VxPath_writeNew(name, file.data(), file.size())) return;
            if (errno == EEXIST) continue;
            why = std::strerror(errno);
        } catch (const std::exception& e) {
            why = e.what();
        }
        // The image's memory goes before the message is made; the writer
        // has removed its temporary file, so the message finds room.
        std::string().swap(file);
        throw std::runtime_error(VxPath_realPath(name) + ": couldn't write the screenshot: " + why);
    }
    // Numbers are never reused within a run.
    char why[64];
    if (first <= 999)
        std::snprintf(why, sizeof why, "no free number from %03d to 999", first);
    else
        std::snprintf(why, sizeof why, "no free number left: screenshots stop at 999");
    throw std::runtime_error(VxPath_realPath("$HOME/999.png") + ": couldn't write the screenshot: " + why);
}
