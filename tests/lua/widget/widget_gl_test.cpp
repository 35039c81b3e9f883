// Widgets drawn by the game loop in a real window, read back pixel by pixel.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lua/widget/inputs.hpp"
#include "lua/widget/text.hpp"
#include "lua/widget/utilities.hpp"
#include "lua/widget/window.hpp"
#include "support/fake_input.hpp"
#include "support/gl_test.hpp"
#include "support/png_writer.hpp"
#include "support/tempdir.hpp"
#include "support/widget_data.hpp"
#include "vx/file/path.hpp"
#include "vx/system/camera.hpp"
#include "vx/system/gameloop.hpp"
#include "vx/system/screen.hpp"
#include "vx/font/font.hpp"
#include "widget_gl.hpp"

using namespace widgettest;

namespace {

// Every font test loads this file twice, once through the Lua binding and once directly through
// VxFont, so both sides rasterize the same glyphs at the same size.
const char* const SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST_F(WidgetGl, TextIsTexelExactInItsColourOverWhite) {
    s.ok(std::string("font = widget.createFont('") + SANS + "', 24, 0)\n"
         "text = widget.createFontWidget(font, 'Ag', 0xFF0000FF)\n"
         "r = widget.createWidgetRenderer(text)");
    VxFont font(SANS, 0);
    font.setPixelSizes(24);
    const VxFont::Bitmap bitmap(font, "Ag");
    ASSERT_GT(bitmap.width, 0);
    const int w = bitmap.width, h = bitmap.height;
    // Sizes are in screen units where the 480 lines span 2, with each side rounded up to an even
    // count: a bitmap 31 texels wide reports 2 * 32 / 480.
    EXPECT_FLOAT_EQ(float(widget("text")->getWidth()), 2.0f * (w + w % 2) / H);
    EXPECT_FLOAT_EQ(float(widget("text")->getHeight()), 2.0f * (h + h % 2) / H);
    frameOf(s.get<Command>("r"));
    // Half of the side rounded down to even sits left of or below the centre: for w = 31 that is
    // 30 / 2 = 15, so x0 = 320 - 15 = 305, and the odd texel falls to the right.
    const int x0 = W / 2 - (w - w % 2) / 2, y0 = H / 2 - (h - h % 2) / 2;
    // Every texel as (255, 255 - a, 255 - a): a = 128 gives (255, 127, 127).
    int partial = 0, wrong = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // a is the glyph's coverage. Red text over the white backdrop keeps full red and takes
            // a away from green and blue.
            const int a = bitmap.pixels[size_t(y) * w + x];
            partial += a > 0 && a < 255 ? 1 : 0;
            const RGB want = {255, 255 - a, 255 - a};
            // wrong counts every mismatch, because the increment only runs when a pixel differs;
            // only the first five get reported.
            if (at(x0 + x, y0 + y) != want && wrong++ < 5)
                ADD_FAILURE() << "texel " << x << "," << y << " (a = " << a << ") drawn as " << at(x0 + x, y0 + y)[1];
        }
    }
    EXPECT_EQ(wrong, 0);
    // Coverage strictly between 0 and 255 proves the blending was tested and not only solid
    // texels.
    EXPECT_GT(partial, 0) << "anti-aliased edges";
    // One pixel beyond each side of the bitmap, the blue clear colour shows.
    EXPECT_EQ(at(x0 - 1, H / 2), BLUE);
    EXPECT_EQ(at(x0 + w, H / 2), BLUE);
}

TEST_F(WidgetGl, EmptyTextIsASmallWhiteSquare) {
    s.ok(std::string("font = widget.createFont('") + SANS + "', 16, 0)\n"
         "text = widget.createFontWidget(font, '', 0xFF0000FF)\n"
         "r = widget.createWidgetRenderer(text)");
    // 8 / 480 units at 240 pixels a unit is 4 pixels, so the square covers 318 to 321 around the
    // centre 320, and 317 and 322 stay blue.
    EXPECT_FLOAT_EQ(float(widget("text")->getWidth()), 8.0f / H);
    EXPECT_FLOAT_EQ(float(widget("text")->getHeight()), 8.0f / H);
    frameOf(s.get<Command>("r"));
    EXPECT_EQ(otherThan(318, 238, 321, 241, WHITE), "");
    EXPECT_EQ(at(317, 240), BLUE);
    EXPECT_EQ(at(322, 240), BLUE);
}

