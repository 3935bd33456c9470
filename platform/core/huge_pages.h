// Memory for large arrays that are written whole at once: aligned for huge pages and offered to the kernel as
// such, so that tens of MiB fill with a few dozen page faults instead of thousands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace platform {

// Memory of at least `bytes` (rounded up to whole huge pages into capacity), or null; freed with std::free.
void* AllocateHugePages(size_t bytes, size_t& capacity);

// An allocator for containers of such arrays.
template <class T>
struct HugePageAllocator {
    using value_type = T;

    HugePageAllocator() = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U>& /*other*/) noexcept {}

    T* allocate(size_t count) {
        size_t capacity = 0;
        void* memory = count <= SIZE_MAX / sizeof(T) ? AllocateHugePages(count * sizeof(T), capacity) : nullptr;
        if (memory == nullptr) throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, size_t /*count*/) noexcept { std::free(memory); }

    friend bool operator==(const HugePageAllocator& /*a*/, const HugePageAllocator& /*b*/) { return true; }
};

}  // namespace platform
