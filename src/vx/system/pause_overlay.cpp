// The pause overlay: a dark band and "Paused" in 5 x 7 pixel letters.
#include "vx/system/pause_overlay.hpp"

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "vx/system/window_pixels.hpp"

namespace {

const char WORD[] = "Paused";

// Cells of a glyph: 7 rows from the top, 5 columns each, the left column in
// bit 4.
constexpr int GLYPH_W = 5, GLYPH_H = 7;
struct Glyph {
    char c;
    uint8_t rows[GLYPH_H];
};
const Glyph GLYPHS[] = {
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}},
    {'d', {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}},
    {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}},
    {'s', {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E}},
    {'u', {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D}},
};

const Glyph* glyph(char c) {
    for (const Glyph& g : GLYPHS) {
        if (g.c == c) return &g;
    }
    return nullptr;
}

// Cells of a text: glyphs one empty column apart.
int textCells(const char* text) { return int(std::strlen(text)) * (GLYPH_W + 1) - 1; }

// Cells of margin: one column at each side of the word, two rows of band
// above and below it.
constexpr int SIDE = 1, PAD = 2;
// The usual size: one cell per 80 pixels of window height.
constexpr int ROWS_PER_CELL = 80;

// Each row's runs of lit cells as one rectangle, in window pixels.
void drawText(const char* text, int x, int y, int scale) {
    for (const char* p = text; *p; ++p, x += (GLYPH_W + 1) * scale) {
        const Glyph* g = glyph(*p);
        if (!g) continue;
        for (int row = 0; row < GLYPH_H; ++row) {
            const int y0 = y + (GLYPH_H - 1 - row) * scale;
            for (int col = 0; col < GLYPH_W;) {
                const uint8_t bits = g->rows[row];
                if (!(bits & (0x10 >> col))) {
                    ++col;
                    continue;
                }
                int end = col;
                while (end < GLYPH_W && (bits & (0x10 >> end))) ++end;
                glRecti(x + col * scale, y0, x + end * scale, y0 + scale);
                col = end;
            }
        }
    }
}

}  // namespace

VxPauseLayout VxPauseOverlay_layout(int width, int height) {
    VxPauseLayout l;
    if (width <= 0 || height <= 0) return l;
    const int cellsW = textCells(WORD) + 2 * SIDE, cellsH = GLYPH_H + 2 * PAD;
    l.scale = std::min({std::max(1, height / ROWS_PER_CELL), width / cellsW, height / cellsH});
    l.bandHeight = l.scale > 0 ? cellsH * l.scale : std::min(height, cellsH);
    // A quarter of the way down from the top, inside the window: the middle,
    // where a game keeps what the player steers, stays clear.
    l.bandY = std::max(0, std::min(height - l.bandHeight, height * 3 / 4 - l.bandHeight / 2));
    if (l.scale == 0) return l;
    l.textWidth = textCells(WORD) * l.scale;
    l.textHeight = GLYPH_H * l.scale;
    l.textX = (width - l.textWidth) / 2;
    l.textY = l.bandY + PAD * l.scale;
    return l;
}

void VxPauseOverlay_draw(int width, int height) {
    const VxPauseLayout l = VxPauseOverlay_layout(width, height);
    if (l.bandHeight == 0) return;

    const VxWindowPixels pixels(width, height);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    glColor4ub(0, 0, 0, 160);
    glRecti(0, l.bandY, width, l.bandY + l.bandHeight);
    if (l.scale > 0) {
        glColor4ub(255, 255, 255, 255);
        drawText(WORD, l.textX, l.textY, l.scale);
    }
}
