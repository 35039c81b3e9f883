// Fonts, text widgets, icons, screen textures and the mipmap switch.
#include "lua/widget/text.hpp"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "lua/commands/commands.hpp"
#include "vx/file/path.hpp"
#include "vx/system/screen.hpp"
#include "vx/font/font.hpp"
#include "vx/video/png.hpp"

// Doubles p until it reaches n: 5 goes 1, 2, 4, 8 and returns 8, 8 returns 8, and 0 or a negative
// n returns 1 at once.
int powerOf2(int n) {
    int p = 1;
    while (p < n) p <<= 1;
    return p;
}

ScreenTexturePlane::ScreenTexturePlane(VxTexture t, int w, int h, int tw, int th, float R, float T, float L,
                                       float B, double wide, double high)
    : texture(std::move(t)), width(wide), height(high) {
    // U and V are the share of the texture the picture fills, so the padding is never sampled: w =
    // 100 in tw = 128 gives U = 0.78125. The max keeps a zero texture side from dividing by zero.
    const float U = float(w) / float(std::max(tw, 1));
    const float V = float(h) / float(std::max(th, 1));
    // Corners go bottom-left, bottom-right, top-left, top-right, and L and B are used as
    // coordinates, so callers pass them already negative.
    vertices[0] = {Vector3(L, B, 0.0f), Vector2(0.0f, 0.0f)};
    vertices[1] = {Vector3(R, B, 0.0f), Vector2(U, 0.0f)};
    vertices[2] = {Vector3(L, T, 0.0f), Vector2(0.0f, V)};
    vertices[3] = {Vector3(R, T, 0.0f), Vector2(U, V)};
}

ScreenTexturePlane ScreenTexturePlane::ofText(VxTexture texture, int w, int h, double H) {
    // An odd side gains its extra pixel on the right (top): w = 101 on H = 480 gives R = 102 / 480
    // and a left edge of -100 / 480, a span of 202 / 480 units, which is 101 pixels with the left
    // edge 50 pixels from the centre.
    const float R = float((w + w % 2) / H), T = float((h + h % 2) / H);
    return ScreenTexturePlane(std::move(texture), w, h, powerOf2(w), powerOf2(h), R, T, float(-(w - w % 2) / H),
                              float(-(h - h % 2) / H), 2.0 * R, 2.0 * T);
}

namespace {

// The low and high edge, in screen units, of a span `half` units each way
// from the centre on a screen H pixels high: the low edge on a whole pixel
// (the centre is a pixel corner), the span kept.
std::pair<float, float> onPixels(double half, double H) {
    // A span of 2 * half units covers half * H pixels, since a pixel is 2 / H units.
    double pixels = half * H;
    // A size meant to be whole (31 / 480 * 480) counts as whole.
    if (std::abs(pixels - std::round(pixels)) < 1e-6) pixels = std::round(pixels);
    // Half the pixels, rounded down, go left: 31 pixels on H = 480 give low = -15 and edges at -30
    // / 480 and 32 / 480. At H = 720 the same picture is 46.5 pixels, so low = -23 and the high
    // edge falls mid-pixel.
    const double low = -std::floor(pixels / 2.0);
    return {float(low * 2.0 / H), float((low + pixels) * 2.0 / H)};
}

}  // namespace

ScreenTexturePlane ScreenTexturePlane::ofPicture(VxTexture texture, int w, int h, int tw, int th, double halfWidth,
                                                 double halfHeight, double H) {
    const auto x = onPixels(halfWidth, H), y = onPixels(halfHeight, H);
    return ScreenTexturePlane(std::move(texture), w, h, tw, th, x.second, y.second, x.first, y.first,
                              2.0 * halfWidth, 2.0 * halfHeight);
}

namespace {

VxMaterial materialOf(const VxTexture& texture, bool alpha) {
    VxMaterial m(texture);
    if (alpha) m.blendMode = VxMaterial::MIX;
    return m;
}

}  // namespace

