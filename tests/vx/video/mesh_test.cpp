/*
 * Checks mesh data without a GL context: colour arithmetic, the byte layout each format bit
 * pattern gives, primitives that wrap caller arrays or a sub-mesh header, material defaults and
 * header parsing, GL version parsing, and skinning of positions and normals on the CPU through 3x4
 * bone matrices. The skinning tests share fourBones, where each matrix moves or scales a point in
 * its own way. That lets the share of every bone be read straight off the result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "vx/core/alignment_allocator.hpp"
#include "vx/video/color.hpp"
#include "vx/video/mesh.hpp"
#include "vx/video/texture.hpp"

// Addition clamps each channel at 255, as 200 + 100 and alpha 255 + 1 show. Scaling drops the
// fraction, so 255 * 0.5 = 127.5 gives 127, 101 gives 50 and 3 gives 1. A default colour is opaque
// white.
TEST(Color, SumSaturatesAndProductTruncates) {
    VxColor w;
    EXPECT_EQ(w, VxColor(255, 255, 255, 255));
    EXPECT_EQ(VxColor(200, 10, 0, 255) + VxColor(100, 20, 0, 1), VxColor(255, 30, 0, 255));
    EXPECT_EQ(VxColor(255, 101, 3, 200) * 0.5, VxColor(127, 50, 1, 100));
    EXPECT_EQ(VxColor(10, 10, 10, 10) * 0.0, VxColor(0, 0, 0, 0));
}

// After the 12-byte position, bit 1 adds two floats of texture coordinates (12 → 20 bytes), bit 2
// a normal of three floats (+12) and bit 4 four colour bytes (+4), in that order. Format 7 puts
// the normal at 20 and the colour at 32, for 36 bytes. Bit 8 leaves the layout as it is for 7.
TEST(Primitive, LayoutOfEveryFormat) {
    struct Row {
        // An absent normal or colour gets the offset where it would start, so format 0 gives 12
        // for both.
        unsigned format, bytes, normal, color;
    } rows[] = {{0, 12, 12, 12},  {1, 20, 20, 20}, {2, 24, 12, 24}, {4, 16, 12, 12},
                {3, 32, 20, 32},  {5, 24, 20, 20}, {6, 28, 12, 24}, {7, 36, 20, 32},
                {8 | 7, 36, 20, 32}};
    for (const Row& r : rows) {
        EXPECT_EQ(VxPrimitive::bytesPerVertex(r.format), r.bytes) << r.format;
        EXPECT_EQ(VxPrimitive::offsetOfNormal(r.format), r.normal) << r.format;
        EXPECT_EQ(VxPrimitive::offsetOfColor(r.format), r.color) << r.format;
    }
}

// Each vertex type maps to its format bits. The primitive points at the caller's array itself, as
// a triangle strip with no faces.
TEST(Primitive, ConstructorsWrapCallerArrays) {
    Vector3 p[3];
    VxTexturedVertex t[3];
    VxColoredVertex c[4];
    VxTexturedColoredVertex tc[5];
    VxPrimitive a(p, 3), b(t, 3), d(c, 4), e(tc, 5);
    EXPECT_EQ(a.format, 0u);
    EXPECT_EQ(b.format, unsigned(VxPrimitive::HAS_TEXTURE));
    EXPECT_EQ(d.format, unsigned(VxPrimitive::HAS_COLOR));
    EXPECT_EQ(e.format, unsigned(VxPrimitive::HAS_TEXTURE | VxPrimitive::HAS_COLOR));
    EXPECT_EQ(e.numVertices, 5u);
    EXPECT_EQ(e.type, VxPrimitive::TRIANGLE_STRIP);
    EXPECT_EQ(e.faces, nullptr);
    EXPECT_EQ(static_cast<const void*>(d.vertices), static_cast<const void*>(c));
}

TEST(Primitive, FromASubMeshHeader) {
    // Header: format 3 | 8, 2 vertices, 1 face; the faces follow the vertices.
    unsigned char header[24] = {};
    uint32_t fmt = 3 | 8;
    uint16_t nv = 2, nf = 1;
    std::memcpy(header, &fmt, 4);
    std::memcpy(header + 20, &nv, 2);
    std::memcpy(header + 22, &nf, 2);
    // Two vertices of format 3 take 2 * 32 = 64 bytes, so the faces must start at block + 64. The
    // 8 bytes after them leave room for the one face.
    std::vector<unsigned char> block(2 * 32 + 8);
    VxPrimitive p(header, block.data());
    EXPECT_EQ(p.format, fmt);
    EXPECT_EQ(p.numVertices, 2u);
    EXPECT_EQ(p.numFaces, 1u);
    // Built from a header, the primitive is a triangle list rather than the strip the array
    // constructors give.
    EXPECT_EQ(p.type, VxPrimitive::TRIANGLES);
    EXPECT_EQ(static_cast<const void*>(p.faces), static_cast<const void*>(block.data() + 64));
}

TEST(Material, ConstructorDefaults) {
    VxMaterial m;
    EXPECT_EQ(m.attribute, 0u);
    EXPECT_FLOAT_EQ(m.diffuse, 1.0f);
    EXPECT_FLOAT_EQ(m.specular, 1.0f);
    EXPECT_EQ(m.shininess, 8u);
    EXPECT_EQ(m.blendMode, VxMaterial::COPY);
    // A format given as a number is kept whole as attribute, the USE_COLOR bit and 64 alike, and
    // no texture comes with it.
    VxMaterial c(VxMaterial::USE_COLOR | 64);
    EXPECT_EQ(c.attribute, unsigned(VxMaterial::USE_COLOR | 64));
    EXPECT_FALSE(c.texture);

    // Header layout read here: attribute at byte 0, diffuse and specular floats at 4 and 8,
    // shininess at 12 and name length at 16. The 4 zero bytes after the 24 stand as the name.
    unsigned char header[24 + 4] = {};
    uint32_t fmt = 2 | 4;
    float diffuse = 0.5f, specular = 0.25f;
    uint32_t shin = 30;
    uint16_t lenName = 4;
    std::memcpy(header, &fmt, 4);
    std::memcpy(header + 4, &diffuse, 4);
    std::memcpy(header + 8, &specular, 4);
    std::memcpy(header + 12, &shin, 4);
    std::memcpy(header + 16, &lenName, 2);
    // Format 2 | 4 has no texture bit, so the material is expected to come out without a texture.
    VxMaterial h(header, "$LIB/x");
    EXPECT_EQ(h.attribute, fmt);
    EXPECT_FLOAT_EQ(h.diffuse, 0.5f);
    EXPECT_FLOAT_EQ(h.specular, 0.25f);
    EXPECT_EQ(h.shininess, 30u);
    EXPECT_FALSE(h.texture);
}

TEST(Texture, GLVersionIsParsedAsWholeNumbers) {
    struct Case {
        const char* v;
        int want;
    } cases[] = {{"1.3 Mesa", 13},   {"1.4", 14},        {"2.1.2 NVIDIA", 21},
                 {"4.6 (Compatibility Profile) Mesa 22.3.6", 46},
                 {"10.2", 102},      {"3.10", 39},       {".5", 10},
                 {"x1.4", 10},       {"4.", 10},         {"", 10}};
    // The result is major * 10 + minor, with the minor capped at 9, so "3.10" gives 39. Null, and
    // any string that doesn't start with digits, a dot and a digit, give 10.
    for (const Case& c : cases) EXPECT_EQ(VxTextureInstance::parseGLVersion(c.v), c.want) << c.v;
    EXPECT_EQ(VxTextureInstance::parseGLVersion(nullptr), 10);
    // "10.2" is newer than 1.3, so it does not fall back to GLU mipmaps.
    EXPECT_GT(VxTextureInstance::parseGLVersion("10.2"), 13);
}

namespace {

using Matrices = std::vector<Matrix, AlignmentAllocator<Matrix, 16>>;

// Item i gets bone index i, so the weights a..d belong to the bones of fourBones in order.
VxBoneWeight weights(float a, float b, float c, float d) {
    VxBoneWeight w;
    float v[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i) {
        w.items[i].index = uint32_t(i);
        w.items[i].value = v[i];
    }
    return w;
}

// Rows of a 3x4 matrix; the fourth value of each row is that axis's translation.
Matrices fourBones() {
    Matrices m(4);
    m[0] = Matrix(1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0);    // +1 x
    m[1] = Matrix(1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1, 0);   // +10 y
    m[2] = Matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 100);  // +100 z
    m[3] = Matrix(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0);    // scale 2
    return m;
}

}  // namespace

TEST(Skinning, WeightsUseTheFirstItemAndThePositivePrefix) {
    Matrices m = fourBones();
    float src[3] = {1, 1, 1};
    // The first item always counts. Later items count only while their value is above zero, and
    // the sum is not normalised. For (0.5, 0.5, 0, 0.9) the result is 0.5 * (2, 1, 1) + 0.5 * (1,
    // 11, 1) = (1.5, 6, 1), and the 0.9 after the zero is ignored. NaN fails the test just as zero
    // does. Four ones add (2, 1, 1) + (1, 11, 1) + (1, 1, 101) + (2, 2, 2) = (6, 15, 105).
    struct Case {
        const char* name;
        VxBoneWeight w;
        float x, y, z;
    } cases[] = {
        {"second alone", weights(0.0f, 1.0f, 0.0f, 0.0f), 1, 11, 1},
        {"stops at zero", weights(0.5f, 0.5f, 0.0f, 0.9f), 1.5f, 6, 1},
        {"first only", weights(1.0f, 0.0f, 1.0f, 0.0f), 2, 1, 1},
        {"NaN stops", weights(1.0f, std::nanf(""), 1.0f, 1.0f), 2, 1, 1},
        {"all zero", weights(0, 0, 0, 0), 0, 0, 0},
        {"not normalised", weights(1.0f, 1.0f, 1.0f, 1.0f), 6, 15, 105},
    };
    for (const Case& c : cases) {
        float dst[3] = {-1, -1, -1};
        // skinning returns dst. Even with all weights zero each coordinate is overwritten with 0,
        // not left at -1.
        EXPECT_EQ(skinning(0, m.data(), &c.w, src, 1, dst), dst);
        EXPECT_FLOAT_EQ(dst[0], c.x) << c.name;
        EXPECT_FLOAT_EQ(dst[1], c.y) << c.name;
        EXPECT_FLOAT_EQ(dst[2], c.z) << c.name;
    }
}

TEST(Skinning, NormalsTexturesAndColoursInEveryStride) {
    Matrices m = fourBones();
    VxBoneWeight w[2] = {weights(1, 0, 0, 0), weights(0, 0, 0, 0)};
    w[1].items[0] = {3, 1.0f};  // the first: translate; the second: scale 2
    for (unsigned fmt = 0; fmt < 8; ++fmt) {
        // n is the number of floats per vertex for this format, from bytesPerVertex / 4.
        unsigned n = VxPrimitive::bytesPerVertex(fmt) / 4;
        std::vector<float> src(2 * n), dst(2 * n, -7.0f);
        for (unsigned v = 0; v < 2; ++v) {
            float* s = &src[v * n];
            s[0] = 1; s[1] = 2; s[2] = 3;
            if (fmt & 1) { s[3] = 0.25f; s[4] = 0.75f; }
            if (fmt & 2) {
                unsigned o = VxPrimitive::offsetOfNormal(fmt) / 4;
                s[o] = 0; s[o + 1] = 0; s[o + 2] = 1;
            }
            if (fmt & 4) {
                uint8_t rgba[4] = {11, 22, 33, uint8_t(44 + v)};
                std::memcpy(&s[VxPrimitive::offsetOfColor(fmt) / 4], rgba, 4);
            }
        }
        skinning(fmt, m.data(), w, src.data(), 2, dst.data());
        const float* a = &dst[0];
        const float* b = &dst[n];
        // Vertex 0 is moved by +1 x, so x goes 1 → 2; vertex 1 is scaled by 2, so z goes 3 → 6.
        // Texture coordinates and colour bytes are copied unchanged, alpha 44 + 1 = 45 included.
        // The normal ignores the translation but takes the scale.
        EXPECT_FLOAT_EQ(a[0], 2) << fmt;
        EXPECT_FLOAT_EQ(b[2], 6) << fmt;
        if (fmt & 1) {
            EXPECT_FLOAT_EQ(b[3], 0.25f) << fmt;
            EXPECT_FLOAT_EQ(b[4], 0.75f) << fmt;
        }
        if (fmt & 2) {
            unsigned o = VxPrimitive::offsetOfNormal(fmt) / 4;
            EXPECT_FLOAT_EQ(a[o + 2], 1) << "translation leaves the normal " << fmt;
            EXPECT_FLOAT_EQ(b[o + 2], 2) << "not renormalised " << fmt;
        }
        if (fmt & 4) {
            uint8_t rgba[4];
            std::memcpy(rgba, &b[VxPrimitive::offsetOfColor(fmt) / 4], 4);
            EXPECT_EQ(rgba[0], 11) << fmt;
            EXPECT_EQ(rgba[3], 45) << fmt;
        }
    }
}

// With null weights the records are copied as they are. Two format-4 vertices of 16 bytes make 32
// bytes, so dst[8], the ninth float, stays 0.
TEST(Skinning, NoWeightsCopiesTheRecords) {
    float src[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    float dst[9] = {};
    Matrices m = fourBones();
    skinning(VxPrimitive::HAS_COLOR, m.data(), nullptr, src, 2, dst);
    EXPECT_EQ(std::memcmp(src, dst, 32), 0);
    EXPECT_EQ(dst[8], 0);
}
