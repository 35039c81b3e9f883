/*
 * A standard-style allocator whose storage comes from the aligned forms of operator new and
 * delete, so containers such as std::vector can hold elements needing N-byte alignment. It keeps
 * no state, so all instances compare equal and memory from one may be freed by another. rebind
 * keeps the same N for other element types.
 */
#pragma once

#include <cstddef>
#include <limits>
#include <new>
#include <utility>

// A stateless allocator of storage aligned to N bytes.
template <typename T, std::size_t N = 16>
class AlignmentAllocator {
public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using pointer = T*;
    using const_pointer = const T*;
    using reference = T&;
    using const_reference = const T&;

    template <typename U>
    struct rebind {
        using other = AlignmentAllocator<U, N>;
    };

    AlignmentAllocator() noexcept = default;
    template <typename U>
    AlignmentAllocator(const AlignmentAllocator<U, N>&) noexcept {}

    pointer adress(reference r) const { return &r; }
    const_pointer adress(const_reference r) const { return &r; }

    pointer allocate(size_type n) {
        // max_size is the largest count whose byte size fits in size_t, so the multiplication
        // below cannot overflow.
        if (n > max_size()) throw std::bad_alloc();
        return static_cast<pointer>(::operator new(n * sizeof(T), std::align_val_t(N)));
    }
    // Must pass the same alignment as allocate, so the aligned delete matches the aligned new.
    void deallocate(pointer p, size_type) noexcept { ::operator delete(p, std::align_val_t(N)); }

    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    void destroy(pointer p) { p->~T(); }
    size_type max_size() const noexcept { return std::numeric_limits<size_type>::max() / sizeof(T); }

    bool operator==(const AlignmentAllocator&) const noexcept { return true; }
    bool operator!=(const AlignmentAllocator&) const noexcept { return false; }
};
