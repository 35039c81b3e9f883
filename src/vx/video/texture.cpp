/*
 * Creates OpenGL 2-D textures with mipmaps from pixel buffers or PNG files. The first texture made
 * reads the driver's GL_VERSION and looks up glGenerateMipmap, and both are cached in file
 * statics. create then picks one of three mipmap paths from that version and useLegacyMipmap.
 * loadTexture decodes through Png_load and checks the size against getMaxSize before uploading,
 * and load wraps it for the resource cache.
 */
#include "vx/video/texture.hpp"

#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>

#include "vx/file/path.hpp"
#include "vx/video/png.hpp"

#ifndef GL_GENERATE_MIPMAP
// Defined here when the included gl.h does not provide them.
#define GL_GENERATE_MIPMAP 0x8191
#endif
#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

bool VxTextureInstance::useLegacyMipmap = false;

namespace {

typedef void (*GenerateMipmapProc)(GLenum);

int openGLVersion = 0;
GenerateMipmapProc generateMipmap = nullptr;

}  // namespace

// Examples: "4.6.0 Mesa" gives 46; "2.10" gives 29 because the minor is capped; "OpenGL ES 3.0"
// gives 10 because it does not start with a digit. Each part stops growing once it reaches 1000,
// so the result fits an int.
int VxTextureInstance::parseGLVersion(const char* v) {
    if (!v) return 10;
    // Leading whole number, a '.', then at least one digit.
    const char* p = v;
    long major = 0;
    int digits = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        if (major < 1000) major = major * 10 + (*p - '0');
        ++p;
        ++digits;
    }
    if (digits == 0 || *p != '.' || !std::isdigit(static_cast<unsigned char>(p[1]))) return 10;
    long minor = 0;
    ++p;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        if (minor < 1000) minor = minor * 10 + (*p - '0');
        ++p;
    }
    if (minor > 9) minor = 9;
    return int(major * 10 + minor);
}

int VxTextureInstance::getOpenGLVersion() { return openGLVersion; }

VxTextureInstance::VxTextureInstance(unsigned short w, unsigned short h, const void* pixels,
                                     PixelFormat pf, unsigned int attribute)
    : width(w), height(h), id(0) {
    create(pixels, pf == PF_RGB ? 3 : 4, attribute);
}

VxTextureInstance::VxTextureInstance(unsigned short w, unsigned short h, const void* pixels,
                                     int bytesPerPixel, unsigned int attribute)
    : width(w), height(h), id(0) {
    if (bytesPerPixel < 1 || bytesPerPixel > 4) {
        throw std::out_of_range("VxTextureInstance: bytes per pixel must be 1 to 4");
    }
    create(pixels, bytesPerPixel, attribute);
}

void VxTextureInstance::create(const void* pixels, int bpp, unsigned int attribute) {
    GLuint name = 0;
    glGenTextures(1, &name);
    id = name;
    glBindTexture(GL_TEXTURE_2D, id);

    GLint internal;
    GLenum source;
    switch (bpp) {
    case 1: internal = GL_LUMINANCE8; source = GL_LUMINANCE; break;
    case 2: internal = GL_LUMINANCE8_ALPHA8; source = GL_LUMINANCE_ALPHA; break;
    case 3: internal = GL_RGB8; source = GL_RGB; break;
    default: internal = GL_RGBA; source = GL_RGBA; break;
    }
    // Rows of 1-, 2- or 3-byte texels need not be 4-byte aligned; the
    // alignment stays 1 for later uploads.
    if (bpp != 4 && (unsigned(width) * unsigned(bpp)) % 4 != 0) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }

    GLint wrap = (attribute & REPEAT) ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Trilinear minification needs the full mipmap chain that each branch below builds.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);

    // Detection runs once. If glGetString returns null, the cached 10 stays, and every later
    // texture with pixels takes the gluBuild2DMipmaps branch.
    if (openGLVersion == 0) {
        openGLVersion = 10;
        generateMipmap =
            reinterpret_cast<GenerateMipmapProc>(SDL_GL_GetProcAddress("glGenerateMipmap"));
        const GLubyte* v = glGetString(GL_VERSION);
        if (v) openGLVersion = parseGLVersion(reinterpret_cast<const char*>(v));
    }

    // Versions above 1.3 call glGenerateMipmap after the upload when it was found. Otherwise they
    // set the GL_GENERATE_MIPMAP parameter, which must come before glTexImage2D so that the upload
    // fills the levels.
    if (!useLegacyMipmap && openGLVersion > 13) {
        if (generateMipmap) {
            glTexImage2D(GL_TEXTURE_2D, 0, internal, width, height, 0, source, GL_UNSIGNED_BYTE,
                         pixels);
            generateMipmap(GL_TEXTURE_2D);
        } else {
            glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
            glTexImage2D(GL_TEXTURE_2D, 0, internal, width, height, 0, source, GL_UNSIGNED_BYTE,
                         pixels);
        }
    } else if (width > 0 && height > 0 && pixels) {
        gluBuild2DMipmaps(GL_TEXTURE_2D, internal, width, height, source, GL_UNSIGNED_BYTE,
                          pixels);
    } else {
        // gluBuild2DMipmaps refuses an empty image; keep a 0 x 0 texture.
        glTexImage2D(GL_TEXTURE_2D, 0, internal, 0, 0, 0, source, GL_UNSIGNED_BYTE, nullptr);
    }
}

VxTextureInstance::~VxTextureInstance() {
    GLuint name = id;
    if (name) glDeleteTextures(1, &name);
}

void VxTextureInstance::bind() const { glBindTexture(GL_TEXTURE_2D, id); }

int VxTextureInstance::getMaxSize() {
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    // A zero or failed query gives 32768.
    return limit > 0 ? std::min(int(limit), 32768) : 32768;
}

void VxTextureInstance::checkSize(const char* path, int w, int h) {
    const int limit = getMaxSize();
    if (w > limit || h > limit)
        throw std::runtime_error(std::string(path) + ": too large for a texture: " + std::to_string(w) + " x " +
                                 std::to_string(h) + " texels (at most " + std::to_string(limit) + " a side)");
}

VxTextureInstance* VxTextureInstance::loadTexture(const char* path, unsigned int attribute) {
    const std::unique_ptr<Png> png = Png_load(path);
    checkSize(path, png->getWidth(), png->getHeight());
    // Png rows come bottom row first, so the picture's bottom row lands at v = 0. Png sides never
    // exceed 65535, so the casts keep their values.
    return new VxTextureInstance(static_cast<unsigned short>(png->getWidth()),
                                 static_cast<unsigned short>(png->getHeight()), png->getPixels(),
                                 png->getBytesPerPixel(), attribute);
}

std::shared_ptr<VxTextureInstance> VxTextureInstance::load(const char* path,
                                                           unsigned int attribute) {
    return VxCache_load<VxTextureInstance>(path, [&] {
        // The shared_ptr takes ownership of the raw pointer that loadTexture returns and deletes
        // it.
        return std::shared_ptr<VxTextureInstance>(loadTexture(path, attribute));
    });
}
