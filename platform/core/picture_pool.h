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

// How a picture's bytes are laid out. Bgra: rows top first, blue, green, red, alpha. Yuv420: the decoder's 8-bit
// planes, BT.601 limited range: the luma rows (strideBytes apart), then the blue and the red difference planes of
// half the size each way, rounded up, rows ChromaStride apart.
enum class PixelLayout { Bgra, Yuv420 };

// A picture in memory lent by a pool. Copies share the memory, which goes back to the pool when the last copy is
// dropped: while anyone still shows or paints a picture, its memory is not lent again.
struct PooledPicture {
    std::shared_ptr<PictureMemory> memory;
    int width = 0;
    int height = 0;
    int strideBytes = 0;  // from one row to the next (of the luma plane for Yuv420)
    PixelLayout layout = PixelLayout::Bgra;

    uint8_t* pixels() const { return memory ? memory->data() : nullptr; }
    explicit operator bool() const { return memory != nullptr; }

    // The Yuv420 planes: 0 luma, 1 blue difference, 2 red difference.
    int ChromaStride() const { return (strideBytes + 1) / 2; }
    int PlaneStride(int plane) const { return plane == 0 ? strideBytes : ChromaStride(); }
    uint8_t* Plane(int plane) const {
        const size_t chromaBytes = size_t(ChromaStride()) * size_t((height + 1) / 2);
        return pixels() + (plane == 0 ? 0 : size_t(strideBytes) * size_t(height) + chromaBytes * size_t(plane - 1));
    }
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
