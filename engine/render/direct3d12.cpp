/*
 * Passes one channel's pictures to its platform window and remembers which was uploaded and which
 * is shown. Setup must succeed before Upload or LendPicture reaches the window; Upload then makes
 * OnRender possible, and Release takes both away until the next Setup. All state sits behind one
 * recursive lock, which lets public methods call each other while holding it.
 */
#include "engine/render/direct3d12.h"

#include <algorithm>
#include <mutex>

namespace engine {

CDirect3D12::CDirect3D12() = default;

CDirect3D12::~CDirect3D12() { Release(); }

void CDirect3D12::OnDestroy() {
    // Release locks again on the same thread, which needs the mutex to be recursive. The window is
    // forgotten last, because Release still uses it.
    std::lock_guard lock(lock_);
    Release();
    window_ = nullptr;
}

bool CDirect3D12::Setup(platform::VideoSurface* window, int width, int height, int bitsPerPixel) {
    // Checked before anything is stored, so a refused call leaves the earlier setup as it was.
    if (!window || !platform::IsValidPictureSize(width, height)) return false;
    std::lock_guard lock(lock_);
    window_ = window;
    pictureWidth_ = width;
    pictureHeight_ = height;
    // Converted before dividing, as integer division would turn 1920 / 1080 into 1.
    widthToHeight_ = float(width) / float(height);
    picture = PictureDesc{nullptr, width, height, bitsPerPixel, 4, width, {}};
    return Init();
}

bool CDirect3D12::Init() {
    hasDevice_ = true;
    hasPicture_ = false;
    uploaded_ = {};
    shown_ = {};
    prepared_ = window_->Prepare(pictureWidth_, pictureHeight_);
    return prepared_;
}

platform::PooledPicture CDirect3D12::LendPicture(int width, int height) {
    std::lock_guard lock(lock_);
    if (!prepared_) return {};
    return window_->Lend(width, height);
}

bool CDirect3D12::TakesYuv() const {
    std::lock_guard lock(lock_);
    return prepared_ && window_->TakesYuv();
}

bool CDirect3D12::Upload(const PictureDesc& desc) {
    std::lock_guard lock(lock_);
    if (!prepared_) return false;
    if (desc.pixels == nullptr) {
        // uploaded_ is not touched on this path, as there is no picture to hold.
        if (!window_->ShowCounted()) return false;
        hasPicture_ = true;
        return true;
    }
    // Columns beyond the decoder's width are padding and not shown.
    const int shownWidth = swapChainWidth_ > 0 ? std::min(desc.width, swapChainWidth_) : desc.width;
    platform::PooledPicture uploaded;
    if (desc.lent.layout == platform::PixelLayout::Yuv420) {
        // The window is shown the lent memory, so pixels must point to that same memory.
        if (desc.lent.pixels() != desc.pixels) return false;
        uploaded = desc.lent;
        uploaded.width = std::min(shownWidth, uploaded.width);
    } else {
        // Multiplied in 64 bits so that the byte stride below fits an int; 600,000,000 pixels
        // would need 2,400,000,000 bytes.
        if (desc.bytesPerPixel != 4 || desc.lineWidth < desc.width || int64_t{desc.lineWidth} * 4 > INT32_MAX)
            return false;
        // The stride still spans the padding: rows of 1952 pixels of which 1920 are shown stay
        // 7808 bytes apart.
        const platform::BgraPicture bgra{desc.pixels, shownWidth, desc.height, desc.lineWidth * 4};
        if (!platform::IsValidPicture(bgra)) return false;
        if (desc.lent) {
            if (desc.lent.pixels() != desc.pixels) return false;
            uploaded = desc.lent;
            uploaded.width = shownWidth;
            uploaded.height = desc.height;
            uploaded.strideBytes = bgra.strideBytes;
        } else {
            uploaded = window_->CopyOf(bgra);
        }
    }
    // Stored only once the window accepts it, so a refused picture leaves the previous one in
    // place.
    if (!uploaded || !window_->Show(uploaded)) return false;
    uploaded_ = std::move(uploaded);
    hasPicture_ = true;
    return true;
}

bool CDirect3D12::TakesPixels() const {
    std::lock_guard lock(lock_);
    // Before the window is ready the answer is true, so callers go on supplying pixels.
    return !prepared_ || window_->TakesPixels();
}

bool CDirect3D12::OnRender() {
    // Locked too: a stop whose wait for the video thread ran out releases while the thread may still draw.
    std::lock_guard lock(lock_);
    if (!hasPicture_) return false;
    // Passed on at each draw, so a changed setting takes effect with the next OnRender.
    window_->KeepProportion(keepProportion_);
    if (!window_->Present()) return false;
    // Follows a successful Present only; until then ShownPicture returns the earlier picture.
    shown_ = uploaded_;
    return true;
}

void CDirect3D12::SetKeepProportion(bool keep) {
    std::lock_guard lock(lock_);
    keepProportion_ = keep;
}

void CDirect3D12::Release() {
    std::lock_guard lock(lock_);
    // A repeated Release finds prepared_ false and does not call the window again.
    if (window_ && prepared_) window_->Release();
    prepared_ = false;
    hasPicture_ = false;
    uploaded_ = {};
    shown_ = {};
}

platform::PooledPicture CDirect3D12::ShownPicture() const {
    std::lock_guard lock(lock_);
    return shown_;
}

void CDirect3D12::SetSwapChainWidth(int width) {
    std::lock_guard lock(lock_);
    swapChainWidth_ = width;
}

bool CDirect3D12::HasDevice() const {
    std::lock_guard lock(lock_);
    return hasDevice_;
}

bool CDirect3D12::HasPicture() const {
    std::lock_guard lock(lock_);
    return hasPicture_;
}

void CDirect3D12::WhenOnScreen(std::function<void()> shown) {
    std::lock_guard lock(lock_);
    if (window_ == nullptr) {
        // Runs on the calling thread with the lock held.
        shown();
        return;
    }
    window_->WhenOnScreen(std::move(shown));
}

float CDirect3D12::WidthToHeight() const {
    std::lock_guard lock(lock_);
    return widthToHeight_;
}

}  // namespace engine
