/*
 * Tests VxFont's UTF-8 decoding, its open and size errors, the sharing of its FreeType library and
 * the text bitmaps it draws. The drawing tests compare VxFont::Bitmap pixel for pixel with an
 * image built here from FreeType's own glyph bitmaps: refGlyph renders one character through the
 * font's face, and reference lays glyphs side by side by their advances. Both images hold rows
 * from the bottom, so row 0 is the lowest covered row. The tests need the DejaVu fonts at the
 * system path below.
 */
#include "vx/font/font.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>

#include "support/tempdir.hpp"
#include "vx/file/path.hpp"

namespace {

// Every test that opens a font needs the DejaVu TrueType files installed under this directory.
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";
const std::string kSans = kDejaVu + "DejaVuSans.ttf";
const std::string kOblique = kDejaVu + "DejaVuSans-Oblique.ttf";

// One glyph as FreeType renders it, for an independent reference image.
struct RefGlyph {
    // left and top are the bitmap's offsets from the pen position and the baseline; advance is in
    // whole pixels.
    int left, top, rows, width, advance;
    // Rows are copied top row first and packed to width bytes, without FreeType's row padding.
    std::vector<unsigned char> topDown;
};

// Renders with FT_LOAD_RENDER whatever load_flags the font holds, and overwrites the face's glyph
// slot, so call it between VxFont draws, not during one.
RefGlyph refGlyph(VxFont& font, uint32_t code) {
    EXPECT_EQ(FT_Load_Char(font.face, code, FT_LOAD_RENDER), 0);
    FT_GlyphSlot s = font.face->glyph;
    EXPECT_EQ(s->bitmap.pixel_mode, FT_PIXEL_MODE_GRAY);
    // advance.x is in 26.6 fixed point; shifting by 6 drops the fraction, e.g. 832 becomes 13
    // pixels.
    RefGlyph g{s->bitmap_left, s->bitmap_top, int(s->bitmap.rows), int(s->bitmap.width), int(s->advance.x >> 6), {}};
    // The source index uses pitch rather than width, because FreeType may pad each row.
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.width; ++c) g.topDown.push_back(s->bitmap.buffer[r * s->bitmap.pitch + c]);
    return g;
}

// The expected image: glyphs composited by maximum, clipped to the sum of
// the advances; rows counted from the bottom.
struct RefImage {
    int width = 0, height = 0, baseline = 0;
    std::vector<unsigned char> pixels;
    int outside = 0;  // covered pixels that fall outside the image
};

// Each byte of text is taken as a character code, so only ASCII text gives meaningful codes; gs[0]
// is read, so text must hold at least one byte.
RefImage reference(VxFont& font, const std::string& text) {
    std::vector<RefGlyph> gs;
    for (unsigned char ch : text) gs.push_back(refGlyph(font, ch));
    RefImage img;
    // Starting from the first glyph rather than from zero lets a glyph that sits wholly above or
    // below the baseline set the bounds; a glyph's bottom is top minus rows.
    int maxTop = gs[0].top, minBottom = gs[0].top - gs[0].rows;
    for (auto& g : gs) {
        img.width += g.advance;
        maxTop = std::max(maxTop, g.top);
        minBottom = std::min(minBottom, g.top - g.rows);
    }
    // The height spans the highest top to the lowest bottom, e.g. top 23 and bottom -6 give height
    // 29 and baseline 6.
    img.height = maxTop - minBottom;
    // baseline counts the rows below the baseline; it is 0 when no glyph descends.
    img.baseline = -minBottom;
    img.pixels.assign(size_t(img.width * img.height), 0);
    int pen = 0;
    for (auto& g : gs) {
        for (int r = 0; r < g.rows; ++r)
            for (int c = 0; c < g.width; ++c) {
                unsigned char v = g.topDown[size_t(r * g.width + c)];
                int x = pen + g.left + c;
                // Flips top-down rows to bottom-up: with baseline 6 and top 23, row 0 lands at y
                // 28, the top row of a 29-row image.
                int y = img.baseline + g.top - 1 - r;
                // Only columns are clipped; the height is chosen so every row fits.
                if (x < 0 || x >= img.width) {
                    // Only covered pixels are counted, so tests can show that clipping really cut
                    // ink.
                    if (v) ++img.outside;
                    continue;
                }
                auto& d = img.pixels[size_t(y * img.width + x)];
                // Overlapping glyphs take the larger coverage instead of a sum, which could pass
                // 255.
                d = std::max(d, v);
            }
        pen += g.advance;
    }
    return img;
}

}  // namespace

