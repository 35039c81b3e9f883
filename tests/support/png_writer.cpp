// PNG fixtures, broken ones, and the reader of screenshots.
#include "support/png_writer.hpp"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace testsupport {

namespace {

// Reads a big-endian word, the byte order of PNG lengths. The caller must make sure that at + 4 is
// within the string.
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

// Writes the length, the type and the body, then a CRC taken over the type and body only, not the
// length, as PNG defines it.
void putChunk(std::string& s, const char* type, const std::string& body) {
    putBe32(s, uint32_t(body.size()));
    std::string tb = std::string(type, 4) + body;
    s += tb;
    putBe32(s, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(tb.data()), uInt(tb.size()))));
}

}  // namespace

// A 3 x 1 image at 4 bits per index, high nibble first: 0x01 holds indices 0 and 1, and 0x20 holds
// index 2 plus padding. tRNS gives alpha 0 and 128 to the first two entries. The third entry has
// no tRNS value, so it decodes opaque (255), as the RGBA table expects.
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

// Walks the chunks from just after the 8-byte signature, each one 12 + len bytes long. At the
// first IDAT it keeps that chunk's header and half its body, so the file has no CRC and ends
// mid-stream; a length of 100 cuts at at + 8 + 50.
std::string pngCutInIdat(const std::string& png) {
    size_t at = 8;
    while (at + 8 <= png.size()) {
        uint32_t len = be32(png, at);
        if (png.compare(at + 4, 4, "IDAT") == 0) return png.substr(0, at + 8 + len / 2);
        at += 12 + len;
    }
    throw std::runtime_error("pngCutInIdat: no IDAT chunk");
}

namespace {

// Where the first IDAT chunk starts (its length field).
size_t firstIdat(const std::string& png) {
    size_t at = 8;
    while (at + 8 <= png.size()) {
        if (png.compare(at + 4, 4, "IDAT") == 0) return at;
        at += 12 + be32(png, at);
    }
    throw std::runtime_error("no IDAT chunk");
}

}  // namespace

std::string pngWithBadIdatCrc(const std::string& png) {
    std::string s = png;
    const size_t at = firstIdat(s);
    // at + 8 + len is where the CRC starts, and + 3 is its last byte. XOR with 0x5A changes it, so
    // the stored CRC no longer matches.
    s[at + 8 + be32(s, at) + 3] ^= 0x5A;
    return s;
}

std::string pngWithBadIdatStream(const std::string& png) {
    const size_t at = firstIdat(png);
    const uint32_t len = be32(png, at);
    std::string body = png.substr(at + 8, len);
    body[0] = char(0x77);  // no deflate method, and the header check fails
    // The chunk is rebuilt through putChunk so its CRC matches the altered body. The rest of the
    // file resumes after the old CRC, at at + 12 + len.
    std::string s = png.substr(0, at);
    putChunk(s, "IDAT", body);
    return s + png.substr(at + 12 + len);
}

std::string pngWithChunkBeforeIdat(const std::string& png, const char* type, const std::string& body) {
    const size_t at = firstIdat(png);
    std::string s = png.substr(0, at);
    putChunk(s, type, body);
    // The new chunk lands directly before the IDAT length field, and the original bytes follow it
    // unchanged.
    return s + png.substr(at);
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
    // Bit depth 8, colour type 6 (RGBA), then zero compression, filter and interlace methods.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    putChunk(s, "IHDR", ihdr);
    // A few rows' worth of compressed zeros.
    std::vector<uint8_t> raw(4096, 0);
    uLongf n = compressBound(uLong(raw.size()));
    std::string z(n, '\0');
    compress(reinterpret_cast<Bytef*>(&z[0]), &n, raw.data(), uLong(raw.size()));
    // compress sets n to the real compressed length, so the resize trims the unused bound.
    z.resize(n);
    putChunk(s, "IDAT", z);
    putChunk(s, "IEND", "");
    return s;
}

