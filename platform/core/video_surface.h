// The window a channel's pictures are shown in, as the engine sees it: an opaque handle that takes 32-bit BGRA
// pictures (and, when it says so, the decoder's YUV planes) and shows the last one stretched over its whole client
// area, or, when asked to keep the picture's proportions, as large as fits and centred between black bars.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/picture_pool.h"

namespace platform {

// Rows top first, 4 bytes per pixel in the order blue, green, red, alpha. The pixels belong to the caller.
struct BgraPicture {
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int strideBytes = 0;  // from one row to the next, at least width * 4
};

struct SurfaceSize {
    int width = 0;
    int height = 0;
    bool operator==(const SurfaceSize&) const = default;
};

struct SurfaceRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const SurfaceRect&) const = default;
};

// Where a picture of that size shows in a client area when it keeps its proportions: as large as fits, centred
// (the whole area for a picture or an area without size).
SurfaceRect FitPicture(SurfaceSize client, int pictureWidth, int pictureHeight);

// A size of at least 1 x 1 whose BGRA bytes fit in a signed 32-bit count.
bool IsValidPictureSize(int width, int height);
// A valid size, pixels and a stride that covers a row: such a picture can be copied safely.
bool IsValidPicture(const BgraPicture& picture);

// Whether a lent picture can be shown: valid size and memory, rows (and planes) that fit what was lent.
bool IsValidPicture(const PooledPicture& picture);

// Called from the channel's video thread, so every operation is safe from any thread and none waits for the
// user-interface thread. The surface must outlive every renderer that draws into it.
//
// A picture is shown without a copy: the caller borrows memory of the surface (Lend), writes the picture into it
// and hands it back (Show). The surface keeps it until a later picture replaces it and nobody paints it any more,
// so the next picture can be written while the last one is shown.
class VideoSurface {
public:
    virtual ~VideoSurface() = default;
    // Readies the surface for pictures of this size; false when it cannot show pictures (nothing is drawn).
    virtual bool Prepare(int width, int height) = 0;
    // Memory for the next picture (rows width * 4 bytes apart) that nothing shows now; empty when memory runs out.
    PooledPicture Lend(int width, int height) { return pool_.Lend(width, height); }
    // Whether Show takes Yuv420 pictures too, converted to colours where they are drawn; else only Bgra ones.
    virtual bool TakesYuv() const { return false; }
    // Shows a picture written into lent memory from the next Present on; its width may be cut to fewer columns
    // than were lent. False for an invalid picture, a layout it does not take or when the surface is not prepared.
    virtual bool Show(PooledPicture picture) = 0;
    // A valid picture of a layout this surface takes.
    bool Takes(const PooledPicture& picture) const {
        return IsValidPicture(picture) && (picture.layout == PixelLayout::Bgra || TakesYuv());
    }
    // Lent memory holding a copy of the caller's picture; empty for an invalid picture or without memory.
    PooledPicture CopyOf(const BgraPicture& picture);
    // Shows a copy of the caller's picture (CopyOf and Show).
    bool Upload(const BgraPicture& picture);
    // False for a surface that draws nothing and only counts pictures (a headless play): it takes them without
    // pixels (ShowCounted), which spares converting them.
    virtual bool TakesPixels() const { return true; }
    // Counts a picture without pixels as shown from the next Present on; false on a surface that takes pixels or is
    // not prepared.
    virtual bool ShowCounted() { return false; }
    // Shows the last uploaded picture again; false when there is none or nowhere to show it. The picture keeps
    // its proportions from then on when that was asked for last.
    virtual bool Present() = 0;
    // Calls `shown` once the picture presented last is on the screen, at once when it is or there is no screen to
    // show it on (a hidden window). A window paints it a moment after Present, later while its thread is busy, and
    // makes the call on its own thread. A later call, and Release, drop a call not made yet.
    virtual void WhenOnScreen(std::function<void()> shown) { shown(); }
    // Whether the following presents keep the picture's proportions (measured against the client area whenever
    // the picture is drawn) or stretch it over the whole area.
    void KeepProportion(bool keep) { keepProportion_.store(keep); }
    // Drops what Prepare made and the picture; the window stays and may be prepared again.
    virtual void Release() = 0;
    // The client area of the window in pixels.
    virtual SurfaceSize ClientSize() const = 0;

protected:
    // For Release: frees the memory of pictures that are gone.
    void TrimPictureMemory() { pool_.Trim(); }
    bool KeepsProportion() const { return keepProportion_.load(); }

private:
    PicturePool pool_;
    std::atomic<bool> keepProportion_{false};
};

// A packed BGRA image: width * 4 bytes per row.
struct BgraImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes;

    // The pixel as 0xAARRGGBB.
    uint32_t Pixel(int x, int y) const;
};

// The colours of a valid Yuv420 picture, as the video thread's conversion makes them (BT.601, limited range),
// for what draws without a shader.
BgraImage YuvToBgra(const PooledPicture& picture);

// A surface without a window: it keeps the last uploaded picture and what each Present showed, which it draws
// at its client size of that moment, the way a window would show it, when asked. For headless runs and tests.
class HeadlessVideoSurface final : public VideoSurface {
public:
    // What it keeps: the pictures, or (for long headless plays, where nothing looks at them) only their count, in
    // which case it takes pictures without pixels unless they come with them (a snapshot's).
    enum class Keep { Pictures, CountsOnly };
    explicit HeadlessVideoSurface(SurfaceSize clientSize = {1280, 720}, Keep keep = Keep::Pictures);

    bool Prepare(int width, int height) override;
    bool Show(PooledPicture picture) override;
    bool TakesPixels() const override { return keep_ == Keep::Pictures; }
    bool ShowCounted() override;
    bool Present() override;
    void Release() override;
    SurfaceSize ClientSize() const override;

    // The owner resizes the window.
    void SetClientSize(SurfaceSize size);
    // Makes Prepare fail, as a window that cannot draw.
    void SetPrepareFails(bool fails);

    SurfaceSize PreparedSize() const;  // 0 x 0 when not prepared
    BgraImage LastPicture() const;     // empty after Release
    BgraImage Shown() const;           // the window's content after the last Present, black bars included
    int UploadCount() const;
    int PresentCount() const;

private:
    const Keep keep_;
    mutable std::mutex mutex_;
    SurfaceSize clientSize_;
    bool prepareFails_ = false;
    SurfaceSize prepared_;
    PooledPicture picture_;
    bool counted_ = false;  // a picture without pixels is the last one shown
    PooledPicture presented_;
    SurfaceSize presentedSize_;
    bool presentedKeepsProportion_ = false;
    int uploads_ = 0;
    int presents_ = 0;
};

}  // namespace platform