// The quad and material are compiled into the display list once, here; later draws only call it.
FontWidget::FontWidget(const ScreenTexturePlane& plane, bool alpha)
    : width(plane.width),
      height(plane.height),
      dl(std::make_shared<VxDisplayListInstance>(materialOf(plane.texture, alpha),
                                                 VxPrimitive(plane.vertices, 4))) {}

void FontWidget::draw() const {
    // The colour is applied before the list runs, so it tints every texel; drawBitmap changes it
    // between draws.
    color.apply();
    dl->call();
}

namespace {

// A rendered string as RGB texels: the text in its colour over white.
struct RGBBitmap {
    struct Pixel {
        uint8_t r = 255, g = 255, b = 255;
    };

    RGBBitmap(const VxFont::Bitmap& text, const VxColor& c) {
        // Text larger than the biggest texture side is cropped, but rows are still read at the
        // full text.width stride, so the cropped columns are skipped.
        const int limit = VxTextureInstance::getMaxSize();
        width = std::min(text.width, limit);
        height = std::min(text.height, limit);
        if (width <= 0 || height <= 0) {
            // Nothing rendered: a small white square.
            width = height = 4;
            // 4 x 4 is already a power of two, so these 16 texels match the texture that
            // createFontWidget sizes from width and height.
            pixels.assign(16, Pixel());
            return;
        }
        const int pw = powerOf2(width);
        pixels.assign(size_t(pw) * size_t(powerOf2(height)), Pixel());
        for (int y = 0; y < height; ++y) {
            const unsigned char* row = text.pixels.data() + size_t(y) * size_t(text.width);
            for (int x = 0; x < width; ++x) {
                const int a = row[x];
                Pixel& p = pixels[size_t(y) * size_t(pw) + size_t(x)];
                // a is the glyph coverage: 0 leaves white, 255 gives the colour, and a = 128 with
                // a channel of 0 gives 127. The sum stays within 0..255 for channels in that
                // range.
                p.r = uint8_t((255 - a) + (a * c.r) / 255);
                p.g = uint8_t((255 - a) + (a * c.g) / 255);
                p.b = uint8_t((255 - a) + (a * c.b) / 255);
            }
        }
    }

    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels;
};

// A four-channel picture on transparent texels of power-of-two sides.
struct RGBABitmap {
    explicit RGBABitmap(const Png& png) {
        width = png.getWidth();
        height = png.getHeight();
        const int pw = powerOf2(width);
        // Padding texels are transparent black; each PNG row of width * 4 bytes lands at the start
        // of a row pw texels long.
        pixels.assign(size_t(pw) * size_t(powerOf2(height)), VxColor(0, 0, 0, 0));
        for (int y = 0; y < height; ++y)
            std::memcpy(&pixels[size_t(y) * size_t(pw)], png.getPixels() + size_t(y) * size_t(width) * 4,
                        size_t(width) * 4);
    }

