/*
 * Encodes images to PNG bytes in memory with libpng. encodePng checks that the data fits the size,
 * colour type and depth, then builds row pointers and a palette. encodeInto sets a write callback
 * that appends each output chunk to a string. The make helpers fill a PngImage for 8-bit images
 * without a palette.
 */
#include "writers/png.hpp"

#include <png.h>

#include <csetjmp>
#include <stdexcept>

namespace writers {

namespace {

void writeToString(png_structp png, png_bytep data, png_size_t n) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), n);
}
void flushNothing(png_structp) {}

bool encodeInto(png_structp png, png_infop info, const PngImage& im, png_bytepp rows,
                std::vector<png_color>& pal, std::string* out) {
    // An error inside libpng longjmps back here, so encodeInto returns false and encodePng still
    // destroys the structs.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, writeToString, flushNothing);
    png_set_IHDR(png, info, png_uint_32(im.width), png_uint_32(im.height), im.bitDepth,
                 im.colorType, im.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!pal.empty()) png_set_PLTE(png, info, pal.data(), int(pal.size()));
    if (!im.trns.empty()) {
        png_set_tRNS(png, info, im.trns.data(), int(im.trns.size()), nullptr);
    }
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

// Samples per pixel for a PNG colour type: palette indices count as one sample, and unknown types
// count as four.
int channelsOf(int colorType) {
    switch (colorType) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    default: return 4;
    }
}

}  // namespace

std::string encodePng(const PngImage& im) {
    // Row bytes round bits up to whole bytes. Three RGB pixels at 16 bits are 144 bits, or 18
    // bytes, and five 1-bit grey pixels are (5+7)/8 = 1 byte.
    size_t rowBytes = (size_t(im.width) * channelsOf(im.colorType) * im.bitDepth + 7) / 8;
    if (im.width <= 0 || im.height <= 0 || im.data.size() != rowBytes * size_t(im.height)) {
        throw std::runtime_error("encodePng: data does not match the size");
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) throw std::runtime_error("encodePng: libpng");
    std::vector<png_bytep> rows;
    for (int i = 0; i < im.height; ++i) {
        // The row pointers point into im.data itself; the const_cast only fits libpng's row type.
        rows.push_back(const_cast<png_bytep>(im.data.data() + rowBytes * size_t(i)));
    }
    std::vector<png_color> pal;
    for (auto& c : im.palette) pal.push_back(png_color{c[0], c[1], c[2]});
    std::string out;
    bool ok = encodeInto(png, info, im, rows.data(), pal, &out);
    // The structs are freed after either outcome of encodeInto, before the result is checked.
    png_destroy_write_struct(&png, &info);
    if (!ok) throw std::runtime_error("encodePng: libpng refused the image");
    return out;
}

namespace {

std::string make8(int w, int h, int type, const std::vector<uint8_t>& d, bool il) {
    PngImage im;
    im.width = w;
    im.height = h;
    im.colorType = type;
    im.bitDepth = 8;
    im.interlaced = il;
    im.data = d;
    return encodePng(im);
}

}  // namespace

std::string makeRgbaPng(int w, int h, const std::vector<uint8_t>& rgba, bool il) {
    return make8(w, h, 6, rgba, il);
}
std::string makeRgbPng(int w, int h, const std::vector<uint8_t>& rgb) {
    return make8(w, h, 2, rgb, false);
}
std::string makeGreyPng(int w, int h, const std::vector<uint8_t>& g) {
    return make8(w, h, 0, g, false);
}
std::string makeGreyAlphaPng(int w, int h, const std::vector<uint8_t>& ga) {
    return make8(w, h, 4, ga, false);
}

std::string makeSolidPng(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t> d;
    // Makes w*h pixels of four bytes each, matching the row size encodePng checks for colour type
    // 6.
    for (int i = 0; i < w * h; ++i) {
        d.push_back(r);
        d.push_back(g);
        d.push_back(b);
        d.push_back(a);
    }
    return makeRgbaPng(w, h, d);
}

}  // namespace writers
