/*
 * Recycles payload memory between frames. Take prefers a kept buffer and allocates otherwise, and
 * the deleter it attaches holds the pool alive and leads back to GiveBack, which keeps or frees
 * the memory. The list and its byte total change together under one lock.
 */
#include "engine/frames/payload_pool.h"

#include <new>

namespace engine {

void PayloadReturn::operator()(uint8_t* bytes) const {
    if (share) {
        share.reset();
    } else if (pool) {
        pool->GiveBack(bytes, capacity);
    } else {
        delete[] bytes;
    }
}

std::shared_ptr<PayloadPool> PayloadPool::Create() { return std::shared_ptr<PayloadPool>(new PayloadPool); }

// With room for the full limit reserved, GiveBack's push_back never has to reallocate while a
// buffer is being destroyed.
PayloadPool::PayloadPool() { kept_.reserve(kMaxKeptBuffers); }

PayloadBuffer PayloadPool::Take(size_t length) {
    {
        std::lock_guard guard(lock_);
        size_t best = kept_.size();
        for (size_t i = 0; i < kept_.size(); ++i) {
            if (kept_[i].capacity >= length && (best == kept_.size() || kept_[i].capacity < kept_[best].capacity))
                best = i;
        }
        if (best != kept_.size()) {
            Kept found = std::move(kept_[best]);
            // The last entry fills the gap, as the order of the list carries no meaning.
            kept_[best] = std::move(kept_.back());
            kept_.pop_back();
            keptBytes_ -= found.capacity;
            return PayloadBuffer(found.bytes.release(), PayloadReturn{shared_from_this(), found.capacity, nullptr});
        }
    }
    // Keeps the rounding below from wrapping around; 5000 bytes become 8192.
    if (length > SIZE_MAX - kGranule) return PayloadBuffer();
    const size_t capacity = (length + kGranule - 1) / kGranule * kGranule;
    uint8_t* bytes = new (std::nothrow) uint8_t[capacity];
    if (bytes == nullptr) return PayloadBuffer();
    return PayloadBuffer(bytes, PayloadReturn{shared_from_this(), capacity, nullptr});
}

void PayloadPool::GiveBack(uint8_t* bytes, size_t capacity) {
    // Declared before the guard, so on the early return the mutex is released before the memory is
    // freed.
    std::unique_ptr<uint8_t[]> owned(bytes);
    std::lock_guard guard(lock_);
    if (kept_.size() >= kMaxKeptBuffers || capacity > kMaxKeptBytes - keptBytes_) return;  // freed
    kept_.push_back(Kept{std::move(owned), capacity});
    keptBytes_ += capacity;
}

size_t PayloadPool::KeptBuffers() const {
    std::lock_guard guard(lock_);
    return kept_.size();
}

size_t PayloadPool::KeptBytes() const {
    std::lock_guard guard(lock_);
    return keptBytes_;
}

}  // namespace engine
