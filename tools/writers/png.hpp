#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Writers of PNG images.
namespace writers {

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

}  // namespace writers
