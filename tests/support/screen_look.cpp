/*
 * Opens a display connection of its own and reads a rectangle of the root window back into an RGB
 * image, top row first. Each channel is scaled from the visual's bit masks to 0..255. The screen
 * size is read once at construction and bounds every read. whiteAt tests one pixel of such an
 * image, and pausePixel turns the pause overlay's layout into a pixel of its text.
 */
#include "support/screen_look.hpp"

#include <cstdint>

#include "vx/system/pause_overlay.hpp"

// Last: Xlib's macros clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testsupport {

ScreenLook::ScreenLook(const std::string& display) : d(XOpenDisplay(display.c_str())) {
    XWindowAttributes a;
    if (d && XGetWindowAttributes(d, DefaultRootWindow(d), &a)) {
        width = a.width;
        height = a.height;
    }
}

ScreenLook::~ScreenLook() {
    if (d) XCloseDisplay(d);
}

RgbImage ScreenLook::take(int x, int y, int w, int h) {
    RgbImage image;
    // Any rectangle not wholly on the screen yields an empty image rather than a partial one.
    if (!d || w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > width || y + h > height) return image;
    // XSync first, so drawing requests already sent are handled before the pixels are read.
    XSync(d, False);
    XImage* im = XGetImage(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!im) return image;
    image.width = w;
    image.height = h;
    image.rgb.reserve(size_t(w) * size_t(h) * 3);
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            const unsigned long p = XGetPixel(im, col, row);
            for (unsigned long mask : {im->red_mask, im->green_mask, im->blue_mask}) {
                int shift = 0;
                // Shifts each mask down to its lowest set bit and scales the channel to 0..255.
                // Mask 0xff00 gives shift 8 and 255 * v / 255. A 5-bit mask 0x1f takes 31 to 255.
                // A zero mask yields 0.
                for (; mask && !(mask & 1); mask >>= 1) ++shift;
                image.rgb.push_back(uint8_t(mask ? ((p >> shift) & mask) * 255 / mask : 0));
            }
        }
    XDestroyImage(im);
    return image;
}

bool whiteAt(const RgbImage& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return false;
    const uint8_t* p = &image.rgb[(size_t(y) * size_t(image.width) + size_t(x)) * 3];
    return p[0] > 200 && p[1] > 200 && p[2] > 200;
}

std::pair<int, int> pausePixel(int width, int height) {
    const VxPauseLayout o = VxPauseOverlay_layout(width, height);
    if (o.scale == 0) return {-1, -1};
    // Goes 6.5 scale units above textY, then turns that height into a row counted from the top.
    // For height 480, textY 100 and scale 4, up = 100 + 24 + 2 = 126 and the row is 353.
    const int up = o.textY + 6 * o.scale + o.scale / 2;
    return {o.textX + o.scale / 2, height - 1 - up};
}

}  // namespace testsupport