TEST_F(WidgetGl, FontsAndTheirErrors) {
    EXPECT_NE(s.run("widget.createFont('$LIB/none.ttf', 16, 0)")
                  .find("$LIB/none.ttf: couldn't read! No such file or directory"),
              std::string::npos);
    testsupport::writeFile(dir.file("text.ttf"), "a font, says the name");
    EXPECT_NE(s.run("widget.createFont('$LIB/text.ttf', 16, 0)").find("$LIB/text.ttf: not a font file"),
              std::string::npos);
    // Each size outside 1 to 4096 is rejected. 1e9 shows up in the message as the whole number it
    // converts to.
    for (const char* size : {"-5", "0", "70000", "1e9"}) {
        const std::string e = s.run(std::string("widget.createFont('") + SANS + "', " + size + ", 0)");
        EXPECT_NE(e.find(std::string("font size ") + (size == std::string("1e9") ? "1000000000" : size) + ": " +
                         SANS + " is drawn at 1 to 4096 pixels"),
                  std::string::npos)
            << e;
    }
    s.ok(std::string("font = widget.createFont('") + SANS + "', 16, 0)");
    // setFontPixelSizes checks the same range as createFont.
    EXPECT_NE(s.run("widget.setFontPixelSizes(font, 0)").find("font size 0: "), std::string::npos);
    // The size is read before the font.
    EXPECT_NE(s.run("widget.setFontPixelSizes(nil, nil)").find("bad argument #2"), std::string::npos);
    // It returns the font itself, so calls can be chained.
    s.ok("assert(widget.setFontPixelSizes(font, 32) == font)");
    s.ok("big = widget.createFontWidget(font, 'A', -1)");
    s.ok("widget.setFontPixelSizes(font, 16); small = widget.createFontWidget(font, 'A', -1)");
    // A widget keeps the size its font had when it was made: big was made at 32 pixels and small
    // at 16.
    EXPECT_GT(widget("big")->getHeight(), widget("small")->getHeight());
}

TEST_F(WidgetGl, LongTextsAreClippedToTheTextureLimit) {
    GLint max = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
    // The texture limit this test expects is the smaller of the driver's maximum and 32768 texels.
    const int limit = std::min(int(max), 32768);
    s.ok(std::string("font = widget.createFont('") + SANS + "', 16, 0)\n"
         "text = widget.createFontWidget(font, string.rep('W', 2300), -1)");
    // The test expects 2300 wide letters to run past the limit, and the width comes out as exactly
    // the limit in texels.
    EXPECT_FLOAT_EQ(float(widget("text")->getWidth()), 2.0f * limit / H);
}

