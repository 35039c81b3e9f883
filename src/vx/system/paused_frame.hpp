#pragma once

// The picture of a pause: the frame read once from the back buffer when the
// pause begins, then drawn again whenever the window needs it and saved by
// screenshots, so the scene is not drawn again while the game is paused.

#include <vector>

class VxPausedFrame {
public:
    // Reads the whole window (width x height pixels) from the back buffer.
    VxPausedFrame(int width, int height);

    // Draws the picture over the whole window, whatever the viewport, and
    // leaves OpenGL as it found it.
    void draw() const;

    int width, height;
    std::vector<unsigned char> rgb;  // RGB, bottom row first
};
