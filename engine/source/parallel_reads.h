// Byte ranges of a disk read side by side, each by a thread of its own in large sequential reads, each chunk handed
// to the caller as it comes in. Plain sequential reads let the system's read-ahead stream every range as it would a
// plain copy, and the threads share the work done on the chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "platform/core/raw_disk.h"

namespace engine {

struct ByteRange {
    uint64_t offset = 0;
    uint64_t length = 0;
};

// Chunks are this long but for a range's last, so that records of any power-of-two size up to it never straddle two.
inline constexpr size_t kReadChunkBytes = size_t{1} << 20;

// What the caller is handed: the chunk's range (its index in the list), where the chunk starts within the range
// and its bytes.
using ChunkTaker = std::function<void(size_t range, uint64_t position, std::span<const uint8_t> bytes)>;

// Reads every range on a thread of its own (the first on the caller's) and hands over its chunks in order on that
// thread: take is called for several ranges at once. False when a read failed, after which every range stops at its
// next chunk. When take throws, the other ranges stop likewise and the first exception is rethrown once all threads
// ended.
bool ReadRangesInParallel(const platform::RawDisk& disk, std::span<const ByteRange> ranges, const ChunkTaker& take);

}  // namespace engine
