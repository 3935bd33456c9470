// The renderer of one channel: shows the channel's last picture, 32-bit BGRA or, to a window that takes them, the
// decoder's YUV planes, stretched over the whole channel window or, when asked, keeping its proportions between
// black bars. The video thread drives it: Setup at each new picture size, Upload for each picture, OnRender to
// show the last uploaded picture (again), Release before a size change and when the channel stops.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/core/threads.h"
#include "platform/core/video_surface.h"

namespace engine {

class CDirect3D12 {
public:
    // What Upload is handed. Setup fills in everything but the pixels, which stay the caller's unless they lie in
    // memory the window lent (LendPicture).
    struct PictureDesc {
        const uint8_t* pixels = nullptr;
        int width = 0;
        int height = 0;
        int bitsPerPixel = 32;
        int bytesPerPixel = 4;
        int lineWidth = 0;  // pixels from the start of one row to the next
        // Where the pixels lie when the window lent them; empty: they are copied. A Yuv420 picture is only lent.
        platform::PooledPicture lent;
    };

    CDirect3D12();
    CDirect3D12(const CDirect3D12&) = delete;
    CDirect3D12& operator=(const CDirect3D12&) = delete;
    virtual ~CDirect3D12();

    // Releases what the window holds for this renderer and forgets the window.
    virtual void OnDestroy();
    // Shows the last uploaded picture; false when there is none.
    virtual bool OnRender();

    // Takes the window and the picture size and readies the window for it. False for a size below 1 x 1 (or
    // too large to address), no window, or a window that cannot draw; a later size change tries again.
    bool Setup(platform::VideoSurface* window, int width, int height, int bitsPerPixel);
    // Memory of the window for the next picture, width x height with rows width * 4 bytes apart, to be written and
    // handed to Upload while the window still shows the last picture; empty when the window takes no pictures.
    platform::PooledPicture LendPicture(int width, int height);
    // Whether the window takes pictures as their Yuv420 planes (lent, filled and handed to Upload as such).
    bool TakesYuv() const;
    // Hands a picture to the window, to be shown by the next OnRender; false when it is refused. A picture without
    // pixels goes to a window that takes none (TakesPixels), which counts it.
    bool Upload(const PictureDesc& desc);
    // False when the window draws nothing and takes pictures without pixels, so that they need not be converted.
    bool TakesPixels() const;
    // Drops the window's size-dependent resources and the picture; the window is kept.
    void Release();
    // The picture the window shows: the one uploaded before the last OnRender, BGRA or Yuv420 planes as it was
    // uploaded, its memory held (and never lent again) while the result is kept. Empty when none was shown since
    // the last Setup or Release.
    platform::PooledPicture ShownPicture() const;

    // Whether OnRender shows the picture at its proportions, as large as the window's client area allows at the
    // time it is drawn, or stretched over all of it.
    void SetKeepProportion(bool keep);
    // The width the decoder gives its pictures. A picture wider than this (a decoder whose rows carry padding)
    // shows only its first columns; 0 shows whole pictures.
    void SetSwapChainWidth(int width);
    // True once a window was readied; stays true over Release.
    bool HasDevice() const;
    // A picture was uploaded since the last Setup or Release, so OnRender has something to show.
    bool HasPicture() const;
    // Calls `shown` once the picture OnRender showed last is on the screen (at once without a screen to show it
    // on), possibly from the window's thread; Release drops a call not made yet.
    void WhenOnScreen(std::function<void()> shown);
    // Width / height of the picture size of the last Setup.
    float WidthToHeight() const;

    // The renderer lock. Setup, Upload, OnRender and Release take it; the video thread also holds it while it
    // converts, snapshots and uploads a picture.
    platform::RecursiveMutex& RendererLock() const { return lock_; }

    // The descriptor of the size of the last Setup, for the caller to point at its pixels.
    PictureDesc picture;

private:
    bool Init();

    mutable platform::RecursiveMutex lock_;
    platform::VideoSurface* window_ = nullptr;
    int pictureWidth_ = 1920;
    int pictureHeight_ = 1080;
    int swapChainWidth_ = 0;
    float widthToHeight_ = 1920.0f / 1080.0f;
    bool hasDevice_ = false;
    bool prepared_ = false;
    bool hasPicture_ = false;
    bool keepProportion_ = false;
    platform::PooledPicture uploaded_;  // the picture of the last Upload
    platform::PooledPicture shown_;     // the picture of the last OnRender
};

}  // namespace engine
