// Vectors whose new elements are zero without being written: the memory
// comes from calloc, which takes fresh pages from the system already
// zeroed, so a large buffer costs nothing until it is written, and a part
// never written (a pick buffer nothing picks from) nothing at all.
#pragma once

#include <cstdlib>
#include <new>
#include <vector>

template <class T>
struct ZeroedAllocator {
    using value_type = T;

    ZeroedAllocator() = default;
    template <class U>
    ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (void* p = std::calloc(n, sizeof(T))) return static_cast<T*>(p);
        throw std::bad_alloc();
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }
    // Elements made without a value keep the zero calloc gave them.
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
    }

    template <class U>
    bool operator==(const ZeroedAllocator<U>&) const noexcept {
        return true;
    }
};

// New elements are zero where the vector's memory held none before: make
// one of the size wanted (ZeroedVector<T>(n)) rather than shrinking and
// growing one that was written.
template <class T>
using ZeroedVector = std::vector<T, ZeroedAllocator<T>>;
