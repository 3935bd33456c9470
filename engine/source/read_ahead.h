// Byte ranges of a disk read one after another in large sequential reads, each chunk handed to the caller as it
// comes in, while a thread of its own asks the system for the chunks ahead: the caller works on one chunk while the
// next ones are read, and a card reader streams as it does for a plain copy instead of waiting for the caller
// between reads.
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
inline constexpr size_t kReadAheadChunkBytes = size_t{1} << 20;

// What the caller is handed: the chunk's range (its index in the list), where the chunk starts within the range
// and its bytes.
using ChunkTaker = std::function<void(size_t range, uint64_t position, std::span<const uint8_t> bytes)>;

// Reads the ranges in order and hands over every chunk; false when a read failed, after which nothing more is
// handed over.
bool ReadRangesAhead(const platform::RawDisk& disk, std::span<const ByteRange> ranges, const ChunkTaker& take);

}  // namespace engine
