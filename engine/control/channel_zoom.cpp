// Mouse-wheel zoom of a channel's crop insets.
#include <cmath>
#include <cstdlib>

#include "engine/control/qlp_ctrl.h"
#include "engine/video/video_ctx.h"

namespace engine {
namespace {

constexpr int32_t kLargestHorizontalInsets = 1800;

// Left and top insets count upwards from 0 and right and bottom downwards, so this is true once
// either axis shows its full extent.
bool OpenInOneDirection(const CropRect& crop) {
    return (crop.top <= 0 && crop.bottom >= 0) || (crop.left <= 0 && crop.right >= 0);
}

// Positive fractions round up: 2.3 becomes 3, while 2.0 stays 2.
int32_t RoundedShift(double shift) { return int32_t(std::trunc(shift + 0.99999)); }

// An inset beyond its edge becomes 0 and its excess goes to the opposite one: left -10 with right
// -50 becomes 0 and -60.
void KeepInsideFrame(CropRect& crop) {
    if (crop.left < 0) {
        crop.right += crop.left;
        crop.left = 0;
    }
    if (crop.top < 0) {
        crop.bottom += crop.top;
        crop.top = 0;
    }
    if (crop.right > 0) {
        crop.left -= crop.right;
        crop.right = 0;
    }
    if (crop.bottom > 0) {
        crop.top -= crop.bottom;
        crop.bottom = 0;
    }
}

}  // namespace

void CQlpCtrl::ZoomChannel(int32_t channel, int32_t x, int32_t y, int32_t step) {
    if (channel < 0 || channel >= kEngineChannels) return;
    CropRect& stored = cropRect[size_t(channel)];
    CropRect crop = stored;
    if (step < 0 && OpenInOneDirection(crop)) {
        stored = CropRect{};
        return;
    }
    // Blocks only further zooming in, so a crop at the limit can still be widened.
    if (std::abs(crop.right) + std::abs(crop.left) > kLargestHorizontalInsets && step > 0) return;

    const CVideoCtx* video = videoCtx[size_t(channel)].get();
    const int64_t width = video != nullptr ? video->frameWidth.load() : 0;
    const int64_t height = video != nullptr ? video->frameHeight.load() : 0;
    // The position arrives in millionths of the frame: 500000 on a width of 1920 is pixel 960.
    const int64_t px = int64_t(x) * width / 1'000'000;
    const int64_t py = int64_t(y) * height / 1'000'000;
    // The step is a percentage of the frame taken from each side: 2 on 1920 gives 38.4, hence 39.
    // Without a known frame size it is 0.
    const int64_t dx = int64_t(std::trunc(double(step) * double(width) / 100 + 0.9999));
    const int64_t dy = int64_t(std::trunc(double(step) * double(height) / 100 + 0.9999));
    crop.left += int32_t(dx);
    crop.top += int32_t(dy);
    crop.right -= int32_t(dx);
    crop.bottom -= int32_t(dy);

    const bool zoomIn = step > 0;
    const int32_t shiftX = RoundedShift(double(dx * px / (zoomIn ? 80 : 90)));
    const int32_t shiftY = RoundedShift(zoomIn ? double(dy * py) / 45.3 : double(dy * py / 50));
    // Moving both insets equally shifts the crop without resizing it.
    crop.left += shiftX;
    crop.right += shiftX;
    crop.top += shiftY;
    crop.bottom += shiftY;
    KeepInsideFrame(crop);
    // Checked again because this step may have just reached the full extent of one axis; the other
    // is then reset too.
    if (step < 0 && OpenInOneDirection(crop)) crop = CropRect{};
    stored = crop;
}

}  // namespace engine
