#include "vx/video/png.hpp"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "vx/file/path.hpp"

namespace {

// The caller's buffer, read front to back.
struct Stream {
    size_t length;
    const uint8_t* ptr;
};

void userReadData(png_structp png, png_bytep out, png_size_t n) {
    Stream* s = static_cast<Stream*>(png_get_io_ptr(png));
    // A read past the end fails at once: answering it with anything would
    // let a chunk length in a short file make libpng skip through gigabytes.
    if (n > s->length) png_error(png, "read past the end of the data");
    std::memcpy(out, s->ptr, n);
    s->ptr += n;
    s->length -= n;
}

// libpng's errors and warnings come here instead of the error stream: an
// error keeps its text for the exception and leaves through the recovery
// point; a warning (the image still decodes) is dropped. The text is copied
// into fixed storage: nothing may throw through libpng's frames.
struct Messages {
    char error[256] = "";
};

[[noreturn]] void onError(png_structp png, png_const_charp text) {
    Messages* m = static_cast<Messages*>(png_get_error_ptr(png));
    if (m) {
        std::strncpy(m->error, text ? text : "", sizeof m->error - 1);
        m->error[sizeof m->error - 1] = '\0';
    }
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

bool validate(const void* data, size_t len) {
    return len >= 8 && png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) == 0;
}

struct LibPngPointer {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~LibPngPointer() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

struct PngPtr {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngPtr() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

// TOO_LARGE_FOR_DATA: the header claims more than the data can hold (a
// damaged file); TOO_WIDE: a side beyond 65535; TOO_LARGE: more than
// Png::MAX_BYTES decoded.
enum class ReadResult { OK, LIB_ERROR, TOO_LARGE_FOR_DATA, TOO_WIDE, TOO_LARGE };

struct Decoded {
    uint8_t* pixels = nullptr;
    uint32_t width = 0, height = 0;
    int channels = 0;
};

// Everything between setjmp and the library calls lives here with plain
// locals only, so a longjmp skips no destructor.
ReadResult readImage(png_structp png, png_infop info, size_t inputLength, Decoded* out,
                     png_bytepp* rowsOut) {
    if (setjmp(png_jmpbuf(png))) {
        return ReadResult::LIB_ERROR;
    }
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info);
    png_uint_32 h = png_get_image_height(png, info);
    int bitDepth = png_get_bit_depth(png, info);
    int channels = png_get_channels(png, info);
    int colorType = png_get_color_type(png, info);

    // Refuse a header that claims more than the data can hold (deflate
    // expands at most about 1032:1) or more than we accept at all, before
    // anything large is allocated.
    out->width = w;
    out->height = h;
    uint64_t fileRow = 1 + (uint64_t(w) * uint64_t(channels) * uint64_t(bitDepth) + 7) / 8;
    uint64_t rawBytes = fileRow * h;
    if (rawBytes > uint64_t(inputLength) * 1100 + 65536) return ReadResult::TOO_LARGE_FOR_DATA;
    if (w > 0xFFFFu || h > 0xFFFFu) return ReadResult::TOO_WIDE;

    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
        channels = 3;
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
        channels += 1;
    }
    if (bitDepth == 16) png_set_strip_16(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The library's own view after the transformations must agree.
    if (png_get_channels(png, info) != channels || png_get_bit_depth(png, info) != 8) {
        png_error(png, "unexpected sample layout");
    }

    uint64_t rowBytes = uint64_t(w) * uint64_t(channels);
    uint64_t total = rowBytes * h;
    out->channels = channels;
    if (total > Png::MAX_BYTES) return ReadResult::TOO_LARGE;
    if (png_get_rowbytes(png, info) != rowBytes) png_error(png, "unexpected row size");

    if (total == 0) return ReadResult::OK;
    out->pixels = static_cast<uint8_t*>(std::malloc(size_t(total)));
    *rowsOut = static_cast<png_bytepp>(std::malloc(sizeof(png_bytep) * h));
    if (!out->pixels || !*rowsOut) png_error(png, "out of memory");
    for (png_uint_32 i = 0; i < h; ++i) {
        (*rowsOut)[i] = out->pixels + size_t(rowBytes) * (h - 1 - i);
    }
    png_read_image(png, *rowsOut);
    return ReadResult::OK;
}

// The words for a whole picture that is larger than the decoder takes.
std::string tooLarge(const Decoded& d) {
    char text[160];
    if (d.width > 0xFFFFu || d.height > 0xFFFFu) {
        std::snprintf(text, sizeof text, "too large to decode: %lu x %lu pixels (at most 65535 a side)",
                      static_cast<unsigned long>(d.width), static_cast<unsigned long>(d.height));
    } else {
        const uint64_t bytes = uint64_t(d.width) * d.height * uint64_t(d.channels);
        const uint64_t mib = (bytes + (1u << 20) - 1) >> 20;
        std::snprintf(text, sizeof text,
                      "too large to decode: %lu x %lu pixels of %d bytes take %llu MiB (at most %llu MiB)",
                      static_cast<unsigned long>(d.width), static_cast<unsigned long>(d.height), d.channels,
                      static_cast<unsigned long long>(mib), static_cast<unsigned long long>(Png::MAX_BYTES >> 20));
    }
    return text;
}

}  // namespace

Png::Png(const void* data, size_t len) : pixels(nullptr), width(0), height(0), depth(0) {
    if (!data || !validate(data, len)) return;

    LibPngPointer p;
    Messages messages;
    p.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &messages, onError, onWarning);
    if (p.png) p.info = png_create_info_struct(p.png);
    // The texts of these errors are kept word for word: the loaders show
    // them to players and script authors after the file's path.
    if (!p.png || !p.info) throw std::runtime_error("png_create_xxx() failed!");