TEST_F(WidgetGl, IconsTouchTheEdgesTheirAnchorsName) {
    // 60 x 30 texels: sizes exact as floats, one texel a pixel at 480 lines.
    testsupport::writeFile(dir.file("icon.png"), testsupport::makeSolidPng(60, 30, 255, 0, 0, 255));
    s.ok("icon = widget.createIconWidget('$LIB/icon.png', 1)\n"
         "big = widget.createIconWidget('$LIB/icon.png', 2)\n"
         "r = widget.createWidgetRenderer(icon)");
    // 60 texels at 240 pixels a unit is 0.25. A scale of 2 doubles both sides.
    EXPECT_EQ(widget("icon")->getWidth(), 0.25);
    EXPECT_EQ(widget("big")->getWidth(), 0.5);
    EXPECT_EQ(widget("big")->getHeight(), 0.25);
    auto r = s.get<Command>("r");
    struct Case {
        double ax, ay;
        int x0, y0;
    } cases[] = {{0, 0, 290, 225}, {1, 1, 580, 450}, {-1, -1, 0, 0}};
    for (const Case& c : cases) {
        r->setPosition(Vector3d(c.ax, c.ay, 0));
        frameOf(r);
        EXPECT_EQ(otherThan(c.x0, c.y0, c.x0 + 59, c.y0 + 29, RED), "") << c.ax;
        // Each neighbour is checked only when it lies inside the window.
        if (c.x0 > 0) {
            EXPECT_EQ(at(c.x0 - 1, c.y0), BLUE) << c.ax;
        }
        if (c.x0 + 60 < W) {
            EXPECT_EQ(at(c.x0 + 60, c.y0), BLUE) << c.ax;
        }
        if (c.y0 + 30 < H) {
            EXPECT_EQ(at(c.x0, c.y0 + 30), BLUE) << c.ax;
        }
        if (c.y0 > 0) {
            EXPECT_EQ(at(c.x0, c.y0 - 1), BLUE) << c.ax;
        }
    }
    // Where the widget is, unsnapped: the anchor's place.
    const Vector3d p = dynamic_cast<WidgetRenderer&>(*r).getWorldPositionOf(nullptr);
    // 4/3 is half the width of a 640 x 480 screen in units where half the height is 1, and 0.125
    // is half the icon's width; for y, 0.0625 is half its height.
    EXPECT_NEAR(p.x, -(4.0 / 3 - 0.125), 1e-12);
    EXPECT_NEAR(p.y, -(1 - 0.0625), 1e-12);
}

// A picture whose every texel differs from its neighbours, top row first:
// a crop, a stretch or a texel's shift shows in the pixels.
std::vector<uint8_t> patternRgba(int w, int h) {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Small multipliers on x and y make neighbouring texels differ; the values wrap
            // through uint8_t. Alpha is kept opaque so blending cannot change the colours.
            const uint8_t c[4] = {uint8_t(x * 37 + y * 11), uint8_t(x * 13 + y * 71), uint8_t(x * 5 + y * 3 + 128),
                                  255};
            rgba.insert(rgba.end(), c, c + 4);
        }
    return rgba;
}

TEST_F(WidgetGl, PicturesOfAnySizeAreShownWholeTexelForPixel) {
    const struct {
        const char* function;
        int w, h;
    } pictures[] = {
        {"createIconWidget", 4, 4},           {"createIconWidget", 96, 61},
        {"createIconWidget", 97, 61},         {"createIconWidget", 1, 100},
        {"createScreenTextureWidget", 32, 32}, {"createScreenTextureWidget", 31, 31},
        {"createScreenTextureWidget", 97, 61}, {"createScreenTextureWidget", 1, 100},
    };
    for (const auto& p : pictures) {
        const std::vector<uint8_t> rgba = patternRgba(p.w, p.h);
        const std::string file = std::to_string(p.w) + "x" + std::to_string(p.h) + ".png";
        testsupport::writeFile(dir.file(file), testsupport::makeRgbaPng(p.w, p.h, rgba));
        // Only createIconWidget takes the scale argument.
        const bool icon = std::string(p.function) == "createIconWidget";
        s.ok(std::string("pic = widget.") + p.function + "('$LIB/" + file + "'" + (icon ? ", 1" : "") +
             ")\nr = widget.createWidgetRenderer(pic)");
        // The size reported is the picture's, odd or not.
        EXPECT_FLOAT_EQ(float(widget("pic")->getWidth()), 2.0f * p.w / H) << file;
        EXPECT_FLOAT_EQ(float(widget("pic")->getHeight()), 2.0f * p.h / H) << file;
        auto r = s.get<Command>("r");
        for (const double a : {0.0, 1.0, -1.0}) {
            SCOPED_TRACE(std::string(p.function) + " " + file + " at anchor " + std::to_string(a));
            r->setPosition(Vector3d(a, a, 0));
            frameOf(r);
            // Centred on a pixel corner that the anchor puts on whole
            // pixels; an odd side reaches the extra half pixel right (up).
            const int x0 = W / 2 + int(std::floor(a * (W - p.w) / 2.0)) - p.w / 2;
            const int y0 = H / 2 + int(std::floor(a * (H - p.h) / 2.0)) - p.h / 2;
            int wrong = 0;
            for (int y = 0; y < p.h; ++y)
                for (int x = 0; x < p.w; ++x) {
                    // Window lines count from the bottom but the pattern is stored top row first,
                    // so window row y reads picture row h - 1 - y.
                    const uint8_t* t = &rgba[(size_t(p.h - 1 - y) * p.w + x) * 4];
                    const RGB want = {t[0], t[1], t[2]};
                    const RGB got = at(x0 + x, y0 + y);
                    if (got != want && wrong++ < 3)
                        ADD_FAILURE() << "texel " << x << "," << y << " drawn as " << got[0] << "," << got[1] << ","
                                      << got[2] << ", not " << want[0] << "," << want[1] << "," << want[2];
                }
            EXPECT_EQ(wrong, 0);
            // Nothing drawn beyond the picture.
            const RGB outside[4] = {x0 > 0 ? at(x0 - 1, y0) : BLUE, x0 + p.w < W ? at(x0 + p.w, y0) : BLUE,
                                    y0 > 0 ? at(x0, y0 - 1) : BLUE, y0 + p.h < H ? at(x0, y0 + p.h) : BLUE};
            for (const RGB& c : outside) EXPECT_EQ(c, BLUE);
        }
    }
}

