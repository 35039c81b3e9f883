#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// A decoded PNG image: 8-bit samples, rows bottom row first, each row
// exactly width * depth bytes. depth: 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA.
class Png {
public:
    // Decodes the bytes (not kept). Too short or not a PNG: the empty image.
    // Corrupt data, or a picture larger than MAX_BYTES decoded or 65535
    // pixels a side ("too large to decode: ..."): std::runtime_error.
    Png(const void* data, size_t len);
    ~Png();
    Png(const Png&) = delete;
    Png& operator=(const Png&) = delete;

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getBytesPerPixel() const { return depth; }
    const uint8_t* getPixels() const { return pixels; }

    // The largest decoded image accepted, in bytes.
    static constexpr size_t MAX_BYTES = size_t(256) << 20;

private:
    uint8_t* pixels;
    uint16_t width;
    uint16_t height;
    uint8_t depth;
};

// The PNG file at the program path, decoded. A file that cannot be read,
// or is empty, raises VxFileError ("<path>: couldn't read! the file is
// empty"); the rest are std::runtime_error naming the path: one that is no
// PNG ("<path>: not a PNG file") and the decoder's errors after "<path>: ".
std::unique_ptr<Png> Png_load(const char* path);

// An 8-bit RGB image given bottom row first (rows of exactly w * 3 bytes)
// as the bytes of an upright PNG file. std::runtime_error on failure.
std::string Png_encode(int w, int h, const void* pixels);

