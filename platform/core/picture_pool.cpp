/*
 * Lends picture memory from a mutex-guarded shelf and takes it back through the deleter of the
 * lent shared pointer, on whichever thread drops the last copy.
 */
#include "platform/core/picture_pool.h"

#include "platform/core/huge_pages.h"
#include "platform/core/video_surface.h"

namespace platform {

namespace {

// One picture being written, one shown and one being painted, with one spare for a view that holds on: more
// memory going back than this is freed.
constexpr size_t kShelfPlaces = 4;

}  // namespace

bool PictureMemory::Resize(size_t bytes) {
    if (bytes <= capacity_) return true;
    size_t capacity = 0;
    bytes_.reset(static_cast<uint8_t*>(AllocateHugePages(bytes, capacity)));
    capacity_ = capacity;
    return bytes_ != nullptr;
}

PicturePool::PicturePool() : shelf_(std::make_shared<Shelf>()) {}

PooledPicture PicturePool::Lend(int width, int height) {
    if (!IsValidPictureSize(width, height)) return {};
    std::unique_ptr<PictureMemory> memory;
    {
        std::lock_guard lock(shelf_->mutex);
        if (!shelf_->free.empty()) {
            // The piece returned last goes out first; Resize below replaces it only when it is too
            // small for this picture.
            memory = std::move(shelf_->free.back());
            shelf_->free.pop_back();
        }
    }
    if (!memory) memory = std::make_unique<PictureMemory>();
    const int stride = width * 4;
    if (!memory->Resize(size_t(stride) * size_t(height))) return {};
    const std::shared_ptr<PictureMemory> lent(memory.release(), [shelf = shelf_](PictureMemory* returned) {
        // Declared before the lock, so that a piece finding the shelf full is freed after the
        // mutex is released.
        std::unique_ptr<PictureMemory> owned(returned);
        std::lock_guard lock(shelf->mutex);
        if (shelf->free.size() < kShelfPlaces) shelf->free.push_back(std::move(owned));
    });
    return {lent, width, height, stride};
}

void PicturePool::Trim() {
    // Also declared before the lock: the swap is all that happens under the mutex, and the freeing
    // follows its release.
    std::vector<std::unique_ptr<PictureMemory>> freed;
    std::lock_guard lock(shelf_->mutex);
    freed.swap(shelf_->free);
}

}  // namespace platform
