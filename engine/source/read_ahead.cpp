#include "engine/source/read_ahead.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/core/huge_pages.h"

namespace engine {
namespace {

// Chunks read ahead of the caller: enough to keep the disk streaming while the caller works on one.
constexpr size_t kSlots = 4;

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

// What the reading thread and the caller share, under `lock`.
struct Progress {
    std::mutex lock;
    std::condition_variable changed;
    size_t read = 0;     // chunks in, written by the reading thread
    size_t taken = 0;    // chunks the caller is done with, written by the caller
    bool failed = false;  // a read failed: the reading thread has ended
    bool quit = false;    // the caller left early: the reading thread ends
};

}  // namespace

bool ReadRangesAhead(const platform::RawDisk& disk, std::span<const ByteRange> ranges, const ChunkTaker& take) {
    const std::vector<Chunk> chunks = PlanChunks(ranges);
    if (chunks.empty()) return true;
    size_t capacity = 0;
    // Huge pages: the ring is filled whole at once, with a fault or two instead of one per page.
    const std::unique_ptr<uint8_t, FreeMemory> ring(
        static_cast<uint8_t*>(platform::AllocateHugePages(kSlots * kReadAheadChunkBytes, capacity)));
    if (!ring) throw std::bad_alloc();
    const auto slot = [&](size_t chunk) { return ring.get() + (chunk % kSlots) * kReadAheadChunkBytes; };

    Progress progress;
    std::thread reader([&] {
        for (size_t i = 0; i < chunks.size(); ++i) {
            {
                std::unique_lock<std::mutex> hold(progress.lock);
                progress.changed.wait(hold, [&] { return i - progress.taken < kSlots || progress.quit; });
                if (progress.quit) return;
            }
            const Chunk& chunk = chunks[i];
            const bool ok = disk.ReadAt(ranges[chunk.range].offset + chunk.position, slot(i), chunk.length);
            {
                const std::lock_guard<std::mutex> hold(progress.lock);
                if (ok) progress.read = i + 1;
                progress.failed = !ok;
            }
            progress.changed.notify_all();
            if (!ok) return;
        }
    });
    // The reading thread ends before the ring goes, also when the caller's work throws.
    const auto finish = [&] {
        {
            const std::lock_guard<std::mutex> hold(progress.lock);
            progress.quit = true;
        }
        progress.changed.notify_all();
        reader.join();
    };
    bool whole = true;
    try {
        for (size_t i = 0; i < chunks.size() && whole; ++i) {
            {
                std::unique_lock<std::mutex> hold(progress.lock);
                progress.changed.wait(hold, [&] { return progress.read > i || progress.failed; });
                whole = progress.read > i;
            }
            if (!whole) break;
            take(chunks[i].range, chunks[i].position, std::span<const uint8_t>(slot(i), chunks[i].length));
            {
                const std::lock_guard<std::mutex> hold(progress.lock);
                progress.taken = i + 1;
            }
            progress.changed.notify_all();
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return whole;
}

}  // namespace engine
