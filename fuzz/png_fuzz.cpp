// Fuzzes the PNG reader. Mutations keep every whole chunk's CRC valid, since
// libpng refuses nearly every input at its CRC check otherwise.

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "fuzz_support.hpp"
#include "vx/video/png.hpp"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Rewrites the CRC of every chunk that lies whole inside the data.
void fixChunkCrcs(uint8_t* data, size_t size) {
    for (size_t at = 8; size - at >= 12;) {
        const uint32_t length = be32(data + at);
        if (length > size - at - 12) return;
        const uint32_t crc = uint32_t(crc32(0, data + at + 4, uInt(4 + length)));
        uint8_t* out = data + at + 8 + length;
        for (int i = 0; i < 4; ++i) out[i] = uint8_t(crc >> (24 - 8 * i));
        at += 12 + size_t(length);
    }
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (size >= 8) fixChunkCrcs(data, size);
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        Png png(data, size);
        const size_t bytes = size_t(png.getWidth()) * size_t(png.getHeight()) * size_t(png.getBytesPerPixel());
        fuzz::require((png.getPixels() != nullptr) == (bytes > 0), "pixels exactly when the image is not empty");
        fuzz::require(bytes == 0 || (png.getBytesPerPixel() >= 1 && png.getBytesPerPixel() <= 4),
                      "1 to 4 bytes a pixel");
        fuzz::require(bytes <= Png::MAX_BYTES, "no image above the size limit");
        fuzz::touch(png.getPixels(), bytes);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
