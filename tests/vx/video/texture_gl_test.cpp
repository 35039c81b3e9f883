// Textures, materials and primitives against a real OpenGL context (run
// under Xvfb). One window per process, shared by the tests.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <ios>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/gl_test.hpp"
#include "support/png_writer.hpp"
#include "support/tempdir.hpp"
#include "vx/core/resource.hpp"
#include "vx/system/camera.hpp"
#include "vx/system/gameloop.hpp"
#include "vx/system/screen.hpp"
#include "vx/video/mesh.hpp"
#include "vx/video/texture.hpp"

#ifndef GL_CLAMP_TO_EDGE
// Defined here only when the GL header doesn't provide it.
#define GL_CLAMP_TO_EDGE 0x812F
#endif

using namespace testsupport;

namespace {

// Every test draws in the window: open it before the first.
class OpenWindow : public ::testing::Environment {
public:
    // sharedLoop opens the window and its GL context before the first test, so every test runs
    // with a current context.
    void SetUp() override { sharedLoop(); }
};
// gtest takes ownership of the environment. env only gives the registration a place to run during
// static initialisation.
const auto* env = ::testing::AddGlobalTestEnvironment(new OpenWindow);

// Reads a parameter of the texture bound to GL_TEXTURE_2D, so the texture of interest must be
// bound first.
GLint texParam(GLenum p) {
    GLint v = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, p, &v);
    return v;
}

GLint levelParam(int level, GLenum p) {
    GLint v = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, p, &v);
    return v;
}

// Level 0 read back in the given format, rows as uploaded.
std::vector<uint8_t> texels(const VxTextureInstance& t, GLenum format, int bpp) {
    // glGetTexImage reads the bound texture, hence the bind.
    t.bind();
    std::vector<uint8_t> out(size_t(t.getWidth()) * t.getHeight() * bpp);
    // With pack alignment 1, rows are read without padding, so a 3-texel grey row is 3 bytes, as
    // the tightly packed expected vectors assume.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, out.data());
    return out;
}

}  // namespace

