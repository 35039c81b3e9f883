/*
 * Builds materials from a texture, from attribute bits, or from a stored header, and sets OpenGL's
 * texture, lighting, shading and blend state from them before a draw. apply() switches each of
 * these on or off every time, so one material's state never carries into the next.
 */
#include "vx/video/mesh.hpp"

#include <GL/gl.h>

#include <cstring>
#include <vector>

#include "vx/file/path.hpp"

VxMaterial::VxMaterial() = default;

VxMaterial::VxMaterial(const std::shared_ptr<VxTextureInstance>& t)
    : texture(t), attribute(USE_TEXTURE) {}

VxMaterial::VxMaterial(unsigned int a) : attribute(a) {}

// The header's layout: attribute at byte 0, diffuse 4, specular 8, shininess 12, the name's length
// at 16 and the texture path's at 18; the name starts at byte 24, with the path right after it.
VxMaterial::VxMaterial(const void* header, const std::string& folder) {
    const char* h = static_cast<const char*>(header);
    uint16_t lenName = 0, lenTexturePath = 0;
    std::memcpy(&attribute, h + 0, 4);
    std::memcpy(&diffuse, h + 4, 4);
    std::memcpy(&specular, h + 8, 4);
    std::memcpy(&shininess, h + 12, 4);
    std::memcpy(&lenName, h + 16, 2);
    std::memcpy(&lenTexturePath, h + 18, 2);
    if (attribute & VxPrimitive::HAS_TEXTURE) {
        // The stored path, read only within its field.
        const char* stored = h + 24 + lenName;
        // strnlen stops at the first NUL or after lenTexturePath bytes, whichever comes first.
        std::string path(stored, strnlen(stored, lenTexturePath));
        std::string joined = VxPath_join(folder.c_str(), path.c_str());
        texture = VxTextureInstance::load(joined.c_str(), VxTextureInstance::REPEAT);
    }
}

void VxMaterial::apply() const {
    if ((attribute & USE_TEXTURE) && texture) {
        glEnable(GL_TEXTURE_2D);
        texture->bind();
    } else {
        // Nothing to bind: drawn untextured.
        glDisable(GL_TEXTURE_2D);
    }
    if (attribute & USE_LIGHT) {
        const GLfloat d[4] = {diffuse, diffuse, diffuse, 1.0f};
        const GLfloat s[4] = {specular, specular, specular, 1.0f};
        glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, d);
        glMaterialfv(GL_FRONT, GL_SPECULAR, s);
        // Capped at 128, the largest shininess OpenGL accepts.
        glMateriali(GL_FRONT, GL_SHININESS, GLint(shininess > 128 ? 128 : shininess));
        glEnable(GL_LIGHTING);
        glShadeModel(GL_SMOOTH);
    } else {
        glDisable(GL_LIGHTING);
        glShadeModel((attribute & USE_COLOR) ? GL_SMOOTH : GL_FLAT);
    }
    // Every mode sets its function, so a draw never inherits the last one's:
    // COPY draws opaque on the blending layers as on the others.
    switch (blendMode) {
    case MIX: glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
    case ADD: glBlendFunc(GL_SRC_ALPHA, GL_ONE); break;
    case SCREEN: glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE); break;
    default: glBlendFunc(GL_ONE, GL_ZERO); break;
    }
}

// The default ignores the number and the name and hands back the material it was given.
const VxMaterial& VxDynamicMaterial::operator()(int, const char*, const VxMaterial& own) {
    return own;
}
