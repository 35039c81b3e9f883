/*
 * Compiles drawing calls into one OpenGL display list per VxDisplayListInstance and holds the
 * material textures that the list binds, so those textures live as long as the list. Each
 * constructor hands a drawing lambda to record and then collects textures through keep. call
 * replays the list, and the destructor deletes it. loadList builds a fresh mesh from a model file
 * and caches the compiled list under the path.
 */
#include "vx/model/displaylist.hpp"

#include <GL/gl.h>

#include <stdexcept>

template <typename Record>
void VxDisplayListInstance::record(Record r) {
    dl = glGenLists(1);
    if (dl == 0) return;  // no name from the driver: an empty list
    glNewList(dl, GL_COMPILE);
    // Compile mode must be closed before the name can be deleted; resetting dl to 0 makes call and
    // keep treat the object as holding no list.
    try {
        r();
    } catch (...) {
        glEndList();
        glDeleteLists(dl, 1);
        dl = 0;
        throw;
    }
    glEndList();
}

void VxDisplayListInstance::keep(const VxMaterial& material) {
    if (dl != 0 && material.texture) textures.push_back(material.texture);
}

VxDisplayListInstance::VxDisplayListInstance(const std::shared_ptr<VxMeshInstance>& mesh) : dl(0) {
    if (!mesh) throw std::invalid_argument("a display list without a model");
    record([&] { mesh->draw(); });
    for (unsigned int i = 0; i < mesh->length(); ++i) keep((*mesh)[i].getMaterial());
}

VxDisplayListInstance::VxDisplayListInstance(const VxMaterial& material, const VxPrimitive& primitive) : dl(0) {
    record([&] { primitive.draw(material); });
    keep(material);
}

VxDisplayListInstance::VxDisplayListInstance(const VxMaterial& material, const VxPrimitive& primitive, bool)
    : dl(0) {
    record([&] { primitive.drawFan(material); });
    keep(material);
}

VxDisplayListInstance::VxDisplayListInstance(const VxColor& color, const VxMaterial& material,
                                             const VxPrimitive& primitive)
    : dl(0) {
    record([&] {
        color.apply();
        primitive.draw(material);
    });
    keep(material);
}

VxDisplayListInstance::VxDisplayListInstance(const void* arg, void (*draw)(const void*)) : dl(0) {
    record([&] {
        if (draw) draw(arg);
    });
}

VxDisplayListInstance::~VxDisplayListInstance() {
    if (dl != 0) glDeleteLists(dl, 1);
    // The textures are released only after the list that binds them has been deleted.
    textures.clear();
}

void VxDisplayListInstance::call() const {
    if (dl != 0) glCallList(dl);
}

namespace {
VxDisplayList loadList(const char* path, bool setMode, VxMaterial::BlendMode mode) {
    // The mesh is read directly rather than through VxMeshInstance::load, so setBlendMode changes
    // no cached mesh. The constructor does not store the mesh, so it is freed once the list is
    // compiled, and only its textures stay held.
    return VxCache_load<VxDisplayListInstance>(path, [&] {
        VxMesh mesh = std::make_shared<VxMeshInstance>(path);
        if (setMode) mesh->setBlendMode(mode);
        return std::make_shared<VxDisplayListInstance>(mesh);
    });
}
}  // namespace

VxDisplayList VxDisplayList_load(const char* path) { return loadList(path, false, VxMaterial::COPY); }

VxDisplayList VxDisplayList_load(const char* path, VxMaterial::BlendMode mode) { return loadList(path, true, mode); }
