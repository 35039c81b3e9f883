#include "vx/core/aa.hpp"
#include "vx/core/resource.hpp"

namespace {
VxAA<std::weak_ptr<VxResource>>& cache() {
    // Never destroyed: objects torn down at exit may still clear it.
    static auto* table = new VxAA<std::weak_ptr<VxResource>>();
    return *table;
}
}  // namespace

std::shared_ptr<VxResource> VxCache_get(const char* name) {
    if (const std::weak_ptr<VxResource>* w = cache()[name]) return w->lock();
    return nullptr;
}

void VxCache_add(const char* name, const std::shared_ptr<VxResource>& resource) {
    cache().add(name, resource);
}

void VxCache_clear() { cache().clear(); }

size_t VxCache_size() { return cache().size(); }
