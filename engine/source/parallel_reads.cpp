#include "engine/source/parallel_reads.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/core/huge_pages.h"

namespace engine {
namespace {

struct FreeMemory {
    void operator()(uint8_t* memory) const { std::free(memory); }
};

struct Chunk {
    size_t range = 0;
    uint64_t position = 0;
    size_t length = 0;
    uint8_t* bytes = nullptr;
};

// The chunks read and waiting for a taker, and the buffers free for the next reads.
class ChunkExchange {
public:
    explicit ChunkExchange(std::vector<uint8_t*> buffers) : free_(std::move(buffers)) {}

    // A free buffer, or null once the exchange stopped.
    uint8_t* TakeFreeBuffer() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || !free_.empty(); });
        if (stopped_) return nullptr;
        uint8_t* buffer = free_.back();
        free_.pop_back();
        return buffer;
    }
    void Hand(const Chunk& chunk) {
        const std::lock_guard lock(mutex_);
        read_.push_back(chunk);
        changed_.notify_all();
    }
    // The next chunk read, or nothing once every chunk was handed out or the exchange stopped.
    std::optional<Chunk> NextChunk() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || ended_ || !read_.empty(); });
        if (stopped_ || read_.empty()) return std::nullopt;
        const Chunk chunk = read_.front();
        read_.pop_front();
        return chunk;
    }
    void GiveBack(uint8_t* buffer) {
        const std::lock_guard lock(mutex_);
        free_.push_back(buffer);
        changed_.notify_all();
    }
    // No more chunks come: the takers end once they took those read.
    void End() {
        const std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }
    // Nothing more is read nor handed out; the first exception of a taker is kept.
    void Stop(std::exception_ptr failure = nullptr) {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        if (!failure_) failure_ = failure;
        changed_.notify_all();
    }
    std::exception_ptr Failure() {
        const std::lock_guard lock(mutex_);
        return failure_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint8_t*> free_;
    std::deque<Chunk> read_;
    bool ended_ = false;
    bool stopped_ = false;
    std::exception_ptr failure_;
};

}  // namespace

bool ReadRangesToTakers(const platform::RawDisk& disk, std::span<const ByteRange> ranges, const ChunkTaker& take,
                        size_t takers) {
    // Two buffers a taker: one taken, one read ahead.
    const size_t bufferCount = std::max<size_t>(1, 2 * takers);
    size_t capacity = 0;
    const std::unique_ptr<uint8_t, FreeMemory> memory(
        static_cast<uint8_t*>(platform::AllocateHugePages(bufferCount * kReadChunkBytes, capacity)));
    if (!memory) throw std::bad_alloc();
    std::vector<uint8_t*> buffers;
    for (size_t b = 0; b < bufferCount; ++b) buffers.push_back(memory.get() + b * kReadChunkBytes);
    ChunkExchange exchange(std::move(buffers));
    const auto takeChunk = [&](const Chunk& chunk) {
        try {
            take(chunk.range, chunk.position, std::span<const uint8_t>(chunk.bytes, chunk.length));
        } catch (...) {
            exchange.Stop(std::current_exception());
        }
        exchange.GiveBack(chunk.bytes);
    };
    std::vector<std::jthread> threads;
    for (size_t t = 0; t < takers; ++t) {
        try {
            threads.emplace_back([&] {
                while (const std::optional<Chunk> chunk = exchange.NextChunk()) takeChunk(*chunk);
            });
        } catch (const std::system_error&) {
            break;  // no thread to spare: fewer takers, or the caller takes the chunks itself
        }
    }
    const auto readAll = [&] {
        for (size_t range = 0; range < ranges.size(); ++range) {
            for (uint64_t position = 0; position < ranges[range].length; position += kReadChunkBytes) {
                uint8_t* const buffer = exchange.TakeFreeBuffer();
                if (buffer == nullptr) return true;  // a taker failed
                const size_t length = size_t(std::min<uint64_t>(ranges[range].length - position, kReadChunkBytes));
                if (!disk.ReadAt(ranges[range].offset + position, buffer, length)) return false;
                const Chunk chunk{range, position, length, buffer};
                if (threads.empty()) takeChunk(chunk);
                else exchange.Hand(chunk);
            }
        }
        return true;
    };
    const bool whole = readAll();
    exchange.End();
    threads.clear();  // joins the takers
    if (const std::exception_ptr failure = exchange.Failure()) std::rethrow_exception(failure);
    return whole;
}

}  // namespace engine
