/*
 * Exercises the PNG decoder Png on files built in memory by the testsupport writers, and the
 * encoder Png_encode. Decoded pixels come back at 8 bits per sample with the bottom row first.
 * Bytes that are no PNG at all give an empty image. Damaged or oversized files throw
 * std::runtime_error with a fixed message and print nothing to stderr. One test watches every
 * allocation through the sanitizer runtime's hooks, declared weak above, to see that no stated
 * chunk length sizes a buffer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/png_writer.hpp"
#include "vx/video/png.hpp"

using namespace testsupport;

// Present when the sanitizers' runtime is linked: every allocation can be watched.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*)) __attribute__((weak));

namespace {

Png decode(const std::string& bytes) { return Png(bytes.data(), bytes.size()); }

// Copies width * height * bytes per pixel from getPixels; the product is taken in size_t, not int.
std::vector<uint8_t> pixelsOf(const Png& p) {
    size_t n = size_t(p.getWidth()) * p.getHeight() * p.getBytesPerPixel();
    return std::vector<uint8_t>(p.getPixels(), p.getPixels() + n);
}

}  // namespace

TEST(Png, RgbaRowsAreStoredBottomUp) {
    std::vector<uint8_t> top = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> bottom = {9, 10, 11, 12, 13, 14, 15, 16};
    std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};  // top, bottom
    // The rows are flipped whether or not the file is interlaced: the input's top row 1..8 ends up
    // second.
    for (bool interlaced : {false, true}) {
        Png p = decode(makeRgbaPng(2, 2, data, interlaced));
        ASSERT_EQ(p.getWidth(), 2);
        ASSERT_EQ(p.getHeight(), 2);
        ASSERT_EQ(p.getBytesPerPixel(), 4);
        std::vector<uint8_t> want = bottom;
        want.insert(want.end(), top.begin(), top.end());
        EXPECT_EQ(pixelsOf(p), want) << "interlaced " << interlaced;
    }
}

// A PNG description, the bytes per pixel it must decode to, and the pixels expected from it.
struct Variant {
    const char* name;
    PngImage image;
    int depth;
    std::vector<uint8_t> pixels;  // bottom row first
};

TEST(Png, SampleLayoutsDecodeToEightBits) {
    std::vector<Variant> table;
    table.push_back({"palette+tRNS", paletteWithTransparency(), 4, paletteWithTransparencyRgba});
    {
        PngImage im;
        im.width = 8;
        im.height = 1;
        im.colorType = 0;
        im.bitDepth = 1;
        im.data = {0xA5};
        // Each 1-bit sample widens to 0 or 255, most significant bit first: 0xA5 = 1010 0101 gives
        // 255, 0, 255, 0, 0, 255, 0, 255.
        table.push_back({"1-bit grey", im, 1, {255, 0, 255, 0, 0, 255, 0, 255}});
    }
    {
        PngImage im;
        im.width = 2;
        im.height = 1;
        im.colorType = 2;
        im.bitDepth = 16;
        im.data = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x01};
        // 16-bit samples keep only their high byte: 0x1234 → 0x12 and 0x5678 → 0x56.
        table.push_back({"16-bit RGB", im, 3, {0x12, 0x56, 0x9A, 0xFF, 0x00, 0x80}});
    }
    {
        PngImage im;
        im.width = 1;
        im.height = 2;
        im.colorType = 4;
        im.bitDepth = 8;
        im.data = {7, 8, 9, 10};
        // Two one-pixel rows, (7, 8) on top and (9, 10) below, come out bottom first at two bytes
        // per pixel.
        table.push_back({"grey+alpha", im, 2, {9, 10, 7, 8}});
    }
    {
        PngImage im;
        im.width = 3;
        im.height = 3;
        im.colorType = 0;
        im.bitDepth = 8;
        im.interlaced = true;
        im.data = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        table.push_back({"interlaced grey", im, 1, {7, 8, 9, 4, 5, 6, 1, 2, 3}});
    }
    for (const Variant& v : table) {
        Png p = decode(encodePng(v.image));
        EXPECT_EQ(p.getWidth(), v.image.width) << v.name;
        EXPECT_EQ(p.getHeight(), v.image.height) << v.name;
        EXPECT_EQ(p.getBytesPerPixel(), v.depth) << v.name;
        EXPECT_EQ(pixelsOf(p), v.pixels) << v.name;
    }
}

TEST(Png, NotAPngIsTheEmptyImage) {
    std::string good = makeSolidPng(2, 2, 1, 2, 3, 4);
    // Seven bytes are shorter than the 8-byte PNG signature. In none of the three cases is there
    // an error: width and height are 0 and the pixels are null.
    for (const std::string& bytes : {good.substr(0, 7), pngBadSignature(good), std::string()}) {
        Png p = decode(bytes);
        EXPECT_EQ(p.getWidth(), 0);
        EXPECT_EQ(p.getHeight(), 0);
        EXPECT_EQ(p.getPixels(), nullptr);
    }
}

// Errors from libpng carry the png_longjmp()! prefix and libpng's own text, while the decoder's
// own size check speaks as "png:". A width of 0x7FFFFFFF already fails libpng's header check, so
// that message wins over the size check.
TEST(Png, BrokenFilesRaiseWithTheDecodersReasonAndNothingOnStderr) {
    std::string good = makeSolidPng(64, 64, 1, 2, 3, 4);
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"cut in IDAT", pngCutInIdat(good), "png_longjmp()! read past the end of the data"},
        {"header only", good.substr(0, 20), "png_longjmp()! read past the end of the data"},
        {"IDAT checksum", pngWithBadIdatCrc(good), "png_longjmp()! IDAT: CRC error"},
        {"zlib error in IDAT", pngWithBadIdatStream(good), "png_longjmp()! IDAT: incorrect header check"},
        {"unknown critical chunk", pngWithChunkBeforeIdat(good, "ABCD", "x"),
         "png_longjmp()! ABCD: unhandled critical chunk"},
        {"huge header", pngWithHugeHeader(60000, 60000), "png: image size in header too large for its data"},
        {"width beyond 16 bits", pngWithHugeHeader(70000, 1), "png: image size in header too large for its data"},
        {"width beyond libpng's limit", pngWithHugeHeader(0x7FFFFFFF, 0x7FFFFFFF),
         "png_longjmp()! Invalid IHDR data"},
        {"chunk past the end", pngChunkPastTheEnd("tEXt", 3000000, 120), "png_longjmp()! read past the end of the data"},
    };
    for (const Case& c : cases) {
        // Stderr is captured around each decode, so anything libpng would print shows up as a
        // failure.
        testing::internal::CaptureStderr();
        try {
            decode(c.bytes);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
    }
}

TEST(Png, ReadingStopsAtTheEndOfTheData) {
    // A chunk length in a short file must not make libpng skip through what
    // lies past the end (the file's filler bytes read as another length of
    // about 2 GB): the first read past the end is the error.
    for (const char* type : {"tEXt", "abCd", "IDAT"}) {
        try {
            decode(pngChunkPastTheEnd(type, 3000000, 120));
            ADD_FAILURE() << type << ": no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "png_longjmp()! read past the end of the data") << type;
        }
    }
}

TEST(Png, WarningsStayOffStderr) {
    // A damaged ancillary chunk is skipped with a warning; the picture loads.
    const std::string good = makeSolidPng(4, 4, 1, 2, 3, 4);
    std::string bytes = pngWithChunkBeforeIdat(good, "abCd", "xx");
    // In bytes, the new chunk starts where good's IDAT did, at its length field, find("IDAT") - 4.
    // Past 4 length bytes, 4 type bytes and the 2 data bytes lies the first byte of its CRC, and
    // one bit of it is flipped. The lower-case first letter marks the chunk as ancillary, so the
    // bad CRC is only a warning.
    bytes[good.find("IDAT") - 4 + 4 + 4 + 2] ^= 1;  // its checksum
    testing::internal::CaptureStderr();
    const Png p = decode(bytes);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(p.getWidth(), 4);
}

namespace {
// Set only around the decode, so the test's own allocations are not counted.
std::atomic<bool> watching{false};
// The largest size asked of malloc while watching is true.
std::atomic<size_t> largest{0};
void onMalloc(const volatile void*, size_t n) {
    if (watching && n > largest) largest = n;
}
void onFree(const volatile void*) {}
}  // namespace

TEST(Png, ChunkLengthsNeverSizeAnAllocation) {
    // The weak symbol's address is null without the sanitizer runtime, so the test is skipped
    // instead of calling through null.
    if (!__sanitizer_install_malloc_and_free_hooks) GTEST_SKIP() << "needs the sanitizers' runtime";
    ASSERT_NE(__sanitizer_install_malloc_and_free_hooks(onMalloc, onFree), 0);
    // Chunks that libpng would read into a buffer of the length they state.
    for (const char* type : {"sPLT", "tEXt", "zTXt", "iTXt", "iCCP", "eXIf", "abCd"}) {
        // Each chunk states a length far past the end of its short file. While the decode fails,
        // no single allocation may reach 1 MiB.
        const std::string bytes = pngChunkPastTheEnd(type, 0x73737373, 160);
        largest = 0;
        watching = true;
        EXPECT_THROW(decode(bytes), std::runtime_error) << type;
        watching = false;
        EXPECT_LT(largest, size_t(1) << 20) << type;
    }
}

TEST(Png, EncodeWritesTheLastInputRowFirst) {
    // 3 x 2: rows B (bytes 0..8) and T (bytes 9..17).
    std::vector<uint8_t> px(18);
    // The bytes run 1..18, and row B is the first input row. readPngRgb returns rows in file
    // order, top first, so getting T then B shows that Png_encode writes the last input row first.
    // That matches the decoder's bottom-up rows.
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i + 1);
    const std::string file = Png_encode(3, 2, px.data());
    RgbImage im = readPngRgb(file);
    ASSERT_EQ(im.width, 3);
    ASSERT_EQ(im.height, 2);
    std::vector<uint8_t> want(px.begin() + 9, px.end());
    want.insert(want.end(), px.begin(), px.begin() + 9);
    EXPECT_EQ(im.rgb, want);

    // Round trip through the decoder gives the input back, bottom row first.
    Png back = decode(file);
    EXPECT_EQ(pixelsOf(back), px);
}

TEST(Png, AWholePictureBeyondTheDecodeLimitIsSaidToBeTooLarge) {
    // Whole files of a few hundred kilobytes, not damaged ones.
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"RGB", pngOfZeros(12000, 12000, 2),
         "too large to decode: 12000 x 12000 pixels of 3 bytes take 412 MiB (at most 256 MiB)"},
        {"palette", pngOfZeros(16384, 16384, 3),
         "too large to decode: 16384 x 16384 pixels of 3 bytes take 768 MiB (at most 256 MiB)"},
        {"a side", pngOfZeros(70000, 1, 2), "too large to decode: 70000 x 1 pixels (at most 65535 a side)"},
    };
    for (const Case& c : cases) {
        try {
            decode(c.bytes);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const std::runtime_error& e) {
            // The file size is printed with a failure, since these cases rely on whole, small
            // files.
            EXPECT_STREQ(e.what(), c.message) << c.what << " (" << c.bytes.size() << " bytes)";
        }
    }
}
