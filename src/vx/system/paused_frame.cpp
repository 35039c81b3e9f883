// The picture of a pause, kept in memory and drawn back with glDrawPixels.
#include "vx/system/paused_frame.hpp"

#include <GL/gl.h>

#include <cstddef>

#include "vx/system/window_pixels.hpp"

VxPausedFrame::VxPausedFrame(int w, int h)
    : width(w > 0 ? w : 0), height(h > 0 ? h : 0), rgb(size_t(width) * 3 * size_t(height), 0) {
    // A non-positive size leaves rgb empty, and nothing is read or drawn.
    if (rgb.empty()) return;
    // Pack state is pushed, set to tight rows and popped again; alignment 1 matters since a
    // 5-pixel row is 15 bytes, which the default of 4 would pad to 16.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glPopClientAttrib();
}

void VxPausedFrame::draw() const {
    if (rgb.empty()) return;
    const VxWindowPixels pixels(width, height);
    // The pixels go in as they are.
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DITHER);
    glPixelZoom(1.0f, 1.0f);
    // The unpack settings mirror the pack ones used to read, so the rows come back as stored.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    glRasterPos2i(0, 0);
    glDrawPixels(width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
}
