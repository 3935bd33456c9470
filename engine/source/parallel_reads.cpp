#include "engine/source/parallel_reads.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/core/huge_pages.h"

namespace engine {
namespace {

struct FreeMemory {
    void operator()(uint8_t* memory) const { std::free(memory); }
};

}  // namespace

bool ReadRangesInParallel(const platform::RawDisk& disk, std::span<const ByteRange> ranges, const ChunkTaker& take) {
    std::atomic<bool> carryOn{true};
    std::atomic<bool> whole{true};
    std::mutex failureMutex;
    std::exception_ptr failure;  // the first exception of any range
    const auto readRange = [&](size_t range) {
        try {
            size_t capacity = 0;
            const std::unique_ptr<uint8_t, FreeMemory> buffer(
                static_cast<uint8_t*>(platform::AllocateHugePages(kReadChunkBytes, capacity)));
            if (!buffer) throw std::bad_alloc();
            const ByteRange& bytes = ranges[range];
            for (uint64_t position = 0; position < bytes.length && carryOn.load(); position += kReadChunkBytes) {
                const size_t length = size_t(std::min<uint64_t>(bytes.length - position, kReadChunkBytes));
                if (!disk.ReadAt(bytes.offset + position, buffer.get(), length)) {
                    whole.store(false);
                    carryOn.store(false);
                    return;
                }
                take(range, position, std::span<const uint8_t>(buffer.get(), length));
            }
        } catch (...) {
            carryOn.store(false);
            const std::lock_guard lock(failureMutex);
            if (!failure) failure = std::current_exception();
        }
    };
    std::vector<std::thread> others;
    for (size_t range = 1; range < ranges.size(); ++range) {
        try {
            others.emplace_back(readRange, range);
        } catch (...) {
            // No thread to spare: this range is read on the caller's after the first.
            readRange(range);
        }
    }
    if (!ranges.empty()) readRange(0);
    for (std::thread& thread : others) thread.join();
    if (failure) std::rethrow_exception(failure);
    return whole.load();
}

}  // namespace engine
