#pragma once

#include <cstdint>
#include <memory>

#include "vx/core/resource.hpp"

// One OpenGL 2-D texture with its mipmaps. Main thread, context current.
class VxTextureInstance : public VxResource {
public:
    enum PixelFormat { PF_RGB = 0, PF_RGBA = 1 };
    enum Attribute { REPEAT = 1 };

    // Rows of w texels, no gaps, row 0 first (v = 0). Leaves the new
    // texture bound.
    VxTextureInstance(unsigned short w, unsigned short h, const void* pixels, PixelFormat pf,
                      unsigned int attribute);
    // Same, for sample layouts of 1 (grey), 2 (grey, alpha), 3 (RGB) or 4
    // (RGBA) bytes per texel.
    VxTextureInstance(unsigned short w, unsigned short h, const void* pixels, int bytesPerPixel,
                      unsigned int attribute);
    ~VxTextureInstance() override;
    VxTextureInstance(const VxTextureInstance&) = delete;
    VxTextureInstance& operator=(const VxTextureInstance&) = delete;

    // The texture of a PNG file, shared through the resource cache under
    // the path (the attribute is not part of the key). Errors name the file:
    // those of Png_load, and a picture larger than getMaxSize() a side.
    static std::shared_ptr<VxTextureInstance> load(const char* path, unsigned int attribute);
    // Reads and decodes without the cache; the caller owns the result.
    static VxTextureInstance* loadTexture(const char* path, unsigned int attribute);

    // The largest texture side made: the driver's largest, at most 32768
    // (so a power-of-two side still fits the 16-bit size). Context current.
    static int getMaxSize();
    // Raises std::runtime_error naming the file and the limit when a w x h
    // picture is larger than getMaxSize() a side.
    static void checkSize(const char* path, int w, int h);

    void bind() const;
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    unsigned int getId() const { return id; }

    // When true, textures made afterwards build mipmaps with
    // gluBuild2DMipmaps.
    static bool useLegacyMipmap;

    // The version the mipmap path was chosen by: 10 * major + minor (minor
    // capped at 9), 10 when the string has no usable "major.minor".
    static int parseGLVersion(const char* version);
    // 0 until the first texture is made.
    static int getOpenGLVersion();

    uint16_t width;
    uint16_t height;
    uint32_t id;

private:
    void create(const void* pixels, int bytesPerPixel, unsigned int attribute);
};

using VxTexture = std::shared_ptr<VxTextureInstance>;
