/*
 * Turns a zero-terminated UTF-8 string into one 8-bit coverage image through FreeType. VxFont
 * opens a face over a FreeType library shared through VxSharedState, and setPixelSizes checks the
 * requested size against what the face offers. Bitmap decodes the text into code points, renders
 * each into a bottom-row-first CharBitmap with the font's load flags, then lays the glyphs along
 * one baseline by their advances. The destructor frees the face before dropping its reference to
 * the library.
 */
#include "vx/font/font.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include FT_BITMAP_H

#include "vx/core/shared_state.hpp"
#include "vx/file/path.hpp"

namespace {

// Every caller gets the same VxFontLibrary through VxSharedState, and each VxFont keeps the
// returned pointer, so the FreeType library lives as long as any face that uses it.
std::shared_ptr<VxFontLibrary> getLibrary() { return VxSharedState<VxFontLibrary>::acquire(); }

// Decodes one sequence at p into cp and returns the position after it. At
// the terminator, or when the terminator cuts a sequence short, returns
// nullptr.
const unsigned char* decode(const unsigned char* p, uint32_t& cp) {
    unsigned b = *p;
    if (b == 0) return nullptr;
    if (b < 0x80) {
        cp = b;
        return p + 1;
    }
    if (b < 0xC0) {
        cp = b & 0x3F;
        return p + 1;
    }
    // n counts the leading one bits of the lead byte, and that count is the length of the
    // sequence. For example, 0xE2 has three, so two continuation bytes follow.
    int n = 0;
    while (n < 8 && (b & (0x80u >> n))) ++n;
    // The bits after the length prefix start the value. For 0xE2 the mask is (1 << 4) - 1, which
    // keeps 0x2.
    uint32_t value = n == 8 ? b : (b & ((1u << (7 - n)) - 1));
    ++p;
    for (int i = 1; i < n; ++i, ++p) {
        if (*p == 0) return nullptr;
        // Each continuation byte shifts the value left six bits and adds its own low six bits. For
        // example, E2 82 AC gives (2 * 64 + 2) * 64 + 44 = 0x20AC.
        value = value * 64 + (*p & 0x3F);
    }
    cp = value;
    return p;
}

// One rendered glyph: a one-byte-per-pixel coverage grid with row 0 at the bottom, its offset from
// the pen (left, and top above the baseline), and the pen advance in whole pixels.
struct CharBitmap {
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    int advance = 0;
    std::vector<unsigned char> pixels;
};

struct CharBitmapArray {
    std::vector<std::shared_ptr<CharBitmap>> items;

    // Renders the code points in order, one record each, so items[i] always belongs to codes[i].
    CharBitmapArray(FT_Library library, FT_Face face, uint32_t flags, const std::vector<uint32_t>& codes) {
        items.reserve(codes.size());
        for (uint32_t code : codes) items.push_back(render(library, face, flags, code));
    }

    static std::shared_ptr<CharBitmap> render(FT_Library library, FT_Face face, uint32_t flags, uint32_t code) {
        auto glyph = std::make_shared<CharBitmap>();
        // A glyph that fails to load stays empty: no pixels, no advance.
        if (FT_Load_Char(face, code, flags) != 0) return glyph;
        FT_GlyphSlot slot = face->glyph;
        FT_Bitmap converted;
        FT_Bitmap_New(&converted);
        // Converting with alignment 1 gives one byte per pixel whatever the source mode, so every
        // mode goes through the copy below. If conversion fails, the record gets no pixels but
        // still gets its offsets and advance.
        if (FT_Bitmap_Convert(library, &slot->bitmap, &converted, 1) == 0) {
            // A converted mono bitmap holds only 0 or 1, so those values are widened to 0 or 255
            // to match gray coverage.
            const bool mono = slot->bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
            const int pitch = converted.pitch;
            // With alignment 1, the magnitude of the pitch is the row length in bytes, and that
            // becomes the width.
            glyph->width = std::abs(pitch);
            glyph->height = int(converted.rows);
            glyph->pixels.resize(size_t(glyph->width) * size_t(glyph->height));
            for (int r = 0; r < glyph->height; ++r) {
                // Row 0 of the record is the glyph's bottom row.
                const int sourceRow = pitch >= 0 ? glyph->height - 1 - r : r;
                const unsigned char* src = converted.buffer + size_t(sourceRow) * size_t(glyph->width);
                unsigned char* dst = glyph->pixels.data() + size_t(r) * size_t(glyph->width);
                for (int c = 0; c < glyph->width; ++c) dst[c] = mono ? (src[c] ? 255 : 0) : src[c];
            }
        }
        glyph->left = slot->bitmap_left;
        glyph->top = slot->bitmap_top;
        // advance.x is in 26.6 fixed point, so the shift drops the 64ths: 640 becomes 10 pixels.
        glyph->advance = int(slot->advance.x >> 6);
        FT_Bitmap_Done(library, &converted);
        return glyph;
    }
};

}  // namespace

std::vector<uint32_t> VxFont_decodeUtf8(const char* text) {
    std::vector<uint32_t> codes;
    uint32_t cp;
    // decode returns nullptr at the terminator, which ends the loop. An empty string gives no code
    // points.
    for (auto p = reinterpret_cast<const unsigned char*>(text); (p = decode(p, cp)) != nullptr;) codes.push_back(cp);
    return codes;
}

VxFontLibrary::VxFontLibrary() {
    if (FT_Init_FreeType(&library) != 0) throw std::out_of_range("couldn't start the font library (FreeType)");
}

VxFontLibrary::~VxFontLibrary() { FT_Done_FreeType(library); }

