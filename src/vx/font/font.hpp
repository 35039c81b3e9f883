#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

// The one FreeType library shared by every face; it lives while a font does.
class VxFontLibrary {
public:
    VxFontLibrary();
    ~VxFontLibrary();
    VxFontLibrary(const VxFontLibrary&) = delete;
    VxFontLibrary& operator=(const VxFontLibrary&) = delete;

    FT_Library operator()() const { return library; }

    FT_Library library = nullptr;
};

// One font face opened from a file at a chosen pixel size.
class VxFont {
public:
    // One string rendered into an 8-bit coverage image, bottom row first.
    struct Bitmap {
        Bitmap(VxFont& font, const char* text);

        int width = 0;
        int height = 0;
        std::vector<unsigned char> pixels;
    };

    // path: a system path handed to FreeType unchanged; errors name
    // shownPath (the path itself when null): VxFileError for a file that
    // cannot be read, std::out_of_range "<path>: not a font file".
    // FT_LOAD_RENDER is always added to the load flags.
    VxFont(const char* path, unsigned int flags, const char* shownPath = nullptr);
    ~VxFont();
    VxFont(const VxFont&) = delete;
    VxFont& operator=(const VxFont&) = delete;

    // A scalable font takes 1 to MAX_PIXEL_SIZE pixels, a bitmap font only
    // the sizes it holds. Other sizes are std::out_of_range "font size <n>:
    // <path> is drawn at ...", and the previous size stays.
    VxFont& setPixelSizes(int size);
    static constexpr int MAX_PIXEL_SIZE = 4096;

    std::shared_ptr<VxFontLibrary> library;
    FT_Face face = nullptr;
    uint32_t load_flags = 0;
    // The path that errors name.
    std::string name;
};

// The UTF-8 decoder used by the renderer: the code points of a
// zero-terminated string. A sequence cut short by the terminator yields no
// code point.
std::vector<uint32_t> VxFont_decodeUtf8(const char* text);