    int width = 0;
    int height = 0;
    std::vector<VxColor> pixels;
};
// The texture is uploaded from this array as PF_RGB, so each texel must be exactly three bytes
// with no padding.
static_assert(sizeof(RGBBitmap::Pixel) == 3, "packed RGB texels");

int createFont(lua_State* L) {
    Lua lua(L);
    const char* path = lua[1];
    const int size = lua[2];
    const int flags = lua[3];
    // The font is opened at the resolved real path; the path as the script gave it is passed along
    // as well.
    auto font = std::make_shared<VxFont>(VxPath_realPath(path).c_str(), unsigned(flags), path);
    font->setPixelSizes(size);
    lua.push(font);
    return 1;
}

int setFontPixelSizes(lua_State* L) {
    Lua lua(L);
    const int size = lua[2];
    lua.getShared<VxFont>(1)->setPixelSizes(size);
    lua_pushvalue(L, 1);
    return 1;
}

int createFontWidget(lua_State* L) {
    Lua lua(L);
    std::shared_ptr<VxFont>& font = lua.getShared<VxFont>(1);
    const char* text = lua[2];
    const double color = lua[3];
    const VxFont::Bitmap rendered(*font, text);
    const RGBBitmap bitmap(rendered, libcommands::double2Color(color));
    const int pw = powerOf2(bitmap.width), ph = powerOf2(bitmap.height);
    auto texture = std::make_shared<VxTextureInstance>(uint16_t(pw), uint16_t(ph), bitmap.pixels.data(),
                                                       VxTextureInstance::PF_RGB, 0);
    const ScreenTexturePlane plane =
        ScreenTexturePlane::ofText(texture, bitmap.width, bitmap.height, VxScreen().getHeight());
    push(lua, new FontWidget(plane, false));
    return 1;
}

int createIconWidget(lua_State* L) {
    Lua lua(L);
    const char* path = lua[1];
    const double scale = lua[2];
    VxTexture texture = VxTextureInstance::load(path, 0);
    const int w = texture->width, h = texture->height;
    // The texture holds the picture at its own size: all of it is shown.
    const double R = w * (1.0 / 480.0) * scale, T = h * (1.0 / 480.0) * scale;
    // Half-extents are w / 480 of a screen unit times scale, so at scale 1 a 32-texel icon is 32
    // pixels wide on a 480-pixel screen and 48 on a 720-pixel one.
    push(lua, new FontWidget(ScreenTexturePlane::ofPicture(texture, w, h, w, h, R, T, VxScreen().getHeight()), false));
    return 1;
}

int createScreenTextureWidget(lua_State* L) {
    Lua lua(L);
    const char* path = lua[1];
    const std::unique_ptr<Png> png = Png_load(path);
    const int channels = png->getBytesPerPixel();
    // Only four-channel PNGs are taken; a 3-channel one fails with "it has 3 channels, a screen
    // texture needs 4".
    if (channels != 4)
        throw std::out_of_range(std::string(path) + ": not an RGBA picture: it has " + std::to_string(channels) +
                                (channels == 1 ? " channel" : " channels") + ", a screen texture needs 4");
    VxTextureInstance::checkSize(path, png->getWidth(), png->getHeight());
    const RGBABitmap bitmap(*png);
    const int w = bitmap.width, h = bitmap.height, tw = powerOf2(w), th = powerOf2(h);
    auto texture = std::make_shared<VxTextureInstance>(uint16_t(tw), uint16_t(th), bitmap.pixels.data(),
                                                       VxTextureInstance::PF_RGBA, 0);
    // Same scale as an icon at scale 1, but the texture is padded, so tw and th differ from w and
    // h and the plane crops through U and V.
    const double R = w * (1.0 / 480.0), T = h * (1.0 / 480.0);
    push(lua, new AlphaFontWidget(ScreenTexturePlane::ofPicture(texture, w, h, tw, th, R, T, VxScreen().getHeight())));
    return 1;
}

int useLegacyMipmap(lua_State* L) {
    const bool on = Lua(L)[1];
    // A static member of VxTextureInstance; isLegacyMipmapEnabled reads the same flag back.
    VxTextureInstance::useLegacyMipmap = on;
    return 0;
}

int isLegacyMipmapEnabled(lua_State* L) {
    lua_pushboolean(L, VxTextureInstance::useLegacyMipmap);
    return 1;
}

}  // namespace

namespace libwidget {

extern const luaL_Reg text[] = {
    ZARV_LUA_FUNCTION(createFont),
    ZARV_LUA_FUNCTION(setFontPixelSizes),
    ZARV_LUA_FUNCTION(createFontWidget),
    ZARV_LUA_FUNCTION(createScreenTextureWidget),
    ZARV_LUA_FUNCTION(createIconWidget),
    ZARV_LUA_FUNCTION(useLegacyMipmap),
    ZARV_LUA_FUNCTION(isLegacyMipmapEnabled),
    {nullptr, nullptr},
};

}  // namespace libwidget
