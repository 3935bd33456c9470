#include "engine/source/read_ahead.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "platform/core/huge_pages.h"

namespace engine {
namespace {

struct Chunk {
    size_t range = 0;
    uint64_t position = 0;
    size_t length = 0;
};

std::vector<Chunk> PlanChunks(std::span<const ByteRange> ranges) {
    std::vector<Chunk> chunks;
    for (size_t r = 0; r < ranges.size(); ++r) {
        for (uint64_t position = 0; position < ranges[r].length; position += kReadAheadChunkBytes)
            chunks.push_back({r, position, size_t(std::min<uint64_t>(ranges[r].length - position, kReadAheadChunkBytes))});
    }
    return chunks;
}

struct FreeMemory {
    void operator()(uint8_t* memory) const { std::free(memory); }
};

}  // namespace

bool ReadRangesAhead(const platform::RawDisk& disk, std::span<const ByteRange> ranges, const ChunkTaker& take) {
    const std::vector<Chunk> chunks = PlanChunks(ranges);
    if (chunks.empty()) return true;
    size_t capacity = 0;
    const std::unique_ptr<uint8_t, FreeMemory> buffer(
        static_cast<uint8_t*>(platform::AllocateHugePages(kReadAheadChunkBytes, capacity)));
    if (!buffer) throw std::bad_alloc();
    // A thread of its own asks for every chunk ahead, so that the disk streams them one after another while the
    // caller works; it never waits for the caller nor the caller for it. The caller reads each chunk itself: from
    // the cache once it came in, from the disk when the asking fell behind (a machine busy with other work).
    std::atomic<bool> quit{false};
    std::thread asker([&] {
        for (const Chunk& chunk : chunks) {
            if (quit.load(std::memory_order_relaxed)) return;
            disk.ReadAhead(ranges[chunk.range].offset + chunk.position, chunk.length);
        }
    });
    const auto finish = [&] {
        quit.store(true, std::memory_order_relaxed);
        asker.join();
    };
    bool whole = true;
    try {
        for (const Chunk& chunk : chunks) {
            whole = disk.ReadAt(ranges[chunk.range].offset + chunk.position, buffer.get(), chunk.length);
            if (!whole) break;
            take(chunk.range, chunk.position, std::span<const uint8_t>(buffer.get(), chunk.length));
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return whole;
}

}  // namespace engine
