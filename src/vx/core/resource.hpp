#pragma once

#include <memory>

// The base of every cached asset.
class VxResource {
public:
    virtual ~VxResource() = default;
};

// The cache of weak references keyed by load path; it never keeps an asset
// alive by itself.
std::shared_ptr<VxResource> VxCache_get(const char* name);
void VxCache_add(const char* name, const std::shared_ptr<VxResource>& resource);
void VxCache_clear();
size_t VxCache_size();

// The load pattern every asset class follows: the live cached object of the
// class, or a new one made by build() and registered under the name.
template <typename T, typename Build>
std::shared_ptr<T> VxCache_load(const char* name, Build build) {
    if (auto cached = std::dynamic_pointer_cast<T>(VxCache_get(name))) return cached;
    std::shared_ptr<T> made = build();
    std::shared_ptr<VxResource> base = made;
    VxCache_add(name, base);
    return made;
}
