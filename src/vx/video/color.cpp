/*
 * Makes the colour's four bytes OpenGL's current colour.
 */
#include "vx/video/color.hpp"

#include <GL/gl.h>

void VxColor::apply() const { glColor4ub(r, g, b, a); }