TEST(FontDecode, Table) {
    struct Case {
        const char* bytes;
        std::vector<uint32_t> codes;
    };
    // Each continuation adds six payload bits: C3 A9 gives 3 * 64 + 0x29 = 0xE9, and a lone
    // continuation byte keeps its low six bits, 0x29.
    const Case cases[] = {
        {"", {}},
        {"Az", {0x41, 0x7A}},
        {"\xC3\xA9", {0xE9}},
        {"\xA9", {0x29}},                        // stray continuation byte
        {"\xE3\x81\x82", {0x3042}},
        {"\xF0\x9F\x98\x80", {0x1F600}},
        // Lead bytes whose top payload bit is set.
        {"\xD0\x96", {0x416}},
        {"\xE8\xAA\x9E", {0x8A9E}},
        {"\xF4\x8F\xBF\xBF", {0x10FFFF}},
        {"\xC3\x29", {0x03 * 64 + 0x29}},  // continuation taken whatever its high bits
        {"\xE3\x81", {}},                        // cut short by the terminator
        {"a\xF0\x9F", {0x61}},                   // cut short after a character
        {"\xC3", {}},
        // 0xFE and 0xFF take six and seven continuations (values wrap at 32 bits).
        {"\xFE\x80\x80\x80\x80\x80\x81" "B", {1, 0x42}},
        {"\xFF\x80\x80\x80\x80\x80\x80\x83" "C", {3, 0x43}},
    };
    for (const auto& c : cases) {
        // Prints the input bytes with any failure, since the table rows have no names.
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(VxFont_decodeUtf8(c.bytes), c.codes);
    }
}

// The optional third constructor argument is the name shown in messages in place of the path.
TEST(Font, OpenErrors) {
    testsupport::TempDir dir;
    // The file exists and is readable but is not a font, which gives the second kind of error.
    testsupport::writeFile(dir.file("x.ttf"), "not a font at all");
    const struct {
        std::string path;
        const char* shown;
        std::string message;
    } cases[] = {
        {"/nonexistent/font.ttf", nullptr, "/nonexistent/font.ttf: couldn't read! No such file or directory"},
        {dir.file("none.ttf"), "$LIB/none.ttf", "$LIB/none.ttf: couldn't read! No such file or directory"},
        {dir.file("x.ttf"), nullptr, dir.file("x.ttf") + ": not a font file"},
        {dir.file("x.ttf"), "$LIB/x.ttf", "$LIB/x.ttf: not a font file"},
    };
    for (const auto& c : cases) {
        try {
            VxFont f(c.path.c_str(), 0, c.shown);
            // Reached only when the constructor did not throw.
            ADD_FAILURE() << c.message << ": no error";
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), c.message);
            // A file that cannot be read is the file error of every loader.
            EXPECT_EQ(dynamic_cast<const VxFileError*>(&e) != nullptr,
                      c.message.find("couldn't read!") != std::string::npos)
                << c.message;
        }
    }
    // Even with load flags of 0 the font renders, since FT_LOAD_RENDER is always among its flags.
    VxFont font(kSans.c_str(), 0);
    EXPECT_TRUE(font.load_flags & FT_LOAD_RENDER);
    EXPECT_NO_THROW(font.setPixelSizes(20));
}

// A bitmap font of one 12-pixel strike holding the letter A.
std::string bitmapFont() {
    // A BDF font with one 6 by 12 glyph for code 65 and one 12-pixel strike, so 12 is its only
    // size.
    std::string bdf =
        "STARTFONT 2.1\nFONT -test-fixed-medium-r-normal--12-120-75-75-c-60-iso10646-1\nSIZE 12 75 75\n"
        "FONTBOUNDINGBOX 6 12 0 -2\nSTARTPROPERTIES 3\nPIXEL_SIZE 12\nFONT_ASCENT 10\nFONT_DESCENT 2\n"
        "ENDPROPERTIES\nCHARS 1\nSTARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 6 0\nBBX 6 12 0 -2\nBITMAP\n";
    // The two lowest rows are blank; FC sets all six columns of the other ten.
    for (int r = 0; r < 12; ++r) bdf += r < 2 ? "00\n" : "FC\n";
    return bdf + "ENDCHAR\nENDFONT\n";
}

