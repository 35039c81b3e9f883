// The one light of the scene.
#include "vx/system/light.hpp"

#include <GL/gl.h>

namespace {
float lightDirection[4] = {1.0f, 0.0f, 0.0f, 0.0f};
}  // namespace

void VxLight::activate() const {
    float r = float(color.r / 255.0), g = float(color.g / 255.0), b = float(color.b / 255.0);
    // White at energy 1.0 and ambient 0.25 gives diffuse and specular of 1.0 and ambient of 0.25
    // per channel; alpha stays 1.
    const GLfloat diffuse[4] = {r * energy, g * energy, b * energy, 1.0f};
    const GLfloat amb[4] = {r * ambient, g * ambient, b * ambient, 1.0f};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, diffuse);
    glLightfv(GL_LIGHT0, GL_AMBIENT, amb);
    // Only kept here; getDirection hands out these four floats, with w staying 0.
    lightDirection[0] = float(direction.x);
    lightDirection[1] = float(direction.y);
    lightDirection[2] = float(direction.z);
}

const float* VxLight::getDirection() { return lightDirection; }