TEST(TextureGL, PngVariantsUploadWithTheirLayouts) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string png;
        int w, h;
        GLenum readFormat;
        int bpp;
        std::vector<uint8_t> want;  // bottom row first
    };
    std::vector<Case> cases;
    cases.push_back({"rgba", makeRgbaPng(2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
                     2, 2, GL_RGBA, 4, {9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8}});
    {
        std::vector<uint8_t> rgb(30 * 3), want;
        for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i);
        // A 30 x 1 RGB picture has one 90-byte row, so the flip changes nothing and the input is
        // the expectation.
        cases.push_back({"rgb 30 wide", makeRgbPng(30, 1, rgb), 30, 1, GL_RGB, 3, rgb});
    }
    cases.push_back({"grey 3x3", makeGreyPng(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}), 3, 3,
                     GL_LUMINANCE, 1, {7, 8, 9, 4, 5, 6, 1, 2, 3}});
    cases.push_back({"grey+alpha 3x1", makeGreyAlphaPng(3, 1, {10, 20, 30, 40, 50, 60}), 3, 1,
                     GL_LUMINANCE_ALPHA, 2, {10, 20, 30, 40, 50, 60}});
    cases.push_back({"palette with transparency", encodePng(paletteWithTransparency()), 3, 1, GL_RGBA, 4,
                     paletteWithTransparencyRgba});
    {
        PngImage im;
        im.width = 1;
        im.height = 1;
        im.colorType = 6;
        im.bitDepth = 16;
        im.data = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
        // Only the high byte of each 16-bit sample survives: 0x1234 → 0x12, 0x5678 → 0x56 and so
        // on.
        cases.push_back({"16-bit rgba", encodePng(im), 1, 1, GL_RGBA, 4, {0x12, 0x56, 0x9A, 0xDE}});
    }
    {
        std::vector<uint8_t> px;
        for (int i = 0; i < 5 * 5 * 4; ++i) px.push_back(uint8_t(i * 3));
        std::vector<uint8_t> want;
        // The 20-byte rows are taken from row 4 down to row 0, the bottom-up order the texture
        // gets.
        for (int row = 4; row >= 0; --row) {
            want.insert(want.end(), px.begin() + row * 20, px.begin() + row * 20 + 20);
        }
        cases.push_back({"interlaced rgba", makeRgbaPng(5, 5, px, true), 5, 5, GL_RGBA, 4, want});
    }
    for (const Case& c : cases) {
        std::string path = dir.file(std::string(c.name) + ".png");
        writeFile(path, c.png);
        // With attribute 0 a loaded texture clamps to the edge and filters trilinearly. The checks
        // below read it because load leaves it bound.
        VxTexture t = VxTextureInstance::load(path.c_str(), 0);
        ASSERT_TRUE(t) << c.name;
        EXPECT_EQ(t->getWidth(), c.w) << c.name;
        EXPECT_EQ(t->getHeight(), c.h) << c.name;
        EXPECT_EQ(texels(*t, c.readFormat, c.bpp), c.want) << c.name;
        EXPECT_EQ(texParam(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE) << c.name;
        EXPECT_EQ(texParam(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR) << c.name;
        EXPECT_EQ(texParam(GL_TEXTURE_MAG_FILTER), GL_LINEAR) << c.name;
    }
    // Versions compare as major * 10 + minor, so this asks for a version above 1.3.
    EXPECT_GT(VxTextureInstance::getOpenGLVersion(), 13);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(TextureGL, UnpackAlignmentStaysOneAfterAnOddRgbTexture) {
    std::vector<uint8_t> rgb(30 * 2 * 3, 7), rgba(4 * 4 * 4, 9);
    // The alignment is set to 4 first, so it is the upload that must leave it at 1. 30-texel RGB
    // rows are 90 bytes, not a multiple of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    VxTextureInstance a(30, 2, rgb.data(), VxTextureInstance::PF_RGB, 0);
    GLint align = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
    EXPECT_EQ(align, 1);
    VxTextureInstance b(4, 4, rgba.data(), VxTextureInstance::PF_RGBA, VxTextureInstance::REPEAT);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
    EXPECT_EQ(align, 1);
    EXPECT_EQ(texParam(GL_TEXTURE_WRAP_T), GL_REPEAT);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    // The constructor leaves the new texture bound, so texParam above read b's parameters; REPEAT
    // gave GL_REPEAT.
    EXPECT_EQ(GLuint(bound), b.getId()) << "the new texture stays bound";
    // Level 1 of a 4 x 4 texture is 2 texels wide only if mipmaps were built.
    EXPECT_EQ(levelParam(1, GL_TEXTURE_WIDTH), 2) << "mipmaps were built";
}

TEST(TextureGL, LegacyMipmapsForTexturesMadeAfterTheSwitch) {
    std::vector<uint8_t> rgba(8 * 8 * 4, 200);
    // The flag counts when a texture is made. Turning it off right after leaves t as built and
    // keeps later tests on the default path.
    VxTextureInstance::useLegacyMipmap = true;
    VxTextureInstance t(8, 8, rgba.data(), VxTextureInstance::PF_RGBA, 0);
    VxTextureInstance::useLegacyMipmap = false;
    t.bind();
    // An 8 x 8 texture halves to 1 x 1 at level 3, and a uniform 200 averages to 200 at every
    // level.
    EXPECT_EQ(levelParam(3, GL_TEXTURE_WIDTH), 1);
    std::vector<uint8_t> l3(4);
    glGetTexImage(GL_TEXTURE_2D, 3, GL_RGBA, GL_UNSIGNED_BYTE, l3.data());
    EXPECT_EQ(l3[0], 200);
}

TEST(TextureGL, SharedThroughTheCacheByPath) {
    TempDir dir;
    std::string path = dir.file("t.png");
    writeFile(path, makeSolidPng(4, 4, 1, 2, 3, 255));
    VxTexture a = VxTextureInstance::load(path.c_str(), VxTextureInstance::REPEAT);
    // The same path returns the cached texture, so this load's attribute 0 is ignored.
    VxTexture b = VxTextureInstance::load(path.c_str(), 0);
    EXPECT_EQ(a, b);
    b->bind();
    EXPECT_EQ(texParam(GL_TEXTURE_WRAP_S), GL_REPEAT) << "the first load's attribute wins";
    GLuint name = a->getId();
    // Once both owners let go, the GL texture is deleted and the cache forgets the path. The next
    // load then builds a fresh texture with its own attribute.
    a.reset();
    b.reset();
    EXPECT_FALSE(glIsTexture(name)) << "the last owner deletes the texture";
    EXPECT_FALSE(VxCache_get(path.c_str()));
    VxTexture c = VxTextureInstance::load(path.c_str(), 0);
    c->bind();
    EXPECT_EQ(texParam(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
}

TEST(TextureGL, BrokenFilesGiveTheirMessages) {
    TempDir dir;
    std::string good = makeSolidPng(32, 32, 9, 9, 9, 255);
    struct Case {
        const char* file;
        std::string bytes;
        // The text that must follow the path in the message.
        std::string message;  // after the path
    } cases[] = {
        {"cut.png", pngCutInIdat(good), ": png_longjmp()! read past the end of the data"},
        {"huge.png", pngWithHugeHeader(65535, 65535),
         ": png: image size in header too large for its data"},
        {"empty.png", "", ": couldn't read! the file is empty"},
        {"sig.png", pngBadSignature(good), ": not a PNG file"},
        {"text.png", "a picture, says the name", ": not a PNG file"},
    };
    for (const Case& c : cases) {
        std::string path = dir.file(c.file);
        writeFile(path, c.bytes);
        try {
            VxTextureInstance::load(path.c_str(), 0);
            ADD_FAILURE() << c.file << ": no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), path + c.message) << c.file;
        }
        // A failed load must leave no cache entry for its path.
        EXPECT_FALSE(VxCache_get(path.c_str())) << c.file << ": nothing cached";
    }

    // A missing file is caught as std::ios_base::failure, and the message ends with the system's
    // reason.
    std::string missing = dir.file("missing.png");
    try {
        VxTextureInstance::load(missing.c_str(), 0);
        ADD_FAILURE() << "no error for a missing file";
    } catch (const std::ios_base::failure& e) {
        EXPECT_EQ(std::string(e.what()), missing + ": couldn't read! No such file or directory");
    }
}

TEST(TextureGL, PictureLargerThanTheDriverTakesIsAnError) {
    GLint max = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
    // The size limit is the driver's GL_MAX_TEXTURE_SIZE capped at 32768.
    const int limit = VxTextureInstance::getMaxSize();
    EXPECT_EQ(limit, std::min(int(max), 32768));
    if (limit >= 0xFFFF) GTEST_SKIP() << "no PNG is wider than this driver's textures";
    TempDir dir;
    // One row: it compresses to very little.
    const struct {
        const char* file;
        int w, h;
    } cases[] = {{"wide.png", limit + 1, 1}, {"tall.png", 1, limit + 1}};
    for (const auto& c : cases) {
        const std::string path = dir.file(c.file);
        writeFile(path, makeSolidPng(c.w, c.h, 1, 2, 3, 255));
        // Earlier GL errors are drained, so the check after the load sees only what the load
        // caused.
        while (glGetError() != GL_NO_ERROR) {
        }
        try {
            VxTextureInstance::load(path.c_str(), 0);
            ADD_FAILURE() << c.file << ": no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), path + ": too large for a texture: " + std::to_string(c.w) + " x " +
                                                 std::to_string(c.h) + " texels (at most " + std::to_string(limit) +
                                                 " a side)");
        }
        EXPECT_FALSE(VxCache_get(path.c_str())) << c.file;
        // No GL error means the size was refused before anything was uploaded.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.file << ": nothing reached the driver";
    }
    // The largest that fits loads.
    const std::string fits = dir.file("fits.png");
    // A picture exactly limit texels wide is allowed: the bound is inclusive.
    writeFile(fits, makeSolidPng(limit, 1, 1, 2, 3, 255));
    EXPECT_EQ(VxTextureInstance::load(fits.c_str(), 0)->getWidth(), limit);
}

TEST(MaterialGL, ApplySetsTextureLightingShadingAndBlend) {
    std::vector<uint8_t> rgba(4 * 4 * 4, 255);
    auto tex = std::make_shared<VxTextureInstance>(4, 4, rgba.data(), VxTextureInstance::PF_RGBA, 0);
    // Unbinding first lets the binding check below prove that apply bound the texture.
    glBindTexture(GL_TEXTURE_2D, 0);

    VxMaterial textured(tex);
    textured.blendMode = VxMaterial::ADD;
    // A textured material without USE_COLOR or USE_LIGHT turns texturing on, lighting off and
    // shading flat. ADD blends GL_SRC_ALPHA with GL_ONE.
    textured.apply();
    GLint bound = 0, src = 0, dst = 0, shade = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), tex->getId());
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    EXPECT_EQ(shade, GL_FLAT);
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE);

    // USE_COLOR without light is smooth.
    VxMaterial coloured(VxMaterial::USE_COLOR);
    // apply also turns texturing off for a material that has no texture.
    coloured.apply();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    EXPECT_EQ(shade, GL_SMOOTH);

    VxMaterial lit(VxMaterial::USE_LIGHT);
    lit.diffuse = 0.5f;
    lit.specular = 0.25f;
    lit.shininess = 16;
    lit.blendMode = VxMaterial::SCREEN;
    // With USE_LIGHT, lighting is on and the front material takes the values set above: diffuse
    // 0.5 with alpha 1, specular 0.25, shininess 16 as a float. SCREEN blends
    // GL_ONE_MINUS_DST_COLOR with GL_ONE.
    lit.apply();
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    GLfloat d[4], s[4], sh = 0;
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, d);
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, s);
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &sh);
    EXPECT_FLOAT_EQ(d[0], 0.5f);
    EXPECT_FLOAT_EQ(d[3], 1.0f);
    EXPECT_FLOAT_EQ(s[1], 0.25f);
    EXPECT_FLOAT_EQ(sh, 16.0f);
    glGetIntegerv(GL_BLEND_SRC, &src);
    EXPECT_EQ(src, GL_ONE_MINUS_DST_COLOR);

    // A texture bit without a texture draws untextured.
    VxMaterial(VxMaterial::USE_TEXTURE).apply();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(MaterialGL, EveryBlendModeSetsItsFunctionWhateverCameBefore) {
    const struct {
        VxMaterial::BlendMode mode;
        GLint src, dst;
    } modes[] = {
        {VxMaterial::COPY, GL_ONE, GL_ZERO},
        {VxMaterial::MIX, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {VxMaterial::ADD, GL_SRC_ALPHA, GL_ONE},
        {VxMaterial::SCREEN, GL_ONE_MINUS_DST_COLOR, GL_ONE},
    };
    // Each mode is applied after every mode, 16 pairs, so no mode may depend on the blend
    // functions left by the one before.
    for (const auto& before : modes) {
        for (const auto& m : modes) {
            VxMaterial first;
            first.blendMode = before.mode;
            first.apply();
            VxMaterial material;
            material.blendMode = m.mode;
            material.apply();
            GLint src = 0, dst = 0;
            glGetIntegerv(GL_BLEND_SRC, &src);
            glGetIntegerv(GL_BLEND_DST, &dst);
            EXPECT_EQ(src, m.src) << "mode " << m.mode << " after " << before.mode;
            EXPECT_EQ(dst, m.dst) << "mode " << m.mode << " after " << before.mode;
        }
    }

    // Drawn on a blending layer: an opaque COPY quad after an ADD one covers
    // what is below it, whatever its alpha.
    resetFlatGL();
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Blending is enabled by the test itself, so the blend functions each material sets decide the
    // result.
    glEnable(GL_BLEND);
    const Vector3 quad[4] = {Vector3(-1, -1, 0), Vector3(1, -1, 0), Vector3(-1, 1, 0), Vector3(1, 1, 0)};
    VxMaterial add;
    add.blendMode = VxMaterial::ADD;
    // The ADD quad adds green 64 at alpha 255 to the blue clear, giving (0, 64, 255).
    glColor4ub(0, 64, 0, 255);
    VxPrimitive(quad, 4).draw(add);
    glColor4ub(32, 32, 32, 0);
    // COPY is GL_ONE, GL_ZERO, so the source replaces what is there even at alpha 0, leaving (32,
    // 32, 32).
    VxPrimitive(quad, 4).draw(VxMaterial());
    const auto p = pixelAt(0, 0);
    glDisable(GL_BLEND);
    EXPECT_EQ(p[0], 32);
    EXPECT_EQ(p[1], 32);
    EXPECT_EQ(p[2], 32);
}

TEST(MaterialGL, ModelTextureIsJoinedToTheFolderAndRepeats) {
    TempDir dir;
    writeFile(dir.file("a.png"), makeSolidPng(2, 2, 5, 5, 5, 255));
    // Layout: a 24-byte header with the attribute at 0 and the two lengths at 16 and 18. Then come
    // the name, lenName bytes ("m" and its terminator), and the texture path, lenPath bytes
    // ("a.png" and its terminator).
    std::vector<unsigned char> block(24 + 2 + 6, 0);
    uint32_t fmt = VxPrimitive::HAS_TEXTURE;
    uint16_t lenName = 2, lenPath = 6;
    std::memcpy(&block[0], &fmt, 4);
    std::memcpy(&block[16], &lenName, 2);
    std::memcpy(&block[18], &lenPath, 2);
    std::memcpy(&block[24], "m", 2);
    std::memcpy(&block[26], "a.png", 6);
    // The path is joined to the folder with a slash, and the texture is loaded with repeat
    // wrapping and cached under the joined path.
    VxMaterial m(block.data(), dir.path());
    ASSERT_TRUE(m.texture);
    EXPECT_EQ(m.attribute, fmt);
    EXPECT_EQ(VxCache_get((dir.path() + "/a.png").c_str()), m.texture);
    m.texture->bind();
    EXPECT_EQ(texParam(GL_TEXTURE_WRAP_S), GL_REPEAT);

    std::memcpy(&block[26], "b.png", 6);
    // A texture file that doesn't exist makes the constructor throw instead of leaving the texture
    // empty.
    EXPECT_THROW(VxMaterial(block.data(), dir.path()), std::ios_base::failure);
}

namespace {

struct Rgb {
    int r, g, b;
};

// Reads one pixel of the colour buffer, with y counted from the bottom as in GL.
Rgb pixel(int x, int y) {
    unsigned char p[3];
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

// Clears and sets a pixel-aligned orthographic view of the 640 x 480 window
// with no depth test or culling.
void plainView() {
    VxScreen().clear();
    VxCamera().setOrtho(0, 0, -1, 640, 480, 1);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
}

}  // namespace

TEST(PrimitiveGL, IndexedFanAndColouredDraws) {
    plainView();
    // Indexed: two triangles of a square at (10..50, 10..50), coloured.
    VxColoredVertex v[4] = {{Vector3(10, 10, 0), VxColor(255, 0, 0, 255)},
                            {Vector3(50, 10, 0), VxColor(255, 0, 0, 255)},
                            {Vector3(50, 50, 0), VxColor(255, 0, 0, 255)},
                            {Vector3(10, 50, 0), VxColor(255, 0, 0, 255)}};
    // Faces 0-1-2 and 0-2-3 cover the square, and (45, 15) lies in the first, below the diagonal
    // they share.
    uint16_t faces[6] = {0, 1, 2, 0, 2, 3};
    VxPrimitive p(v, 4);
    p.type = VxPrimitive::TRIANGLES;
    p.faces = faces;
    p.numFaces = 2;
    // USE_COLOR makes the draw take the vertices' red.
    p.draw(VxMaterial(VxMaterial::USE_COLOR));
    Rgb a = pixel(30, 30), b = pixel(45, 15);
    EXPECT_EQ(a.r, 255);
    EXPECT_EQ(b.r, 255);

    // The fan ignores the faces: vertices 0..3 as a fan, drawn in the
    // current colour (no colour array) somewhere else.
    Vector3 q[4] = {Vector3(100, 10, 0), Vector3(140, 10, 0), Vector3(140, 50, 0),
                    Vector3(100, 50, 0)};
    VxPrimitive fan(q, 4);
    fan.type = VxPrimitive::TRIANGLES;
    fan.faces = faces;
    fan.numFaces = 0;
    VxColor(0, 255, 0, 255).apply();
    fan.draw(VxMaterial());  // no faces: nothing
    Rgb none = pixel(120, 30);
    EXPECT_EQ(none.g, 0);
    // drawFan draws the four vertices of q as a fan in the current colour, the green applied
    // above.
    fan.drawFan(VxMaterial());
    Rgb g = pixel(120, 30);
    EXPECT_EQ(g.g, 255);
    EXPECT_EQ(g.r, 0);

    // A strip given other vertex data than its own.
    Vector3 moved[4] = {Vector3(200, 10, 0), Vector3(240, 10, 0), Vector3(200, 50, 0),
                        Vector3(240, 50, 0)};
    VxPrimitive strip(q, 4);
    VxColor(0, 0, 255, 255).apply();
    // The pointer replaces the primitive's vertex data for this draw. moved is in strip order, so
    // the square at 200..240 is filled.
    strip.draw(VxMaterial(), reinterpret_cast<const float*>(moved));
    EXPECT_EQ(pixel(220, 30).b, 255);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(PrimitiveGL, TexturedStripModulatesTheColour) {
    plainView();
    std::vector<uint8_t> rgba(2 * 2 * 4, 255);
    rgba[0] = 0;  // texel (0,0) cyan
    auto tex = std::make_shared<VxTextureInstance>(2, 2, rgba.data(), VxTextureInstance::PF_RGBA, 0);
    // Every vertex samples (0.25, 0.25), the centre of texel (0, 0) of a 2 x 2 texture, so linear
    // filtering returns that texel alone.
    VxTexturedColoredVertex v[4] = {
        {Vector3(10, 10, 0), Vector2(0.25f, 0.25f), VxColor(255, 255, 255, 255)},
        {Vector3(50, 10, 0), Vector2(0.25f, 0.25f), VxColor(255, 255, 255, 255)},
        {Vector3(10, 50, 0), Vector2(0.25f, 0.25f), VxColor(255, 255, 255, 255)},
        {Vector3(50, 50, 0), Vector2(0.25f, 0.25f), VxColor(255, 128, 255, 255)}};
    VxMaterial m(tex);
    // Adding USE_COLOR makes the vertex colours modulate the texel. Near (10, 10), white times
    // cyan stays cyan: red is low, green and blue high. The far corner's dimmer green reaches
    // there only a little.
    m.attribute |= VxMaterial::USE_COLOR;
    VxPrimitive(v, 4).draw(m);
    Rgb c = pixel(12, 12);
    EXPECT_LT(c.r, 40);
    EXPECT_GT(c.g, 200);
    EXPECT_GT(c.b, 200);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