// Sizes out of range throw std::out_of_range with a message naming the shown path and the sizes
// the font can be drawn at.
TEST(Font, SizesItCannotBeDrawnAtAreRefusedInWords) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("fixed.bdf"), bitmapFont());
    VxFont sans(kSans.c_str(), 0, "$LIB/sans.ttf");
    VxFont fixed(dir.file("fixed.bdf").c_str(), 0, "$LIB/fixed.bdf");
    const struct {
        VxFont* font;
        int size;
        const char* refusal;  // nullptr: drawn at that size
    } cases[] = {
        {&sans, -5, "font size -5: $LIB/sans.ttf is drawn at 1 to 4096 pixels"},
        {&sans, 0, "font size 0: $LIB/sans.ttf is drawn at 1 to 4096 pixels"},
        {&sans, 4097, "font size 4097: $LIB/sans.ttf is drawn at 1 to 4096 pixels"},
        {&sans, 70000, "font size 70000: $LIB/sans.ttf is drawn at 1 to 4096 pixels"},
        {&sans, 1000000000, "font size 1000000000: $LIB/sans.ttf is drawn at 1 to 4096 pixels"},
        {&sans, 1, nullptr},
        {&sans, 4096, nullptr},
        {&fixed, 13, "font size 13: $LIB/fixed.bdf is drawn at 12 pixels only"},
        {&fixed, 0, "font size 0: $LIB/fixed.bdf is drawn at 12 pixels only"},
        {&fixed, 12, nullptr},
    };
    for (const auto& c : cases) {
        // A refused size keeps the one before.
        c.font->setPixelSizes(c.font == &sans ? 20 : 12);
        // The height of "A" at the known size is the mark for checking that a refusal left the
        // size alone.
        const int before = VxFont::Bitmap(*c.font, "A").height;
        ASSERT_GT(before, 0);
        try {
            c.font->setPixelSizes(c.size);
            EXPECT_EQ(c.refusal, nullptr) << c.size << ": no error";
        } catch (const std::out_of_range& e) {
            // The "(drawn)" text makes a throw at a size that should draw fail with a readable
            // message.
            EXPECT_STREQ(e.what(), c.refusal ? c.refusal : "(drawn)") << c.size;
            EXPECT_EQ(VxFont::Bitmap(*c.font, "A").height, before) << c.size;
        }
    }
    // The upper bound is checked by drawing: at 4096 pixels "A" is over 2000 rows tall.
    sans.setPixelSizes(4096);
    EXPECT_GT(VxFont::Bitmap(sans, "A").height, 2000) << "the largest size draws";
}

// Fonts share one VxFontLibrary through shared_ptr; it goes with the last font, and a later font
// gets a fresh one.
TEST(Font, SharedLibraryLifetime) {
    std::weak_ptr<VxFontLibrary> first;
    {
        VxFont a(kSans.c_str(), 0);
        VxFont b(kSans.c_str(), 0);
        EXPECT_EQ(a.library, b.library);
        first = a.library;
    }
    // The weak pointer expires only once both a and b are gone, so neither font holds its own
    // library.
    EXPECT_TRUE(first.expired());
    VxFont c(kSans.c_str(), 0);
    EXPECT_NE(c.library, nullptr);
}

