// Images for tests, broken ones, and a reader for screenshots, beside the
// writers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "writers/png.hpp"

namespace testsupport {

using namespace writers;

// A 3 x 1 image of 4-bit palette indices 0, 1, 2 with transparency; it
// decodes to paletteWithTransparencyRgba.
PngImage paletteWithTransparency();
extern const std::vector<uint8_t> paletteWithTransparencyRgba;

// Broken variants.
std::string pngCutInIdat(const std::string& png);   // ends in the middle of the image data
std::string pngBadSignature(const std::string& png); // first byte changed
// A whole 8-bit picture of zero samples, w x h, colour type 2 (RGB) or 3
// (a one-colour palette), compressed row by row as an encoder would: a
// large picture in a small file.
std::string pngOfZeros(uint32_t w, uint32_t h, int colorType);
// A well-formed RGBA file whose header claims w x h, with a tiny image stream.
std::string pngWithHugeHeader(uint32_t w, uint32_t h);
// The signature and header of a small RGBA image, then a chunk of the given
// type whose stated length runs past the end of the file, which is padded
// with bytes of value 0x78 to total bytes.
std::string pngChunkPastTheEnd(const char* type, uint32_t length, size_t total);
// The first IDAT chunk's checksum changed.
std::string pngWithBadIdatCrc(const std::string& png);
// The first IDAT chunk's zlib header broken, its checksum right.
std::string pngWithBadIdatStream(const std::string& png);
// A chunk of the given type and body, with its checksum right, inserted
// before the first IDAT chunk.
std::string pngWithChunkBeforeIdat(const std::string& png, const char* type, const std::string& body);

// Decodes a file written by anyone into 8-bit RGB, top row first (for
// checking screenshots). Throws std::runtime_error.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};
RgbImage readPngRgb(const std::string& bytes);

}  // namespace testsupport
