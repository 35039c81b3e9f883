#pragma once

// Drawing straight into the window's pixels, over whatever the frame set
// up: while a VxWindowPixels lives, the projection maps window pixels
// (origin at the bottom left) over the whole window, with no depth test or
// writes, culling, lighting, texturing, alpha test, fog, scissor or
// blending. Everything it changes, and what the drawing changes in those
// state groups, is put back when it goes.
class VxWindowPixels {
public:
    VxWindowPixels(int width, int height);
    ~VxWindowPixels();
    VxWindowPixels(const VxWindowPixels&) = delete;
    VxWindowPixels& operator=(const VxWindowPixels&) = delete;
};
