// Memory for large arrays that are written whole at once: aligned for huge pages and offered to the kernel as
// such, so that tens of MiB fill with a few dozen page faults instead of thousands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace platform {

// Memory of at least `bytes` (rounded up to whole huge pages into capacity), or null; freed with std::free.
void* AllocateHugePages(size_t bytes, size_t& capacity);

// A fixed number of T in such memory, each made in place by the thread that fills it, so that no thread first
// zeroes what another then writes. Nothing is ever destroyed: T must be trivially destructible.
template <class T>
class HugePageArray {
    static_assert(std::is_trivially_destructible_v<T>);

public:
    // Room for count elements in place of those held, none of them made yet.
    void Allocate(size_t count) {
        memory_.reset();
        size_ = 0;
        if (count == 0) return;
        size_t capacity = 0;
        void* memory = count <= SIZE_MAX / sizeof(T) ? AllocateHugePages(count * sizeof(T), capacity) : nullptr;
        if (memory == nullptr) throw std::bad_alloc();
        memory_.reset(static_cast<T*>(memory));
        size_ = count;
    }
    size_t size() const { return size_; }
    // An element made before.
    T& operator[](size_t index) { return memory_.get()[index]; }
    // Makes the element at index anew, as T's default constructor makes it.
    T& Make(size_t index) { return *::new (static_cast<void*>(memory_.get() + index)) T; }

private:
    struct Free {
        void operator()(T* memory) const { std::free(memory); }
    };
    std::unique_ptr<T, Free> memory_;
    size_t size_ = 0;
};

}  // namespace platform
