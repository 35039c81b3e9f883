#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "vx/math/vector.hpp"

// The render layers, drawn in this order.
enum VxGLLayer {
    VxGLL_SCREEN = 0,
    VxGLL_FRONT = 1,
    VxGLL_MIDDLE = 2,
    VxGLL_ALPHA = 3,
    VxGLL_SCREEN_ALPHA = 4,
    VxGLL_TOTAL = 5
};

// The abstract drawable. draw() runs with the layer's projection, model-view
// matrix and context in place and leaves the matrix stacks as it found them.
class VxRenderer {
public:
    virtual ~VxRenderer() = default;
    virtual void draw() const = 0;
};

// A node of a layer list; the list never owns the renderer.
struct VxGLMesh {
    VxGLMesh* next = nullptr;
    double z_for_sort = 0.0;
    std::weak_ptr<VxRenderer> renderer;
};

// Stable merge sort of a list, larger keys first; equal keys keep the order
// in which they were pushed (the list holds later pushes first). Relinks in
// place, allocates nothing.
VxGLMesh* VxGLMesh_mergesort(VxGLMesh* head);

// The five per-frame lists and the pool of free nodes. Once the pool has
// grown to the largest frame, push allocates nothing.
class VxRenderLists {
public:
    VxRenderLists() = default;
    ~VxRenderLists();
    VxRenderLists(const VxRenderLists&) = delete;
    VxRenderLists& operator=(const VxRenderLists&) = delete;

    // The sort key of a position in a layer, with f the camera's forward
    // vector.
    static double sortKey(int layer, const Vector3d& forward, const Vector3d& position) {
        switch (layer) {
        case VxGLL_SCREEN:
        case VxGLL_SCREEN_ALPHA: return position.z;
        case VxGLL_ALPHA: return forward * position;
        default: return -(forward * position);
        }
    }

    // Queues a weak reference; a layer outside 0..4 is ignored.
    void push(int layer, double key, const std::shared_ptr<VxRenderer>& renderer);
    // Returns every node to the pool.
    void clear();
    // Sorts the layer and draws each live renderer; expired ones are skipped
    // and stay in the list. Drawing a layer again draws it in the same order.
    void draw(int layer);
    VxGLMesh* head(int layer) { return meshes[layer]; }
    size_t poolSize() const;

private:
    // Nodes live in blocks; clear() relinks the pool in address order so a
    // frame's pushes take neighbouring nodes.
    void relinkPool();

    VxGLMesh* meshes[VxGLL_TOTAL] = {};
    bool sorted[VxGLL_TOTAL] = {};  // the list is in draw order
    VxGLMesh* meshPool = nullptr;
    std::vector<std::unique_ptr<VxGLMesh[]>> blocks;
    std::vector<size_t> blockSizes;
    size_t capacity = 0;
};