TEST_F(WidgetGl, TextDrawnOnTheBlendedLayerKeepsItsColourAfterAnAddingDraw) {
    s.ok(std::string("font = widget.createFont('") + SANS + "', 32, 0)\n"
         "label = widget.createFontWidget(font, 'H', 0x202020FF)\n"
         "hud = widget.createLuaAnimator(true, function(td)\n"
         "  if not td then widget.drawBitmap(label, 0, 0, 0, 0, 1, 1, 1, 0xFFFFFFFF) end\n"
         "end)");
    VxFont font(SANS, 0);
    font.setPixelSizes(32);
    const VxFont::Bitmap bitmap(font, "H");
    // A fully covered pixel of the letter.
    int lx = -1, ly = -1;
    // Only a fully covered texel is used, so edge blending cannot change the colour being checked.
    for (int y = 0; y < bitmap.height && lx < 0; ++y)
        for (int x = 0; x < bitmap.width && lx < 0; ++x)
            if (bitmap.pixels[size_t(y) * bitmap.width + x] == 255) lx = x, ly = y;
    ASSERT_GE(lx, 0);
    // The same centring as the text test above, here for 'H' at 32 pixels.
    const int x0 = W / 2 - (bitmap.width - bitmap.width % 2) / 2, y0 = H / 2 - (bitmap.height - bitmap.height % 2) / 2;
    const struct {
        const char* name;
        VxMaterial::BlendMode mode;
    } before[] = {{"mix", VxMaterial::MIX}, {"add", VxMaterial::ADD}, {"screen", VxMaterial::SCREEN}};
    auto hud = s.get<NodeAnimator>("hud");
    for (const auto& b : before) {
        // A sword trail's draw just before, on the same layer.
        auto trail = std::make_shared<Call>([&] {
            VxMaterial m;
            m.blendMode = b.mode;
            // From x 1.0 to 1.2 and y 0.8 to 1.0, 240 to 288 pixels right of centre and 192 to 240
            // up, well away from the letter in the middle, so only the blend state it leaves
            // behind can affect the pixels read.
            const Vector3 quad[4] = {Vector3(1.0f, 0.8f, 0), Vector3(1.2f, 0.8f, 0), Vector3(1.0f, 1.0f, 0),
                                     Vector3(1.2f, 1.0f, 0)};
            glColor4ub(255, 128, 0, 128);
            VxPrimitive(quad, 4).draw(m);
        });
        frame([&] {
            // It is pushed on VxGLL_SCREEN_ALPHA, the layer the hud's text is drawn on, with the
            // key 100.
            VxGameLoop().push(Vector3d(0, 0, 100), VxGLL_SCREEN_ALPHA, trail);
            hud->executeR(event(Animator::Event::RENDER));
        });
        // The tint 0xFFFFFFFF leaves the label's own 0x202020 unchanged, so any other value means
        // the trail's blend mode leaked into the text.
        EXPECT_EQ(at(x0 + lx, y0 + ly), (RGB{0x20, 0x20, 0x20})) << "after " << b.name;
        EXPECT_EQ(at(x0 - 1, H / 2), BLUE) << "after " << b.name;
    }
}

