// Memory for converted pictures and the small pool a surface lends it from, so that a picture is converted
// straight into the memory it is shown from, and no picture costs an allocation or a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// A converted picture is written whole, several MiB each time: the memory is of huge pages (huge_pages.h), which
// spares a good share of the page-table walks.
class PictureMemory {
public:
    uint8_t* data() const { return bytes_.get(); }
    size_t capacity() const { return capacity_; }
    // Keeps the memory when it is large enough; the contents are undefined after growing. False without memory.
    bool Resize(size_t bytes);

private:
    struct Free {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<uint8_t, Free> bytes_;
    size_t capacity_ = 0;
};

// A BGRA picture (rows top first, blue, green, red, alpha) in memory lent by a pool. Copies share the memory,
// which goes back to the pool when the last copy is dropped: while anyone still shows or paints a picture, its
// memory is not lent again.
struct PooledPicture {
    std::shared_ptr<PictureMemory> memory;
    int width = 0;
    int height = 0;
    int strideBytes = 0;  // from one row to the next

    uint8_t* pixels() const { return memory ? memory->data() : nullptr; }
    explicit operator bool() const { return memory != nullptr; }
};

class PicturePool {
public:
    PicturePool();
    // Memory for a picture of this size, rows width * 4 bytes apart, that nobody holds; empty for a size that is
    // not a valid picture size or when memory runs out.
    PooledPicture Lend(int width, int height);
    // Frees the memory that nobody holds.
    void Trim();

private:
    struct Shelf {
        std::mutex mutex;
        std::vector<std::unique_ptr<PictureMemory>> free;
    };
    // Shared with the lent pictures, which put their memory back on it however long they outlive the pool.
    std::shared_ptr<Shelf> shelf_;
};

}  // namespace platform