    Stream stream{len - 8, static_cast<const uint8_t*>(data) + 8};
    png_set_read_fn(p.png, &stream, userReadData);
    png_set_sig_bytes(p.png, 8);
    // Only IHDR, PLTE, tRNS, IDAT and IEND shape the pixels; every other
    // chunk is skipped unread, so none can make libpng allocate by a length
    // the file states (a 160-byte file could ask for gigabytes) or inflate
    // text and profiles.
    png_set_keep_unknown_chunks(p.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);

    Decoded d;
    png_bytepp rows = nullptr;
    ReadResult r = readImage(p.png, p.info, len, &d, &rows);
    std::free(rows);
    if (r != ReadResult::OK) {
        std::free(d.pixels);
        if (r == ReadResult::TOO_LARGE_FOR_DATA) {
            throw std::runtime_error("png: image size in header too large for its data");
        }
        if (r == ReadResult::TOO_WIDE || r == ReadResult::TOO_LARGE) throw std::runtime_error(tooLarge(d));
        // The library's reason after the text script authors know.
        const std::string reason = messages.error;
        throw std::runtime_error(reason.empty() ? "png_longjmp()!" : "png_longjmp()! " + reason);
    }
    pixels = d.pixels;
    width = static_cast<uint16_t>(d.width);
    height = static_cast<uint16_t>(d.height);
    depth = static_cast<uint8_t>(d.channels);
}

Png::~Png() { std::free(pixels); }

std::unique_ptr<Png> Png_load(const char* path) {
    const VxFileData data(path, false);
    if (data.length() == 0) throw VxFileError(path, "the file is empty");
    std::unique_ptr<Png> png;
    try {
        png = std::make_unique<Png>(data.ptr(), data.length());
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string(path) + ": " + e.what());
    }
    if (png->getPixels() == nullptr) throw std::runtime_error(std::string(path) + ": not a PNG file");
    return png;
}

namespace {

// libpng's output, gathered in memory. A failed append becomes libpng's own
// error outside the handler, so no C++ exception crosses libpng.
void appendData(png_structp png, png_bytep data, png_size_t n) {
    bool full = false;
    try {
        static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
    } catch (const std::bad_alloc&) {
        full = true;
    }
    if (full) png_error(png, "out of memory");
}

void flushData(png_structp) {}

bool writeImage(png_structp png, png_infop info, int w, int h, png_bytepp rows, std::string* out) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_write_fn(png, out, appendData, flushData);
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

}  // namespace

std::string Png_encode(int w, int h, const void* pixels) {
    PngPtr p;
    p.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (p.png) p.info = png_create_info_struct(p.png);
    if (!p.png || !p.info) throw std::runtime_error("png_create_write_struct() failed!");
    if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF || !pixels) {
        throw std::runtime_error("libpng throw exception!");
    }

    const size_t rowBytes = size_t(w) * 3;
    std::vector<png_bytep> rows(static_cast<size_t>(h));
    const png_byte* src = static_cast<const png_byte*>(pixels);
    for (int i = 0; i < h; ++i) {
        rows[size_t(i)] = const_cast<png_bytep>(src + rowBytes * size_t(h - 1 - i));
    }

    std::string file;
    if (!writeImage(p.png, p.info, w, h, rows.data(), &file)) throw std::runtime_error("libpng throw exception!");
    return file;
}