TEST_F(WidgetGl, StepsSnapDownToWholePixels) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // 0.0030 units is 0.72 pixels at 240 pixels a unit, so it snaps down to 0. -0.0030 is -0.72
    // pixels, so it snaps down to -1 pixel, which is -1/240.
    myTranslate(0.0030, -0.0030);
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    glPopMatrix();
    EXPECT_EQ(m[12], 0.0f);
    EXPECT_FLOAT_EQ(m[13], -1.0f / 240);
}

TEST_F(WidgetGl, SlideIgnoresTheHorizontalAnchorAndWorldPositionsIgnoreTheSlide) {
    testsupport::writeFile(dir.file("icon.png"), testsupport::makeSolidPng(60, 30, 255, 0, 0, 255));
    s.ok("icon = widget.createIconWidget('$LIB/icon.png', 1)\n"
         "r = widget.createSlideWidgetRenderer(icon, 10)");
    auto r = std::dynamic_pointer_cast<SlideWidgetRenderer>(s.get<Command>("r"));
    // The anchor (1, -1) would put the icon in the bottom-right corner; the slide replaces the
    // horizontal part.
    r->setPosition(Vector3d(1, -1, 0));
    // A slide of -1 pushes the icon past the left edge.
    r->transform->setX(-1.0);
    frameOf(r);
    EXPECT_EQ(otherThan(0, 0, W - 1, 40, BLUE), "") << "just off the left edge";
    r->transform->setX(1.0);
    frameOf(r);
    EXPECT_EQ(otherThan(0, 0, W - 1, 40, BLUE), "") << "just off the right edge";
    r->transform->setX(0.0);
    frameOf(r);
    // At slide 0 the 60 columns are centred, 290 to 349, and the 30 lines start at the bottom.
    EXPECT_EQ(otherThan(290, 0, 349, 29, RED), "") << "centred across, at the bottom";
    EXPECT_EQ(at(289, 0), BLUE);
    EXPECT_EQ(at(350, 0), BLUE);
    // The world position is anchor (1, -1)'s place: the right edge less half the width, the bottom
    // plus half the height, even though the icon was drawn centred.
    const Vector3d p = r->getWorldPositionOf(nullptr);
    EXPECT_NEAR(p.x, 4.0 / 3 - 0.125, 1e-12);
    EXPECT_NEAR(p.y, -(1 - 0.0625), 1e-12);
}

