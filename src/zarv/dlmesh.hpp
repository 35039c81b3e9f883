#pragma once

#include <memory>

#include "vx/video/color.hpp"
#include "vx/model/displaylist.hpp"
#include "zarv/mesh.hpp"

// A compiled display list in a colour.
class DLMesh : public BasicMeshRenderer {
public:
    explicit DLMesh(VxDisplayList d) : dl(std::move(d)) {}
    // The colour made current, then the list (a null list draws nothing).
    void draw() const override;

    VxColor color;
    VxDisplayList dl;
};

// Two renderers drawn as one, mesh0 first; queued where mesh0 is. The pair
// holds both by shared pointer, so it stays drawable whoever drops them.
class MeshPair : public BasicMeshRenderer {
public:
    MeshPair(std::shared_ptr<BasicMeshRenderer> m0, std::shared_ptr<BasicMeshRenderer> m1)
        : mesh0(std::move(m0)), mesh1(std::move(m1)) {}
    void draw() const override;
    VxGLLayer getLayer() const override;
    Vector3d getPosition() const override;

    std::shared_ptr<BasicMeshRenderer> mesh0;
    std::shared_ptr<BasicMeshRenderer> mesh1;
};
