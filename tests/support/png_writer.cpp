#include "support/png_writer.hpp"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <stdexcept>

namespace testsupport {

namespace {

void writeToString(png_structp png, png_bytep data, png_size_t n) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), n);
}
void flushNothing(png_structp) {}

bool encodeInto(png_structp png, png_infop info, const PngImage& im, png_bytepp rows,
                std::vector<png_color>& pal, std::string* out) {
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

int channelsOf(int colorType) {
    switch (colorType) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    default: return 4;
    }
}

uint32_t be32(const std::string& s, size_t at) {
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}

void putBe32(std::string& s, uint32_t v) {
    s.push_back(char(v >> 24));
    s.push_back(char(v >> 16));
    s.push_back(char(v >> 8));
    s.push_back(char(v));
}

void putChunk(std::string& s, const char* type, const std::string& body) {
    putBe32(s, uint32_t(body.size()));
    std::string tb = std::string(type, 4) + body;
    s += tb;
    putBe32(s, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(tb.data()), uInt(tb.size()))));
}

}  // namespace

std::string encodePng(const PngImage& im) {
    size_t rowBytes = (size_t(im.width) * channelsOf(im.colorType) * im.bitDepth + 7) / 8;
    if (im.width <= 0 || im.height <= 0 || im.data.size() != rowBytes * size_t(im.height)) {
        throw std::runtime_error("encodePng: data does not match the size");
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) throw std::runtime_error("encodePng: libpng");
    std::vector<png_bytep> rows;
    for (int i = 0; i < im.height; ++i) {
        rows.push_back(const_cast<png_bytep>(im.data.data() + rowBytes * size_t(i)));
    }
    std::vector<png_color> pal;
    for (auto& c : im.palette) pal.push_back(png_color{c[0], c[1], c[2]});
    std::string out;
    bool ok = encodeInto(png, info, im, rows.data(), pal, &out);
    png_destroy_write_struct(&png, &info);
    if (!ok) throw std::runtime_error("encodePng: libpng refused the image");
    return out;
}

static std::string make8(int w, int h, int type, const std::vector<uint8_t>& d, bool il) {
    PngImage im;
    im.width = w;
    im.height = h;
    im.colorType = type;
    im.bitDepth = 8;
    im.interlaced = il;
    im.data = d;
    return encodePng(im);
}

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
PngImage paletteWithTransparency() {
    PngImage im;
    im.width = 3;
    im.height = 1;
    im.colorType = 3;
    im.bitDepth = 4;
    im.data = {0x01, 0x20};
    im.palette = {{{10, 20, 30}}, {{40, 50, 60}}, {{70, 80, 90}}};
    im.trns = {0, 128};
    return im;
}

const std::vector<uint8_t> paletteWithTransparencyRgba = {10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255};

std::string makeSolidPng(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t> d;
    for (int i = 0; i < w * h; ++i) {
        d.push_back(r);
        d.push_back(g);
        d.push_back(b);
        d.push_back(a);
    }
    return makeRgbaPng(w, h, d);
}

std::string pngCutInIdat(const std::string& png) {
    size_t at = 8;
    while (at + 8 <= png.size()) {
        uint32_t len = be32(png, at);
        if (png.compare(at + 4, 4, "IDAT") == 0) return png.substr(0, at + 8 + len / 2);
        at += 12 + len;
    }
    throw std::runtime_error("pngCutInIdat: no IDAT chunk");
}

std::string pngBadSignature(const std::string& png) {
    std::string s = png;
    s[0] = 'X';
    return s;
}

std::string pngWithHugeHeader(uint32_t w, uint32_t h) {
    std::string s("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    putBe32(ihdr, w);
    putBe32(ihdr, h);
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    putChunk(s, "IHDR", ihdr);
    // A few rows' worth of compressed zeros.
    std::vector<uint8_t> raw(4096, 0);
    uLongf n = compressBound(uLong(raw.size()));
    std::string z(n, '\0');
    compress(reinterpret_cast<Bytef*>(&z[0]), &n, raw.data(), uLong(raw.size()));
    z.resize(n);
    putChunk(s, "IDAT", z);
    putChunk(s, "IEND", "");
    return s;
}

std::string pngChunkPastTheEnd(const char* type, uint32_t length, size_t total) {
    const std::string image = makeSolidPng(2, 2, 1, 2, 3, 4);
    std::string s = image.substr(0, 8 + 12 + 13);  // signature and IHDR
    putBe32(s, length);
    s += std::string(type, 4);
    if (s.size() < total) s.append(total - s.size(), 'x');
    return s;
}

namespace {

struct ReadStream {
    const std::string* s;
    size_t at;
};

void readFromString(png_structp png, png_bytep out, png_size_t n) {
    ReadStream* r = static_cast<ReadStream*>(png_get_io_ptr(png));
    if (r->at + n > r->s->size()) png_error(png, "short");
    std::memcpy(out, r->s->data() + r->at, n);
    r->at += n;
}

bool decodeRgb(png_structp png, png_infop info, ReadStream* rs, RgbImage* out,
               std::vector<uint8_t>* buf, std::vector<png_bytep>* rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, rs, readFromString);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    out->width = int(png_get_image_width(png, info));
    out->height = int(png_get_image_height(png, info));
    if (png_get_rowbytes(png, info) != size_t(out->width) * 3) png_error(png, "layout");
    buf->assign(size_t(out->width) * 3 * size_t(out->height), 0);
    for (int i = 0; i < out->height; ++i) {
        rows->push_back(buf->data() + size_t(i) * size_t(out->width) * 3);
    }
    png_read_image(png, rows->data());
    return true;
}

}  // namespace

RgbImage readPngRgb(const std::string& bytes) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) throw std::runtime_error("readPngRgb: libpng");
    ReadStream rs{&bytes, 0};
    RgbImage im;
    std::vector<uint8_t> buf;
    std::vector<png_bytep> rows;
    bool ok = decodeRgb(png, info, &rs, &im, &buf, &rows);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) throw std::runtime_error("readPngRgb: not a readable PNG");
    im.rgb = std::move(buf);
    return im;
}

}  // namespace testsupport
