#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// A PNG image to encode. data holds the rows top row first, packed as the
// file stores them (samples below 8 bits packed into bytes, 16-bit samples
// big-endian).
struct PngImage {
    int width = 0;
    int height = 0;
    int colorType = 6;  // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<uint8_t> data;
    std::vector<std::array<uint8_t, 3>> palette;
    std::vector<uint8_t> trns;  // palette alphas (tRNS chunk), empty for none
};

// Encodes with libpng; throws std::runtime_error on a bad description.
std::string encodePng(const PngImage& image);

// 8-bit images from samples given top row first.
std::string makeRgbaPng(int w, int h, const std::vector<uint8_t>& rgba, bool interlaced = false);
std::string makeRgbPng(int w, int h, const std::vector<uint8_t>& rgb);
std::string makeGreyPng(int w, int h, const std::vector<uint8_t>& grey);
std::string makeGreyAlphaPng(int w, int h, const std::vector<uint8_t>& ga);
// A w x h RGBA image of one colour.
std::string makeSolidPng(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// A 3 x 1 image of 4-bit palette indices 0, 1, 2 with transparency; it
// decodes to paletteWithTransparencyRgba.
PngImage paletteWithTransparency();
extern const std::vector<uint8_t> paletteWithTransparencyRgba;

// Broken variants.
std::string pngCutInIdat(const std::string& png);   // ends in the middle of the image data
std::string pngBadSignature(const std::string& png); // first byte changed
// A well-formed RGBA file whose header claims w x h, with a tiny image stream.
std::string pngWithHugeHeader(uint32_t w, uint32_t h);
// The signature and header of a small RGBA image, then a chunk of the given
// type whose stated length runs past the end of the file, which is padded
// with bytes of value 0x78 to total bytes.
std::string pngChunkPastTheEnd(const char* type, uint32_t length, size_t total);

// Decodes a file written by anyone into 8-bit RGB, top row first (for
// checking screenshots). Throws std::runtime_error.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};
RgbImage readPngRgb(const std::string& bytes);

}  // namespace testsupport