std::string pngOfZeros(uint32_t w, uint32_t h, int colorType) {
    std::string s("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    putBe32(ihdr, w);
    putBe32(ihdr, h);
    ihdr += char(8);
    ihdr += char(colorType);
    ihdr += std::string(3, '\0');
    putChunk(s, "IHDR", ihdr);
    // A one-entry palette makes index 0, the only sample value written, a valid index.
    if (colorType == 3) putChunk(s, "PLTE", std::string("\x10\x20\x30", 3));
    // Each row: filter byte 0 and its zero samples.
    const std::vector<uint8_t> row(1 + size_t(w) * (colorType == 2 ? 3 : 1), 0);
    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) throw std::runtime_error("pngOfZeros: deflateInit");
    std::string idat;
    std::vector<uint8_t> out(1 << 16);
    for (uint32_t y = 0; y < h; ++y) {
        z.next_in = const_cast<Bytef*>(row.data());
        z.avail_in = uInt(row.size());
        // Only the last row finishes the stream. When h is 0 no row is fed, and the IDAT body
        // stays empty.
        const int flush = y + 1 == h ? Z_FINISH : Z_NO_FLUSH;
        int result;
        // With Z_FINISH, deflate is called until it stops returning Z_OK (Z_STREAM_END). Otherwise
        // the loop repeats while the output buffer came back full, meaning more output is pending.
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            result = deflate(&z, flush);
            idat.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
        } while (flush == Z_FINISH ? result == Z_OK : z.avail_out == 0);
    }
    deflateEnd(&z);
    putChunk(s, "IDAT", idat);
    putChunk(s, "IEND", "");
    return s;
}

std::string pngChunkPastTheEnd(const char* type, uint32_t length, size_t total) {
    const std::string image = makeSolidPng(2, 2, 1, 2, 3, 4);
    // 33 bytes: the 8-byte signature, then IHDR's 12 bytes of length, type and CRC plus its
    // 13-byte body.
    std::string s = image.substr(0, 8 + 12 + 13);  // signature and IHDR
    putBe32(s, length);
    s += std::string(type, 4);
    // Pads with 'x' up to total bytes. When the file is already that long, nothing is added, and
    // the stated length is never checked against it.
    if (s.size() < total) s.append(total - s.size(), 'x');
    return s;
}

namespace {

// The read cursor over the input string that libpng's read callback advances.
struct ReadStream {
    const std::string* s;
    size_t at;
};

void readFromString(png_structp png, png_bytep out, png_size_t n) {
    ReadStream* r = static_cast<ReadStream*>(png_get_io_ptr(png));
    // png_error long-jumps back to the setjmp in decodeRgb, so a short read becomes a false
    // return.
    if (r->at + n > r->s->size()) png_error(png, "short");
    std::memcpy(out, r->s->data() + r->at, n);
    r->at += n;
}

bool decodeRgb(png_structp png, png_infop info, ReadStream* rs, RgbImage* out,
               std::vector<uint8_t>* buf, std::vector<png_bytep>* rows) {
    // Any libpng error returns here with false. The buffers belong to the caller, so the long jump
    // skips no destructor in this function.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, rs, readFromString);
    png_read_info(png, info);
    // Palette, low bit depths and tRNS expand to 8 bits, 16-bit samples drop to 8, alpha is
    // removed and grey becomes RGB. Every image therefore ends up with 3 bytes per pixel, which
    // the rowbytes check enforces.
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
        // Each row pointer aims into the one buffer, top row first, at i * width * 3.
        rows->push_back(buf->data() + size_t(i) * size_t(out->width) * 3);
    }
    png_read_image(png, rows->data());
    return true;
}

}  // namespace

RgbImage readPngRgb(const std::string& bytes) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // The info struct is made only when the read struct exists; if either is missing, info is null
    // and the function throws.
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) throw std::runtime_error("readPngRgb: libpng");
    ReadStream rs{&bytes, 0};
    RgbImage im;
    std::vector<uint8_t> buf;
    std::vector<png_bytep> rows;
    bool ok = decodeRgb(png, info, &rs, &im, &buf, &rows);
    // The structs are freed before the success check, so both outcomes release them.
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) throw std::runtime_error("readPngRgb: not a readable PNG");
    im.rgb = std::move(buf);
    return im;
}

}  // namespace testsupport
