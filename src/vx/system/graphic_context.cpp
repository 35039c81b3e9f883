// The OpenGL state of the render layers.
#include "vx/system/graphic_context.hpp"

#include <GL/gl.h>

#include "vx/system/light.hpp"

#ifndef GL_LIGHT_MODEL_COLOR_CONTROL
// Values used when the GL header lacks these names.
#define GL_LIGHT_MODEL_COLOR_CONTROL 0x81F8
#endif
#ifndef GL_SEPARATE_SPECULAR_COLOR
#define GL_SEPARATE_SPECULAR_COLOR 0x81FA
#endif

namespace {
// Mirrors the last applied context. It starts as the middle layer with depth writes and culling,
// which initialize applies.
VxGraphicContext currentContext(VxGraphicContext::MIDDLE,
                                VxGraphicContext::WRITES_DEPTH | VxGraphicContext::CULLS_FACE);
}  // namespace

const VxGraphicContext& VxGraphicContext::current() { return currentContext; }

void VxGraphicContext::apply() const {
    currentContext = *this;
    glDepthMask((modes & WRITES_DEPTH) ? GL_TRUE : GL_FALSE);
    if (modes & CULLS_FACE)
        glEnable(GL_CULL_FACE);
    else
        glDisable(GL_CULL_FACE);
    if (modes & BLENDS)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    switch (layer) {
    case FRONT:
        // A depth range of 0 puts front geometry nearest, so it draws over the scene; without
        // depth writes, LEQUAL still passes against the depth 0 already written.
        glDepthRange(0.0, 0.0);
        glDepthFunc((modes & WRITES_DEPTH) ? GL_LESS : GL_LEQUAL);
        break;
    case BACK:
        // Back geometry all lands at the far plane, behind everything.
        glDepthRange(1.0, 1.0);
        glDepthFunc(GL_LESS);
        break;
    default:
        glDepthRange(0.0, 1.0);
        glDepthFunc(GL_LESS);
        break;
    }
}

void VxGraphicContext::initialize() {
    // Specular is added after texture modulation, so textures don't darken the highlights.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_DEPTH_TEST);
    currentContext.apply();
    glEnable(GL_LIGHT0);
    VxLight(Vector3d(-0.35355339, -0.61237244, 0.70710678), VxColor(255, 255, 255, 255), 1.0f,
            0.25f)
        .activate();
}
