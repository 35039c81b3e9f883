// The leaf widgets that show one texture: text, icons and screen textures.
#pragma once

#include "lua/widget/widget.hpp"
#include "vx/video/color.hpp"
#include "vx/model/displaylist.hpp"
#include "vx/video/mesh.hpp"
#include "vx/video/texture.hpp"

// A quad over the lower-left w x h texels of a tw x th texture, with
// half-extents right R, top T, left L and bottom B in screen units; texture
// row 0 at the bottom. width and height: the size the widget reports.
struct ScreenTexturePlane {
    ScreenTexturePlane(VxTexture texture, int w, int h, int tw, int th, float R, float T, float L, float B,
                       double width, double height);
    // For text of w x h pixels on a screen of that height, padded to
    // power-of-two sides: one texel a pixel; an odd side reaches half a
    // pixel further right (up) than left (down), so the edges stay on pixel
    // boundaries. It reports 2R x 2T.
    static ScreenTexturePlane ofText(VxTexture texture, int w, int h, double screenHeight);
    // For a whole picture of w x h texels in a tw x th texture, shown
    // 2 * halfWidth x 2 * halfHeight units large (which it reports). The
    // left and bottom edges lie on whole pixels, so a picture of an odd
    // number of pixels reaches half a pixel further right (up).
    static ScreenTexturePlane ofPicture(VxTexture texture, int w, int h, int tw, int th, double halfWidth,
                                        double halfHeight, double screenHeight);

    VxTexturedVertex vertices[4];
    VxTexture texture;
    double width;
    double height;
};

// One compiled textured quad drawn in `color` (white shows the texture as
// it is).
class FontWidget : public Widget {
public:
    // alpha: blended with the texture's alpha instead of copied.
    FontWidget(const ScreenTexturePlane& plane, bool alpha);
    void draw() const override;
    double getWidth() const override { return width; }
    double getHeight() const override { return height; }

    double width;
    double height;
    VxDisplayList dl;
    VxColor color{255, 255, 255, 255};
};

// Blended over the scene on the screen's alpha layer.
class AlphaFontWidget : public FontWidget {
public:
    explicit AlphaFontWidget(const ScreenTexturePlane& plane) : FontWidget(plane, true) {}
    VxGLLayer getLayer() const override { return VxGLL_SCREEN_ALPHA; }
};

// 1 for n <= 1, else the smallest power of two >= n.
int powerOf2(int n);
