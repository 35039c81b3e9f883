#pragma once

// The pause overlay: a dark translucent band across the upper part of the
// window with "Paused" in pixel letters, drawn over the frame in the back
// buffer. The letters come from a small built-in glyph table, so the engine
// needs no font file.

// Where the overlay goes in a window of width x height pixels, origin at
// the bottom left. The band spans the whole width; the word sits centred in
// it in cells of scale x scale pixels. Scale 0: the window is too small for
// the word, and only the band is drawn.
struct VxPauseLayout {
    int bandY = 0, bandHeight = 0;
    int scale = 0;
    int textX = 0, textY = 0;  // bottom left of the word
    int textWidth = 0, textHeight = 0;
};

// Everything in it lies inside the window.
VxPauseLayout VxPauseOverlay_layout(int width, int height);

// Draws the overlay over the whole window (whatever the viewport) and leaves
// OpenGL as it found it: matrices, viewport, enables, blending, depth writes
// and test, colour.
void VxPauseOverlay_draw(int width, int height);
