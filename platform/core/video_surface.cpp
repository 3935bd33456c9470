/*
 * Checks, copies and converts pictures, and keeps the state of a surface that has no window. A
 * picture goes from lent memory through Show, which makes it the current one, to Present, which
 * notes it with the client size and proportion setting of that moment; Shown draws from that note
 * alone. Show and ShowCounted refuse until Prepare has succeeded, and again after Release. One
 * mutex guards the headless state, and Shown leaves it before the slow drawing.
 */
#include "platform/core/video_surface.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

// The source column or row that a point-sampled stretch shows at target position `at`, sampled at the
// centre of the target pixel.
int SourceIndex(int at, int targetLength, int sourceLength) {
    // Stretching 2 columns to 4 gives 0, 0, 1, 1; shrinking 4 to 2 gives 1 and 3. The result stays
    // below sourceLength for any `at` below targetLength.
    return static_cast<int>((2 * int64_t{at} + 1) * sourceLength / (2 * int64_t{targetLength}));
}

// A packed copy of a shown picture.
BgraImage PackedCopy(const PooledPicture& picture) {
    if (!picture) return {};
    BgraImage copy{picture.width, picture.height, {}};
    // Four bytes per pixel hold because the headless surface leaves TakesYuv false, so Show has
    // refused Yuv420 pictures.
    const size_t rowBytes = size_t(picture.width) * 4;
    copy.bytes.resize(rowBytes * size_t(picture.height));
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(&copy.bytes[rowBytes * y], picture.pixels() + size_t(picture.strideBytes) * y, rowBytes);
    return copy;
}

// The picture stretched over `area` of a black client area of that size.
BgraImage Draw(const PooledPicture& picture, SurfaceSize size, SurfaceRect area) {
    BgraImage out;
    if (size.width < 1 || size.height < 1) return out;
    out.width = size.width;
    out.height = size.height;
    out.bytes.resize(size_t(size.width) * 4 * size_t(size.height));
    // resize zeroed the colours, so setting alpha alone makes opaque black, which stays as the
    // bars outside `area`.
    for (size_t i = 3; i < out.bytes.size(); i += 4) out.bytes[i] = 0xFF;
    std::vector<int> columns(area.width);
    for (int x = 0; x < area.width; ++x) columns[x] = SourceIndex(x, area.width, picture.width);
    for (int y = 0; y < area.height; ++y) {
        const uint8_t* source =
            picture.pixels() + size_t(SourceIndex(y, area.height, picture.height)) * size_t(picture.strideBytes);
        // There is no clipping here: `area` must lie within `size`, as the rectangles from
        // FitPicture do.
        uint8_t* target = &out.bytes[(size_t(area.y + y) * size.width + area.x) * 4];
        for (int x = 0; x < area.width; ++x) std::memcpy(target + size_t(x) * 4, source + size_t(columns[x]) * 4, 4);
    }
    return out;
}

}  // namespace

SurfaceRect FitPicture(SurfaceSize client, int pictureWidth, int pictureHeight) {
    const SurfaceRect whole{0, 0, client.width, client.height};
    if (pictureWidth < 1 || pictureHeight < 1 || client.width < 1 || client.height < 1) return whole;
    // Full width when the area is relatively taller than the picture, else full height.
    if (int64_t{client.width} * pictureHeight <= int64_t{client.height} * pictureWidth) {
        // A 1920 x 1080 picture in a 1280 x 1000 area becomes 720 high with 140 rows above it. A
        // very flat picture would round down to no rows, hence the minimum of 1.
        const int height = std::max(1, int(int64_t{client.width} * pictureHeight / pictureWidth));
        return {0, (client.height - height) / 2, client.width, height};
    }
    // A 640 x 480 picture in a 1280 x 720 area becomes 960 wide, starting at column 160.
    const int width = std::max(1, int(int64_t{client.height} * pictureWidth / pictureHeight));
    return {(client.width - width) / 2, 0, width, client.height};
}

bool IsValidPictureSize(int width, int height) {
    // The largest square that passes is 23170 x 23170, with 2147395600 bytes.
    return width > 0 && height > 0 && int64_t{width} * 4 * height <= INT32_MAX;
}

bool IsValidPicture(const BgraPicture& picture) {
    return picture.pixels && IsValidPictureSize(picture.width, picture.height) &&
           picture.strideBytes >= int64_t{picture.width} * 4;
}

bool IsValidPicture(const PooledPicture& picture) {
    if (!picture || !IsValidPictureSize(picture.width, picture.height)) return false;
    if (picture.layout == PixelLayout::Yuv420) {
        if (picture.strideBytes < picture.width) return false;
        // An odd height rounds up, since its last luma row needs a chroma row too: 5 rows use 3.
        const uint64_t chroma = uint64_t(picture.ChromaStride()) * uint64_t((picture.height + 1) / 2);
        return uint64_t(picture.strideBytes) * uint64_t(picture.height) + 2 * chroma <= picture.memory->capacity();
    }
    if (picture.strideBytes < int64_t{picture.width} * 4) return false;
    // The last row needs only its pixels, not a whole stride: 2 rows of 3 pixels with a stride of
    // 16 reach 16 + 12 = 28 bytes.
    const uint64_t reach = uint64_t(picture.strideBytes) * uint64_t(picture.height - 1) + uint64_t(picture.width) * 4;
    return reach <= picture.memory->capacity();
}

