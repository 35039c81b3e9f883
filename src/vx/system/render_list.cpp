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

void deleteMesh(VxGLMesh* m) {
    while (m) {
        VxGLMesh* n = m->next;
        delete m;
        m = n;
    }
}

}  // namespace

VxGLMesh* VxGLMesh_mergesort(VxGLMesh* list) {
    if (!list || !list->next) return list;
    // First part: ceil(n/2) nodes.
    VxGLMesh* slow = list;
    VxGLMesh* fast = list->next;
    while (fast && fast->next) {
        slow = slow->next;
        fast = fast->next->next;
    }
    VxGLMesh* second = slow->next;
    slow->next = nullptr;
    second = VxGLMesh_mergesort(second);
    VxGLMesh* first = VxGLMesh_mergesort(list);
    // On equal keys the second part (earlier pushes) goes first.
    return merge(first, second);
}

VxRenderLists::~VxRenderLists() {
    for (VxGLMesh*& m : meshes) {
        deleteMesh(m);
        m = nullptr;
    }
    deleteMesh(meshPool);
    meshPool = nullptr;
}

void VxRenderLists::push(int layer, double key, const std::shared_ptr<VxRenderer>& renderer) {
    if (layer < 0 || layer >= VxGLL_TOTAL) return;
    VxGLMesh* m = meshPool;
    if (m)
        meshPool = m->next;
    else
        m = new VxGLMesh;
    m->z_for_sort = key;
    m->renderer = renderer;
    m->next = meshes[layer];
    meshes[layer] = m;
}

void VxRenderLists::clear() {
    for (VxGLMesh*& list : meshes) {
        while (list) {
            VxGLMesh* m = list;
            list = m->next;
            m->renderer.reset();
            m->next = meshPool;
            meshPool = m;
        }
    }
}

void VxRenderLists::draw(int layer) {
    meshes[layer] = VxGLMesh_mergesort(meshes[layer]);
    for (VxGLMesh* m = meshes[layer]; m; m = m->next) {
        if (std::shared_ptr<VxRenderer> r = m->renderer.lock()) r->draw();
    }
}

size_t VxRenderLists::poolSize() const {
    size_t n = 0;
    for (VxGLMesh* m = meshPool; m; m = m->next) ++n;
    return n;
}
