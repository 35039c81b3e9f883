#include "vx/system/render_list.hpp"

namespace {

VxGLMesh* merge(VxGLMesh* a, VxGLMesh* b) {
    VxGLMesh head;
    VxGLMesh* tail = &head;
    while (a && b) {
        if (a->z_for_sort > b->z_for_sort) {
            tail->next = a;
            a = a->next;
        } else {
            tail->next = b;
            b = b->next;
        }
        tail = tail->next;
    }
    tail->next = a ? a : b;
    return head.next;
}

}  // namespace

VxGLMesh* VxGLMesh_mergesort(VxGLMesh* list) {
    // Bottom-up: bins[i] holds a sorted run of 2^i nodes from earlier in the
    // list than anything merged after it. merge(earlier, later) takes the
    // later run's node on equal keys, so the later node in the list (the
    // earlier push) comes first, as a top-down split would give.
    VxGLMesh* bins[64] = {};
    int fill = 0;
    while (list) {
        VxGLMesh* carry = list;
        list = list->next;
        carry->next = nullptr;
        int i = 0;
        for (; i < fill && bins[i]; ++i) {
            carry = merge(bins[i], carry);
            bins[i] = nullptr;
        }
        bins[i] = carry;
        if (i == fill) ++fill;
    }
    VxGLMesh* result = nullptr;
    for (int i = 0; i < fill; ++i) {
        if (bins[i]) result = result ? merge(bins[i], result) : bins[i];
    }
    return result;
}

VxRenderLists::~VxRenderLists() = default;

void VxRenderLists::push(int layer, double key, const std::shared_ptr<VxRenderer>& renderer) {
    if (layer < 0 || layer >= VxGLL_TOTAL) return;
    if (!meshPool) {
        // A new block as large as all before it (at least 64 nodes).
        size_t n = capacity < 64 ? 64 : capacity;
        blocks.emplace_back(new VxGLMesh[n]);
        blockSizes.push_back(n);
        capacity += n;
        VxGLMesh* b = blocks.back().get();
        for (size_t i = 0; i + 1 < n; ++i) b[i].next = &b[i + 1];
        b[n - 1].next = nullptr;
        meshPool = b;
    }
    // A layer drawn already holds its draw order: back to later pushes
    // first (ties in reverse push order) before this one joins it.
    if (sorted[layer]) {
        VxGLMesh* reversed = nullptr;
        for (VxGLMesh* n = meshes[layer]; n;) {
            VxGLMesh* next = n->next;
            n->next = reversed;
            reversed = n;
            n = next;
        }
        meshes[layer] = reversed;
        sorted[layer] = false;
    }
    VxGLMesh* m = meshPool;
    meshPool = m->next;
    m->z_for_sort = key;
    m->renderer = renderer;
    m->next = meshes[layer];
    meshes[layer] = m;
}

void VxRenderLists::clear() {
    for (VxGLMesh*& list : meshes) list = nullptr;
    for (bool& s : sorted) s = false;
    relinkPool();
}

void VxRenderLists::relinkPool() {
    VxGLMesh* head = nullptr;
    VxGLMesh** tail = &head;
    for (size_t k = 0; k < blocks.size(); ++k) {
        VxGLMesh* b = blocks[k].get();
        for (size_t i = 0; i < blockSizes[k]; ++i) {
            b[i].renderer.reset();
            *tail = &b[i];
            tail = &b[i].next;
        }
    }
    *tail = nullptr;
    meshPool = head;
}

void VxRenderLists::draw(int layer) {
    // Sorted once: the sort reads the list as later pushes first, which a
    // sorted list no longer is, so sorting it again (the pause draws the
    // last frame's lists again) would reverse the order of equal keys.
    if (!sorted[layer]) {
        meshes[layer] = VxGLMesh_mergesort(meshes[layer]);
        sorted[layer] = true;
    }
    for (VxGLMesh* m = meshes[layer]; m; m = m->next) {
        if (std::shared_ptr<VxRenderer> r = m->renderer.lock()) r->draw();
    }
}

size_t VxRenderLists::poolSize() const {
    size_t n = 0;
    for (VxGLMesh* m = meshPool; m; m = m->next) ++n;
    return n;
}
