// What the video thread tests share: a surface that keeps every picture it is handed, the fixture frames as the
// reader queues them, the fixture decoded independently by the ffmpeg tool, and what FFmpeg said.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/frames/frame_packet.h"
#include "platform/core/video_surface.h"
#include "tests/engine/video/ffmpeg_log_capture.h"
#include "tests/support/synthetic/fixture_media.h"

namespace videotest {

// Every uploaded picture, packed (width * 4 bytes per row); planes it takes are kept converted to BGRA.
class RecordingSurface final : public platform::VideoSurface {
public:
    void SetTakesYuv(bool takes) { takesYuv_.store(takes); }
    bool TakesYuv() const override { return takesYuv_.load(); }
    bool Prepare(int width, int height) override;
    bool Show(platform::PooledPicture picture) override;
    bool Present() override;
    // A window that has not painted what was presented, as long as the test says so.
    void WhenOnScreen(std::function<void()> shown) override;
    void KeepOffScreen(bool off);
    void Release() override;
    platform::SurfaceSize ClientSize() const override { return {1280, 720}; }

    std::vector<platform::BgraImage> Pictures() const;
    std::vector<platform::SurfaceSize> PreparedSizes() const;
    int PresentCount() const;
    int PlanesShown() const;  // of the pictures, how many came as planes
    // Asks `note` for figures at every picture shown from now on (on the thread that shows it), kept with it.
    void NoteAtEachPicture(std::function<std::vector<int64_t>()> note);
    std::vector<std::vector<int64_t>> Notes() const;
    // Whether the last present kept the picture's proportions.
    bool PresentedAtProportions() const;

private:
    mutable std::mutex mutex_;
    std::function<std::vector<int64_t>()> note_;
    std::vector<std::vector<int64_t>> notes_;
    bool prepared_ = false;
    std::vector<platform::SurfaceSize> preparedSizes_;
    std::vector<platform::BgraImage> pictures_;
    int presents_ = 0;
    int planesShown_ = 0;
    std::atomic<bool> takesYuv_{false};
    bool offScreen_ = false;
    std::function<void()> whenOnScreen_;
    bool presentedAtProportions_ = false;
};

// A frame record and the payload it points at.
struct QueuedFrame {
    engine::FramePacket record;
    std::vector<uint8_t> payload;
};

// The video frames of channel 0 of a recording of the fixture, in order, as the reader would queue them.
std::vector<QueuedFrame> FixtureFrames(synthetic::VideoCodec codec, int seconds);

// The fixture's pictures decoded by the ffmpeg tool into BGRA; empty when the tool fails.
std::vector<platform::BgraImage> ReferencePictures(synthetic::VideoCodec codec, const std::filesystem::path& folder);

// A snapshot file decoded back into BGRA; empty when it holds no PNG.
platform::BgraImage ReadSnapshot(const std::filesystem::path& file);

// Mean absolute difference of the colour bytes of two pictures of one size; a large value for different sizes.
double MeanDifference(const platform::BgraImage& a, const platform::BgraImage& b);

}  // namespace videotest
