/*
 * Draws a coloured display list, or two renderers in turn; null parts are skipped and an empty
 * pair reports the middle layer and the origin.
 */
#include "zarv/dlmesh.hpp"

void DLMesh::draw() const {
    color.apply();
    if (dl) dl->call();
}

void MeshPair::draw() const {
    if (mesh0) mesh0->draw();
    if (mesh1) mesh1->draw();
}

VxGLLayer MeshPair::getLayer() const { return mesh0 ? mesh0->getLayer() : VxGLL_MIDDLE; }

Vector3d MeshPair::getPosition() const { return mesh0 ? mesh0->getPosition() : Vector3d(0.0, 0.0, 0.0); }
