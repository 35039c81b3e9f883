// What an X server's screen shows, read back by a test: the root window's
// pixels, so a game's window counts as it shows on top, covered or not.
#pragma once

#include <string>
#include <utility>

#include "support/png_writer.hpp"

struct _XDisplay;  // Xlib's Display

namespace testsupport {

class ScreenLook {
public:
    // A connection of its own to the display (":N"); takes give empty
    // images when it cannot be made.
    explicit ScreenLook(const std::string& display);
    ~ScreenLook();
    ScreenLook(const ScreenLook&) = delete;
    ScreenLook& operator=(const ScreenLook&) = delete;

    // A part of the screen, rows from the top; empty when it cannot be read
    // (outside the screen, no connection).
    RgbImage take(int x, int y, int w, int h);
    RgbImage take() { return take(0, 0, width, height); }

    int width = 0, height = 0;

private:
    ::_XDisplay* d;
};

// Nearly white: a lit pixel of the game's white words.
bool whiteAt(const RgbImage& image, int x, int y);

// A pixel of the 'P' of the pause's "Paused" in a window of width x height,
// from the window's top left: white only while the pause shows (its band
// darkens everything else). {-1, -1} when the window is too small for the
// word.
std::pair<int, int> pausePixel(int width, int height);

}  // namespace testsupport