BgraImage YuvToBgra(const PooledPicture& picture) {
    BgraImage out{picture.width, picture.height, {}};
    out.bytes.resize(size_t(picture.width) * 4 * size_t(picture.height));
    // Fixed point with 16 fraction bits of the BT.601 limited-range matrix.
    const auto clamp = [](int value) { return uint8_t(std::clamp((value + 32768) >> 16, 0, 255)); };
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* luma = picture.Plane(0) + size_t(y) * size_t(picture.strideBytes);
        // One chroma sample serves a block of 2 x 2 pixels, so rows 0 and 1 both read chroma row
        // 0.
        const uint8_t* blue = picture.Plane(1) + size_t(y / 2) * size_t(picture.ChromaStride());
        const uint8_t* red = picture.Plane(2) + size_t(y / 2) * size_t(picture.ChromaStride());
        uint8_t* target = &out.bytes[size_t(y) * size_t(picture.width) * 4];
        for (int x = 0; x < picture.width; ++x, target += 4) {
            const int l = 76309 * (luma[x] - 16);
            const int u = blue[x / 2] - 128;
            const int v = red[x / 2] - 128;
            target[0] = clamp(l + 132201 * u);
            target[1] = clamp(l - 25675 * u - 53279 * v);
            target[2] = clamp(l + 104597 * v);
            target[3] = 0xFF;
        }
    }
    return out;
}

PooledPicture VideoSurface::CopyOf(const BgraPicture& picture) {
    if (!IsValidPicture(picture)) return {};
    PooledPicture copy = Lend(picture.width, picture.height);
    if (!copy) return {};
    const size_t rowBytes = size_t(picture.width) * 4;
    // Goes row by row because the caller's stride may differ from that of the lent memory.
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(copy.pixels() + size_t(copy.strideBytes) * y, picture.pixels + size_t(picture.strideBytes) * y,
                    rowBytes);
    return copy;
}

bool VideoSurface::Upload(const BgraPicture& picture) {
    PooledPicture copy = CopyOf(picture);
    return copy && Show(std::move(copy));
}

uint32_t BgraImage::Pixel(int x, int y) const {
    // at() throws beyond the end of the bytes, but an x past the width within them reads from a
    // later row.
    const uint8_t* p = &bytes.at((size_t(y) * width + x) * 4);
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

HeadlessVideoSurface::HeadlessVideoSurface(SurfaceSize clientSize, Keep keep) : keep_(keep), clientSize_(clientSize) {}

bool HeadlessVideoSurface::Prepare(int width, int height) {
    std::lock_guard lock(mutex_);
    // A failed call leaves the size of an earlier successful one in place.
    if (prepareFails_ || !IsValidPictureSize(width, height)) return false;
    prepared_ = {width, height};
    return true;
}

bool HeadlessVideoSurface::Show(PooledPicture picture) {
    if (!Takes(picture)) return false;
    std::unique_lock lock(mutex_);
    if (prepared_.width == 0) return false;
    // The picture it replaces goes back to the pool once the lock is left.
    std::swap(picture_, picture);
    counted_ = false;
    ++uploads_;
    lock.unlock();
    return true;
}

bool HeadlessVideoSurface::ShowCounted() {
    // Declared before the lock so that it is destroyed after it: the replaced picture is let go
    // with the mutex free.
    PooledPicture replaced;
    std::lock_guard lock(mutex_);
    if (TakesPixels() || prepared_.width == 0) return false;
    // Leaves no current picture, so the next Present succeeds through counted_ and Shown then
    // returns an empty image.
    std::swap(picture_, replaced);
    counted_ = true;
    ++uploads_;
    return true;
}

bool HeadlessVideoSurface::Present() {
    std::lock_guard lock(mutex_);
    if (!picture_ && !counted_) return false;
    presented_ = picture_;
    presentedSize_ = clientSize_;
    presentedKeepsProportion_ = KeepsProportion();
    ++presents_;
    return true;
}

void HeadlessVideoSurface::Release() {
    PooledPicture dropped;
    {
        std::lock_guard lock(mutex_);
        prepared_ = {};
        counted_ = false;
        std::swap(dropped, picture_);
    }
    // Lets go of the picture before trimming, so that its memory can count as gone. presented_ is
    // not touched, so Shown still draws what was presented before.
    dropped = {};
    TrimPictureMemory();
}

SurfaceSize HeadlessVideoSurface::ClientSize() const {
    std::lock_guard lock(mutex_);
    return clientSize_;
}

void HeadlessVideoSurface::SetClientSize(SurfaceSize size) {
    std::lock_guard lock(mutex_);
    clientSize_ = size;
}

void HeadlessVideoSurface::SetPrepareFails(bool fails) {
    std::lock_guard lock(mutex_);
    prepareFails_ = fails;
}

SurfaceSize HeadlessVideoSurface::PreparedSize() const {
    std::lock_guard lock(mutex_);
    return prepared_;
}

BgraImage HeadlessVideoSurface::LastPicture() const {
    std::lock_guard lock(mutex_);
    return PackedCopy(picture_);
}

BgraImage HeadlessVideoSurface::Shown() const {
    std::unique_lock lock(mutex_);
    // Holding the picture keeps its memory from being lent for the next picture while it is drawn.
    const PooledPicture presented = presented_;
    const SurfaceSize size = presentedSize_;
    const bool keepsProportion = presentedKeepsProportion_;
    lock.unlock();
    if (!presented) return {};
    const SurfaceRect area = keepsProportion ? FitPicture(size, presented.width, presented.height)
                                             : SurfaceRect{0, 0, size.width, size.height};
    return Draw(presented, size, area);
}

int HeadlessVideoSurface::UploadCount() const {
    std::lock_guard lock(mutex_);
    return uploads_;
}

int HeadlessVideoSurface::PresentCount() const {
    std::lock_guard lock(mutex_);
    return presents_;
}

}  // namespace platform
