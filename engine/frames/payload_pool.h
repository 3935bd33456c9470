// Payload buffers of the frame queues. A popped record's payload goes back to the pool of the queue that made it
// once its owner lets go of it, so that a stream of frames keeps reusing the same memory rather than allocating,
// and touching fresh pages, for every frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace engine {

class PayloadPool;

// Frees a payload, or hands it back to the pool it came from. A payload without a pool is a plain new[] array,
// unless it lies inside a buffer that several payloads share: then `share` keeps that buffer, and letting go of
// the payload only lets go of the share.
struct PayloadReturn {
    std::shared_ptr<PayloadPool> pool;
    size_t capacity = 0;
    mutable std::shared_ptr<void> share;
    void operator()(uint8_t* bytes) const;
};

using PayloadBuffer = std::unique_ptr<uint8_t[], PayloadReturn>;

// Thread-safe: the reader takes buffers while the video and audio threads give theirs back. The pool only keeps
// what was handed back while it stays within both limits; a buffer that would take it past one is freed.
class PayloadPool : public std::enable_shared_from_this<PayloadPool> {
public:
    static constexpr size_t kMaxKeptBuffers = 64;
    static constexpr size_t kMaxKeptBytes = 8 * 1024 * 1024;
    // New buffers are rounded up to this, so that a buffer fits the next frames of about its size.
    static constexpr size_t kGranule = 4096;

    static std::shared_ptr<PayloadPool> Create();
    PayloadPool(const PayloadPool&) = delete;
    PayloadPool& operator=(const PayloadPool&) = delete;

    // A buffer of at least `length` bytes (contents undefined): the smallest kept one that is large enough, else
    // a new one. Empty when there is no memory for it.
    PayloadBuffer Take(size_t length);

    size_t KeptBuffers() const;
    size_t KeptBytes() const;

private:
    friend struct PayloadReturn;
    struct Kept {
        std::unique_ptr<uint8_t[]> bytes;
        size_t capacity = 0;
    };

    PayloadPool();
    void GiveBack(uint8_t* bytes, size_t capacity);

    mutable std::mutex lock_;
    std::vector<Kept> kept_;  // under lock_
    size_t keptBytes_ = 0;    // under lock_
};

}  // namespace engine
