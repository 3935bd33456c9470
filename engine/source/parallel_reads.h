// Byte ranges of a disk read one after another in large sequential reads, as a plain copy reads them, with the work
// on the chunks shared by threads of their own: the disk streams while they work.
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

// What a taker is handed: the chunk's range (its index in the list), where the chunk starts within the range and
// its bytes.
using ChunkTaker = std::function<void(size_t range, uint64_t position, std::span<const uint8_t> bytes)>;

// Reads the ranges in order on the caller's thread and hands every chunk to one of `takers` threads (none: the
// caller takes each chunk itself), so that take is called for several chunks at once and in no given order. False
// when a read failed: no chunk after it is handed over. When take throws, nothing more is handed over either, and
// the first exception is rethrown once every thread ended.
bool ReadRangesToTakers(const platform::RawDisk& disk, std::span<const ByteRange> ranges, const ChunkTaker& take,
                        size_t takers);

}  // namespace engine