TEST_F(WidgetGl, AWindowFramesItsChild) {
    auto box = std::make_shared<Box>(0.5, 0.25);
    s.set<Widget>("box", box);
    s.ok("window = widget.createWindowWidget(box); r = widget.createWidgetRenderer(window)");
    auto window = widget("window");
    // The frame adds 0.09375 across and 0.0625 up to the child's 0.5 x 0.25.
    EXPECT_DOUBLE_EQ(window->getWidth(), 0.59375);
    EXPECT_DOUBLE_EQ(window->getHeight(), 0.3125);
    // The child sits centred across inside the window.
    EXPECT_EQ(window->getWorldPositionOf(box.get()).x, 0.0);
    frameOf(s.get<Command>("r"));
    // 240 pixels a unit: the child reaches 60 and 30 pixels, the inside
    // 65.6 across, the frame 71.25 across and 37.5 up.
    EXPECT_EQ(at(320 + 50, 240), RED) << "the child stays over the white inside";
    EXPECT_EQ(at(320 + 62, 240), WHITE);
    EXPECT_EQ(at(320 + 68, 240), FRAME);
    EXPECT_EQ(at(320 + 72, 240), BLUE);
    EXPECT_EQ(at(320 - 72, 240), BLUE);
    EXPECT_EQ(at(320, 240 + 33), WHITE);
    EXPECT_EQ(at(320, 240 + 36), FRAME);
    EXPECT_EQ(at(320, 240 + 38), BLUE);
    // A child that grows: the size follows, the frame stays as it was made.
    box->width = 1.0;
    // The width grows with the child by the same 0.09375 margin.
    EXPECT_DOUBLE_EQ(window->getWidth(), 1.09375);
    frameOf(s.get<Command>("r"));
    EXPECT_EQ(at(320 + 100, 240), RED);
    EXPECT_EQ(at(320 + 100, 240 + 36), BLUE);
    EXPECT_EQ(at(320 + 60, 240 + 36), FRAME);
}

TEST_F(WidgetGl, PushButtonBlinksInsideItsSize) {
    s.ok("button = widget.createPushButtonWidget(); r = widget.createWidgetRenderer(button)");
    // 0.09375 and 0.1875 units at 240 pixels a unit are 22.5 and 45 pixels.
    EXPECT_EQ(widget("button")->getWidth(), 0.09375);
    EXPECT_EQ(widget("button")->getHeight(), 0.1875);
    frameOf(s.get<Command>("r"));
    // 22.5 by 45 pixels.
    const RGB c = at(320, 240);
    // Either colour is accepted, since which one shows depends on the blink's timing.
    EXPECT_TRUE(c == WHITE || c == (RGB{0, 255, 255})) << c[0] << "," << c[1] << "," << c[2];
    // A point near the corner, still inside the 11.25 by 22.5 pixel half-sides, has the same
    // colour as the centre.
    EXPECT_EQ(at(320 + 10, 240 + 21), c);
    // 13 pixels is past the 11.25-pixel half width.
    EXPECT_EQ(at(320 + 13, 240), BLUE);
    EXPECT_EQ(at(320, 240 + 24), BLUE);
}

TEST_F(WidgetGl, BitmapsTurnCounterClockwiseAndKeepTheirColour) {
    // Left half red, right half green.
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint8_t c[4] = {uint8_t(x < 2 ? 255 : 0), uint8_t(x < 2 ? 0 : 255), 0, 255};
            rgba.insert(rgba.end(), c, c + 4);
        }
    testsupport::writeFile(dir.file("halves.png"), testsupport::makeRgbaPng(4, 2, rgba));
    s.ok("icon = widget.createIconWidget('$LIB/halves.png', 1)\n"
         "a = widget.createLuaAnimator(false, function(td)\n"
         "  if not td then widget.drawBitmap(icon, 0, 0, 0, 90, 16, 16, 1, 0xFFFFFF80) end\n"
         "end)");
    auto a = s.get<NodeAnimator>("a");
    frameOf(*a);
    // 4 x 2 texels at 16 times: 64 by 32 pixels, turned a quarter.
    EXPECT_EQ(at(320, 240 + 20), GREEN);
    EXPECT_EQ(at(320, 240 - 20), RED);
    // The turned bitmap is 32 pixels wide, so 20 pixels right of the centre is outside it.
    EXPECT_EQ(at(320 + 20, 240), BLUE);
    // The icon widget keeps the colour it was drawn with, so 0xFFFFFF80 reads as (255, 255, 255,
    // 128).
    const auto& font = dynamic_cast<const FontWidget&>(*widget("icon"));
    EXPECT_EQ(font.color, VxColor(255, 255, 255, 128));
}

