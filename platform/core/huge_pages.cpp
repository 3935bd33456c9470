/*
 * Allocates memory in whole 2 MiB units, aligned to that size.
 */
#include "platform/core/huge_pages.h"

#include <sys/mman.h>

namespace platform {

namespace {

constexpr size_t kHugePageBytes = size_t{2} << 20;

}  // namespace

void* AllocateHugePages(size_t bytes, size_t& capacity) {
    capacity = 0;
    if (bytes == 0 || bytes > SIZE_MAX - kHugePageBytes) return nullptr;
    // Rounds up, so 3 MiB becomes 4 MiB; the test above keeps this sum from wrapping around.
    const size_t rounded = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    void* memory = std::aligned_alloc(kHugePageBytes, rounded);
    if (memory == nullptr) return nullptr;
    ::madvise(memory, rounded, MADV_HUGEPAGE);  // only advice: small pages work too
    capacity = rounded;
    return memory;
}

}  // namespace platform
