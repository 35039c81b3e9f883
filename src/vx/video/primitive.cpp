/*
 * Draws interleaved vertex records with OpenGL client arrays. initialize must run once, with a
 * current context, before indexed drawing: it fetches glDrawRangeElements into a file-wide pointer
 * and enables the vertex array, which setArrays never touches. Each draw applies the material and
 * points the texture, normal and colour arrays at the record fields named by the format bits,
 * disabling the rest. Strips and fans are then drawn directly, and triangle lists through the
 * fetched pointer.
 */
#include "vx/video/mesh.hpp"

#include <GL/gl.h>
#include <SDL.h>

#include <cstring>
#include <stdexcept>

namespace {

typedef void (*DrawRangeElementsProc)(GLenum mode, GLuint start, GLuint end, GLsizei count,
                                      GLenum type, const GLvoid* indices);
// Stays null until initialize succeeds; while it is null, TRIANGLES primitives draw nothing.
DrawRangeElementsProc drawRangeElements = nullptr;

}  // namespace

VxPrimitive::VxPrimitive(const Vector3* v, unsigned int n)
    : format(0), vertices(reinterpret_cast<const float*>(v)), numVertices(n), faces(nullptr),
      numFaces(0), type(TRIANGLE_STRIP) {}

VxPrimitive::VxPrimitive(const VxTexturedVertex* v, unsigned int n)
    : format(HAS_TEXTURE), vertices(reinterpret_cast<const float*>(v)), numVertices(n),
      faces(nullptr), numFaces(0), type(TRIANGLE_STRIP) {}

VxPrimitive::VxPrimitive(const VxColoredVertex* v, unsigned int n)
    : format(HAS_COLOR), vertices(reinterpret_cast<const float*>(v)), numVertices(n),
      faces(nullptr), numFaces(0), type(TRIANGLE_STRIP) {}

VxPrimitive::VxPrimitive(const VxTexturedColoredVertex* v, unsigned int n)
    : format(HAS_TEXTURE | HAS_COLOR), vertices(reinterpret_cast<const float*>(v)),
      numVertices(n), faces(nullptr), numFaces(0), type(TRIANGLE_STRIP) {}

// Reads the format from header bytes 0 to 3 and 16-bit counts at bytes 20 and 22, and places the
// face indices right after the vertices. Example: format 3 (texture and normal) gives 32-byte
// records, so 10 vertices put the faces 320 bytes into the block.
VxPrimitive::VxPrimitive(const void* header, const void* vertexBlock)
    : format(0), vertices(static_cast<const float*>(vertexBlock)), numVertices(0),
      faces(nullptr), numFaces(0), type(TRIANGLES) {
    const char* h = static_cast<const char*>(header);
    uint16_t lenVertices = 0, lenFaces = 0;
    std::memcpy(&format, h, 4);
    std::memcpy(&lenVertices, h + 20, 2);
    std::memcpy(&lenFaces, h + 22, 2);
    numVertices = lenVertices;
    numFaces = lenFaces;
    faces = reinterpret_cast<const uint16_t*>(static_cast<const char*>(vertexBlock) +
                                              size_t(bytesPerVertex(format)) * numVertices);
}

void VxPrimitive::initialize() {
    drawRangeElements =
        reinterpret_cast<DrawRangeElementsProc>(SDL_GL_GetProcAddress("glDrawRangeElements"));
    if (!drawRangeElements) throw std::out_of_range("your OpenGL driver is too old!");
    glEnableClientState(GL_VERTEX_ARRAY);
}

// Client-array state is global, so the arrays this format lacks are disabled; left on, they would
// read through a previous primitive's pointers.
void VxPrimitive::setArrays(const float* data) const {
    const GLsizei stride = GLsizei(bytesPerVertex(format));
    const char* base = reinterpret_cast<const char*>(data);
    glVertexPointer(3, GL_FLOAT, stride, base);
    if (format & HAS_TEXTURE) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, stride, base + 12);
    } else {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    if (format & HAS_NORMAL) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, stride, base + offsetOfNormal(format));
    } else {
        glDisableClientState(GL_NORMAL_ARRAY);
    }
    if (format & HAS_COLOR) {
        glColorPointer(4, GL_UNSIGNED_BYTE, stride, base + offsetOfColor(format));
        glEnableClientState(GL_COLOR_ARRAY);
    } else {
        glDisableClientState(GL_COLOR_ARRAY);
    }
}

// data may differ from vertices, as with skinning output, but it must have the same format and
// count. Each face is three 16-bit indices in the range 0 to numVertices - 1.
void VxPrimitive::draw(const VxMaterial& material, const float* data) const {
    material.apply();
    setArrays(data);
    switch (type) {
    case TRIANGLE_STRIP: glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(numVertices)); break;
    case TRIANGLE_FAN: glDrawArrays(GL_TRIANGLE_FAN, 0, GLsizei(numVertices)); break;
    case TRIANGLES:
        if (numFaces > 0 && numVertices > 0 && faces && drawRangeElements) {
            drawRangeElements(GL_TRIANGLES, 0, numVertices - 1, GLsizei(3 * numFaces),
                              GL_UNSIGNED_SHORT, faces);
        }
        break;
    default: break;
    }
}

void VxPrimitive::draw(const VxMaterial& material) const { draw(material, vertices); }

void VxPrimitive::drawFan(const VxMaterial& material) const {
    material.apply();
    setArrays(vertices);
    glDrawArrays(GL_TRIANGLE_FAN, 0, GLsizei(numVertices));
}