TEST(Font, EmptyAndSpace) {
    VxFont font(kSans.c_str(), 0);
    font.setPixelSizes(24);
    // Empty text gives a 0 by 0 bitmap with no pixel storage.
    VxFont::Bitmap empty(font, "");
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.height, 0);
    EXPECT_TRUE(empty.pixels.empty());

    // The space adds its advance and no pixels.
    const RefGlyph a = refGlyph(font, 'A');
    VxFont::Bitmap as(font, "A ");
    // The width is the sum of the advances, so the trailing space widens the image although it has
    // no ink.
    EXPECT_EQ(as.width, a.advance + refGlyph(font, ' ').advance);
    // The space raises neither the top nor the bottom, so the height is that of "A" alone.
    EXPECT_EQ(as.height, a.rows);
    // Every column right of A's ink, across the space's advance, stays blank.
    for (int y = 0; y < as.height; ++y)
        for (int x = a.left + a.width; x < as.width; ++x) EXPECT_EQ(as.pixels[size_t(y * as.width + x)], 0);
    EXPECT_EQ(as.pixels, reference(font, "A ").pixels);
}

TEST(Font, BaselineWithDescenders) {
    VxFont font(kSans.c_str(), 0);
    font.setPixelSizes(32);
    VxFont::Bitmap flat(font, "AH");
    RefImage flatRef = reference(font, "AH");
    // A and H both sit on the baseline, so the reference has no rows below it.
    EXPECT_EQ(flatRef.baseline, 0);
    EXPECT_EQ(flat.pixels, flatRef.pixels);

    VxFont::Bitmap text(font, "Agj");
    RefImage ref = reference(font, "Agj");
    // g and j reach below the baseline, which moves the baseline up from the image bottom.
    EXPECT_GT(ref.baseline, 0);  // the descenders lower the bottom
    ASSERT_EQ(text.width, ref.width);
    ASSERT_EQ(text.height, ref.height);
    EXPECT_EQ(text.pixels, ref.pixels);
    // Below the baseline only the descenders have ink; 'A' sits on it.
    const int aAdvance = refGlyph(font, 'A').advance;
    bool descenderInk = false;
    for (int y = 0; y < ref.baseline; ++y)
        for (int x = 0; x < text.width; ++x) {
            unsigned char v = text.pixels[size_t(y * text.width + x)];
            // Columns up to two before the end of A's advance are checked for blankness; the last
            // two are left out of the check.
            if (x < aAdvance - 2) {
                EXPECT_EQ(v, 0) << x << "," << y;
            }
            // Ink anywhere below the baseline counts, which must come from the descenders.
            descenderInk |= v > 0;
        }
    EXPECT_TRUE(descenderInk);
}

TEST(Font, OverhangIsClippedAndOverlapsCombine) {
    VxFont font(kOblique.c_str(), 0);
    font.setPixelSizes(40);
    // 'j' reaches left of its pen position; the italic 'f' overhangs its
    // advance on both sides, so neighbouring boxes overlap.
    const RefGlyph j = refGlyph(font, 'j');
    const RefGlyph f = refGlyph(font, 'f');
    // The tests below rest on these metrics of the oblique face; if the font changed they would
    // stop testing overhang.
    ASSERT_LT(j.left, 0);
    ASSERT_GT(f.left + f.width, f.advance);
    // Single glyphs test clipping at each edge; the longer strings test overlap where boxes of
    // neighbours meet.
    for (const char* s : {"j", "f", "jf", "ffff", "fjf"}) {
        SCOPED_TRACE(s);
        VxFont::Bitmap text(font, s);
        RefImage ref = reference(font, s);
        ASSERT_EQ(text.width, ref.width);
        ASSERT_EQ(text.height, ref.height);
        EXPECT_EQ(text.pixels, ref.pixels);
    }
    // The reference itself shows ink was cut, so the match above covers real clipping and not an
    // empty case.
    EXPECT_GT(reference(font, "j").outside, 0);
    EXPECT_GT(reference(font, "f").outside, 0);
}

TEST(Font, MonochromeCoverage) {
    // FT_LOAD_TARGET_MONO renders one bit per pixel; the bitmap expands each bit to 0 or 255.
    VxFont font(kSans.c_str(), FT_LOAD_TARGET_MONO);
    font.setPixelSizes(16);
    VxFont::Bitmap text(font, "Wg");
    ASSERT_GT(text.width, 0);
    int ink = 0;
    for (unsigned char v : text.pixels) {
        EXPECT_TRUE(v == 0 || v == 255) << int(v);
        // At least some pixels must be full, so a blank image cannot pass.
        ink += v == 255;
    }
    EXPECT_GT(ink, 0);
}