// Taking the shared library in the initializer list makes sure it exists before FT_New_Face runs
// and keeps it for as long as the face exists.
VxFont::VxFont(const char* path, unsigned int flags, const char* shownPath)
    : library(getLibrary()), load_flags(flags | FT_LOAD_RENDER) {
    if (path == nullptr) throw std::out_of_range("no font file given");
    const std::string shown = shownPath ? shownPath : path;
    name = shown;
    // Checked first: FreeType would wait on a FIFO and has no words for why
    // a file cannot be opened.
    close(VxPath_openForReading(path, shown.c_str()));
    const FT_Error error = FT_New_Face((*library)(), path, 0, &face);
    // FreeType errors become exceptions: out of memory becomes bad_alloc, an unopenable resource
    // becomes VxFileError naming the shown path, and anything else becomes out_of_range.
    if (error == FT_Err_Out_Of_Memory) throw std::bad_alloc();
    if (error == FT_Err_Cannot_Open_Resource) throw VxFileError(shown, "cannot open the file");
    if (error != 0) throw std::out_of_range(shown + ": not a font file");
}

VxFont::~VxFont() {
    // The face belongs to the library, so it is freed before the library reference is dropped.
    FT_Done_Face(face);
    library.reset();
}

namespace {

// The pixel sizes of a bitmap font's strikes, as FreeType matches them.
std::vector<int> strikeSizes(FT_Face face) {
    std::vector<int> sizes;
    for (int i = 0; i < face->num_fixed_sizes; ++i) {
        // y_ppem is 26.6 fixed point, so adding 32 before the shift rounds to the nearest pixel:
        // 831 gives 13. Strikes that round to the same size are listed once.
        const int s = int((face->available_sizes[i].y_ppem + 32) >> 6);
        if (std::find(sizes.begin(), sizes.end(), s) == sizes.end()) sizes.push_back(s);
    }
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

// "12, 14 or 16".
std::string listOf(const std::vector<int>& sizes) {
    std::string out;
    for (size_t i = 0; i < sizes.size(); ++i) {
        // Entries after the first are preceded by ", ", except the last, which gets " or ". A
        // single size is just the number.
        if (i > 0) out += i + 1 == sizes.size() ? " or " : ", ";
        out += std::to_string(sizes[i]);
    }
    return out;
}

}  // namespace

VxFont& VxFont::setPixelSizes(int size) {
    const std::string refused = "font size " + std::to_string(size) + ": " + name;
    if (FT_IS_SCALABLE(face)) {
        // FreeType takes 0 and sizes past 65535 without a word; the first
        // draws nothing, a large one needs gigabytes a glyph.
        if (size < 1 || size > MAX_PIXEL_SIZE)
            throw std::out_of_range(refused + " is drawn at 1 to " + std::to_string(MAX_PIXEL_SIZE) + " pixels");
    } else {
        const std::vector<int> sizes = strikeSizes(face);
        if (sizes.empty()) throw std::out_of_range(refused + " holds no size to draw at");
        if (std::find(sizes.begin(), sizes.end(), size) == sizes.end())
            throw std::out_of_range(refused + " is drawn at " + listOf(sizes) + " pixels only");
    }
    // Reached only after the size has passed the checks above. If FreeType refuses it, the throw
    // comes before *this is returned, so a chained call stops there.
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(size)) != 0)
        throw std::out_of_range(refused + " cannot be drawn at that size");
    return *this;
}

VxFont::Bitmap::Bitmap(VxFont& font, const char* text) {
    if (text == nullptr) return;
    const std::vector<uint32_t> codes = VxFont_decodeUtf8(text);
    if (codes.empty()) return;
    const CharBitmapArray glyphs((*font.library)(), font.face, font.load_flags, codes);

    // The width is the sum of the advances, with negative ones counted as zero. The height runs
    // from the highest glyph top to the lowest glyph bottom. For example, tops 10 and 8 with
    // bottoms -3 and 0 give a height of 13.
    long total = 0;
    int maxTop = glyphs.items.front()->top;
    int minBottom = glyphs.items.front()->top - glyphs.items.front()->height;
    for (const auto& g : glyphs.items) {
        total += std::max(g->advance, 0);
        maxTop = std::max(maxTop, g->top);
        minBottom = std::min(minBottom, g->top - g->height);
    }
    // If width times height would pass INT32_MAX, the bitmap is left empty and nothing is
    // allocated. max(1, ...) keeps a line of empty glyphs from dividing by zero.
    if (total > 0x7FFFFFFFL / std::max(1, maxTop - minBottom)) return;
    width = int(total);
    height = maxTop - minBottom;
    pixels.assign(size_t(width) * size_t(height), 0);

    // Pixels outside the image are clipped; where boxes overlap the larger
    // coverage wins.
    long x = 0;
    for (const auto& g : glyphs.items) {
        // row0 is the glyph's bottom row measured from the image bottom, which lies at minBottom.
        const long row0 = long(g->top) - g->height - minBottom;
        for (int r = 0; r < g->height; ++r) {
            const long row = row0 + r;
            if (row < 0 || row >= height) continue;
            const unsigned char* src = g->pixels.data() + size_t(r) * size_t(g->width);
            unsigned char* dst = pixels.data() + size_t(row) * size_t(width);
            // first and last clip the columns so that x + left + c stays within 0 to width - 1.
            // This covers a negative left bearing on the first glyph and a glyph that reaches past
            // the last advance.
            const long first = std::max(0L, -(x + g->left));
            const long last = std::min(long(g->width), long(width) - (x + g->left));
            for (long c = first; c < last; ++c) {
                unsigned char& d = dst[x + g->left + c];
                d = std::max(d, src[c]);
            }
        }
        x += std::max(g->advance, 0);
    }
}