TEST_F(WidgetGl, ScreenTexturesNeedFourChannels) {
    testsupport::writeFile(dir.file("rgb.png"), testsupport::makeRgbPng(2, 2, std::vector<uint8_t>(12, 200)));
    testsupport::writeFile(dir.file("ga.png"), testsupport::makeGreyAlphaPng(2, 2, std::vector<uint8_t>(8, 200)));
    testsupport::writeFile(dir.file("text.png"), "a picture, says the name");
    testsupport::writeFile(dir.file("empty.png"), "");
    testsupport::writeFile(dir.file("crc.png"),
                           testsupport::pngWithBadIdatCrc(testsupport::makeSolidPng(8, 8, 0, 0, 0, 255)));
    GLint max = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
    const int limit = std::min(int(max), 32768);
    // One texel wider than the limit, at one line high to keep the file small.
    testsupport::writeFile(dir.file("wide.png"), testsupport::makeSolidPng(limit + 1, 1, 0, 0, 0, 255));
    const struct {
        const char* file;
        std::string message;
    } cases[] = {
        {"rgb.png", "$LIB/rgb.png: not an RGBA picture: it has 3 channels, a screen texture needs 4"},
        {"ga.png", "$LIB/ga.png: not an RGBA picture: it has 2 channels, a screen texture needs 4"},
        {"text.png", "$LIB/text.png: not a PNG file"},
        {"empty.png", "$LIB/empty.png: couldn't read! the file is empty"},
        {"missing.png", "$LIB/missing.png: couldn't read! No such file or directory"},
        {"crc.png", "$LIB/crc.png: png_longjmp()! IDAT: CRC error"},
        {"wide.png", "$LIB/wide.png: too large for a texture: " + std::to_string(limit + 1) + " x 1 texels (at most " +
                         std::to_string(limit) + " a side)"},
    };
    for (const auto& c : cases) {
        // stderr is captured to show that the error goes only into Lua's message, with nothing
        // printed besides.
        testing::internal::CaptureStderr();
        const std::string e = s.run(std::string("widget.createScreenTextureWidget('$LIB/") + c.file + "')");
        EXPECT_NE(e.find(c.message), std::string::npos) << e;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the message is the error's alone";
    }
    // The icon loader rejects a file that is not a PNG with the same message.
    EXPECT_NE(s.run("widget.createIconWidget('$LIB/text.png', 1)").find("$LIB/text.png: not a PNG file"),
              std::string::npos);

    // At alpha 128, the red is 255 * 128 / 255, about 128, and the blue left from the clear colour
    // is about 127.
    testsupport::writeFile(dir.file("half.png"), testsupport::makeSolidPng(40, 20, 255, 0, 0, 128));
    s.ok("t = widget.createScreenTextureWidget('$LIB/half.png'); r = widget.createWidgetRenderer(t)");
    EXPECT_EQ(widget("t")->getLayer(), VxGLL_SCREEN_ALPHA);
    // 40 texels is 2 * 40 / 480 units.
    EXPECT_FLOAT_EQ(float(widget("t")->getWidth()), 80.0f / 480);
    frameOf(s.get<Command>("r"));
    const RGB c = at(320, 240);
    EXPECT_NEAR(c[0], 128, 2);
    EXPECT_NEAR(c[2], 127, 2) << "blended over the blue background";
}

// A node placed in the world.
struct Placed : NodeAnimator {
    Vector3d getPosition() const override { return position; }
    Vector3d position;
};

// The name widget is placed by projecting the node's position through the camera, and it is drawn
// on the opaque layer.
TEST_F(WidgetGl, HandleNamesFloatAboveTheirNode) {
    testsupport::writeFile(dir.file("name.png"), testsupport::makeSolidPng(8, 8, 0, 255, 0, 255));
    VxCamera camera;
    camera.lookat(Vector3d(0, 0.6, -0.8), 10, Vector3d(0, 0, 0));
    camera.updateViewMatrix();
    auto node = std::make_shared<Placed>();
    node->position = Vector3d(1.5, 0.5, 0);
    s.set<NodeAnimator>("node", node);
    s.ok("widget.showHandleName(node, widget.createIconWidget('$LIB/name.png', 1))");
    ASSERT_EQ(node->countChildren(), 1u);
    node->executeR(event(Animator::Event::UPDATE));
    // The node's position raised by 1 on z is where the name is expected, projected into screen
    // units.
    const Vector3d p = camera.toScreenPosition(Vector3d(1.5, 0.5, 1.0));
    auto& viewer = dynamic_cast<HandleNameViewer&>(*node->children[0]);
    EXPECT_EQ(viewer.transform->location.x, p.x);
    EXPECT_EQ(viewer.transform->location.y, p.y);
    // These guards keep the pixel checked below inside the 640 x 480 window.
    ASSERT_LT(std::abs(p.x), 1.0);
    ASSERT_LT(std::abs(p.y), 0.9);
    frameOf(*node);
    // Screen units become pixels at 240 pixels a unit, measured from the centre.
    const int x = int(W / 2 + p.x * H / 2), y = int(H / 2 + p.y * H / 2);
    EXPECT_EQ(at(x, y), GREEN);
    // The icon is 8 pixels, so 6 to the right of its centre is outside it.
    EXPECT_EQ(at(x + 6, y), BLUE);
    // The widget's own layer does not matter: drawn on the opaque one.
    EXPECT_EQ(viewer.layer->getLayer(), VxGLL_SCREEN);
}

TEST_F(WidgetGl, InputNodesShowTheirCursor) {
    auto driver = std::make_shared<testsupport::FakeDriver>();
    driver->addJoystick(4);
    // The pointer starts away from the centre so that entering has something to move.
    driver->mx = 100;
    InputDriver_set(driver);
    {
        InputList list;
        s.ok("mouse = widget.getMouse(); pad = widget.getInputOf(0)");
        auto mouse = std::dynamic_pointer_cast<InputUpdater>(s.get<NodeAnimator>("mouse"));
        auto pad = std::dynamic_pointer_cast<InputUpdater>(s.get<NodeAnimator>("pad"));
        ASSERT_TRUE(mouse && pad);
        EXPECT_TRUE(pad->input->isJoystick());
        // Entering puts the pointer back in the middle.
        mouse->executeEnterR(event(Animator::Event::ENTER));
        EXPECT_EQ(driver->warps, 1);
        EXPECT_EQ(driver->mx, W / 2);
        struct Case {
            std::shared_ptr<InputUpdater> node;
            bool drawn;
        } cases[] = {{mouse, true}, {pad, false}};
        for (const Case& c : cases) {
            // In GUI state the cursor stays on the screen layer.
            c.node->input->setState(Input::STATES_GUI);
            c.node->executeR(event(Animator::Event::UPDATE));
            EXPECT_EQ(c.node->cursor->layer, VxGLL_SCREEN);
            frame([&] {
                // An opaque white colour is set first, so whatever the cursor draws differs from
                // the blue background.
                glColor4ub(255, 255, 255, 255);
                c.node->executeR(event(Animator::Event::RENDER));
            });
            // Only the mouse draws its cursor at the centre in GUI state; the joystick draws
            // nothing there.
            EXPECT_EQ(at(W / 2, H / 2) != BLUE, c.drawn) << (c.drawn ? "mouse" : "joystick");
            // Acting: the cursor goes into the world.
            c.node->input->setState(Input::STATES_ACTION);
            c.node->setPosition(Vector3d(1, 2, 0));
            c.node->executeR(event(Animator::Event::UPDATE));
            EXPECT_EQ(c.node->cursor->layer, VxGLL_FRONT);
            // In the acting state the cursor takes its owner's position, here y = 2.
            EXPECT_EQ(c.node->cursor->ownerPosition.y, 2.0);
        }
        // Both the C++ and the Lua references are dropped and a collection is forced while the
        // InputList is still alive, before the driver is cleared.
        mouse.reset();
        pad.reset();
        s.ok("mouse = nil; pad = nil; collectgarbage()");
    }
    InputDriver_set(nullptr);
}

}  // namespace
