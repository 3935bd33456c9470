/*
 * Captures what a video thread draws and supplies the material to judge it by. Frames from
 * FixtureFrames go in as queue records, and the pictures that come out gather in RecordingSurface,
 * whose state sits behind one mutex because showing and checking may happen on different threads.
 * ReferencePictures and ReadSnapshot bring other sources into the same packed BGRA form, so that
 * MeanDifference can compare any two of them byte by byte. A surface has to be prepared before it
 * accepts pictures, and again after each release.
 */
#include "tests/engine/video/video_test_support.h"

#include <cstdarg>
#include <cstdlib>
#include <utility>

#include "engine/frames/frame_header.h"
#include "tests/engine/audio/ffmpeg_tool.h"
#include "tests/support/synthetic/frame_stream.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

namespace videotest {

bool RecordingSurface::Prepare(int width, int height) {
    std::lock_guard lock(mutex_);
    prepared_ = true;
    preparedSizes_.push_back({width, height});
    return true;
}

bool RecordingSurface::Show(platform::PooledPicture picture) {
    // A refused picture leaves no trace: neither the picture list, the plane count nor the notes
    // change.
    if (!Takes(picture)) return false;
    std::lock_guard lock(mutex_);
    if (!prepared_) return false;
    const bool planes = picture.layout == platform::PixelLayout::Yuv420;
    platform::BgraImage image{picture.width, picture.height, {}};
    if (planes) {
        image = platform::YuvToBgra(picture);
    } else {
        for (int y = 0; y < picture.height; ++y) {
            // Rows are copied one by one because the stride may be larger than width * 4; the
            // padding is dropped, so kept pictures compare equal in size whatever their stride
            // was.
            const uint8_t* row = picture.pixels() + size_t(y) * size_t(picture.strideBytes);
            image.bytes.insert(image.bytes.end(), row, row + size_t(picture.width) * 4);
        }
    }
    pictures_.push_back(std::move(image));
    planesShown_ += planes;
    // The note runs with the mutex held, which keeps notes and pictures at the same index once a
    // note is set before the first picture. It must not call back into this surface's locking
    // methods, since the mutex is not recursive.
    if (note_) notes_.push_back(note_());
    return true;
}

void RecordingSurface::NoteAtEachPicture(std::function<std::vector<int64_t>()> note) {
    std::lock_guard lock(mutex_);
    note_ = std::move(note);
}

std::vector<std::vector<int64_t>> RecordingSurface::Notes() const {
    std::lock_guard lock(mutex_);
    return notes_;
}

bool RecordingSurface::Present() {
    std::lock_guard lock(mutex_);
    ++presents_;
    presentedAtProportions_ = KeepsProportion();
    // Succeeds once any picture has been shown. Release keeps the recorded pictures, so they still
    // count after it.
    return !pictures_.empty();
}

void RecordingSurface::Release() {
    std::lock_guard lock(mutex_);
    prepared_ = false;
    // A callback still waiting is dropped here without being run.
    whenOnScreen_ = {};
}

void RecordingSurface::WhenOnScreen(std::function<void()> shown) {
    std::lock_guard lock(mutex_);
    whenOnScreen_ = std::move(shown);
    // The member is emptied before the callback runs, so each callback runs at most once. It runs
    // under the mutex, so it must not use this surface's locking methods, and it must hold
    // something callable. While off screen it waits for KeepOffScreen(false), and a later callback
    // replaces it.
    if (!offScreen_) std::exchange(whenOnScreen_, {})();
}

void RecordingSurface::KeepOffScreen(bool off) {
    std::lock_guard lock(mutex_);
    offScreen_ = off;
    if (!off && whenOnScreen_) std::exchange(whenOnScreen_, {})();
}

bool RecordingSurface::PresentedAtProportions() const {
    std::lock_guard lock(mutex_);
    return presentedAtProportions_;
}

std::vector<platform::BgraImage> RecordingSurface::Pictures() const {
    std::lock_guard lock(mutex_);
    return pictures_;
}

std::vector<platform::SurfaceSize> RecordingSurface::PreparedSizes() const {
    std::lock_guard lock(mutex_);
    return preparedSizes_;
}

int RecordingSurface::PresentCount() const {
    std::lock_guard lock(mutex_);
    return presents_;
}

int RecordingSurface::PlanesShown() const {
    std::lock_guard lock(mutex_);
    return planesShown_;
}

std::vector<QueuedFrame> FixtureFrames(synthetic::VideoCodec codec, int seconds) {
    const synthetic::MediaSet media = synthetic::MediaSet::Load(
        synthetic::FixtureFolder(), {synthetic::ChannelMedia{true, codec, synthetic::SoundCodec::None},
                                     synthetic::ChannelMedia{false, codec, synthetic::SoundCodec::None}});
    std::vector<QueuedFrame> frames;
    for (const synthetic::Frame& frame : synthetic::RecordingFrames(media, 1'709'634'030, seconds)) {
        // The recording carries two channels; dropping the second leaves one stream that a single
        // decoder can follow.
        if (frame.header.type != engine::kFrameTypeVideo || frame.header.channel != 0) continue;
        QueuedFrame queued;
        queued.payload = *frame.payload;
        queued.record.type =
            engine::IsKeyFrameSubtype(frame.header.subtype) ? engine::kPacketKeyFrame : engine::kPacketFrame;
        queued.record.time = frame.header.seconds;
        queued.record.timeUs = frame.header.microseconds;
        queued.record.fps = frame.header.frameRate;
        queued.record.rate = 1.0;
        queued.record.codec =
            codec == synthetic::VideoCodec::H264 ? engine::FrameCodec::H264 : engine::FrameCodec::Hevc;
        frames.push_back(std::move(queued));
    }
    // The pointers are set only after the list has stopped growing, so none can refer to a buffer
    // left behind by a reallocation. Returning the vector keeps its elements in place, but a
    // copied QueuedFrame still points at the payload of the one it was copied from.
    for (QueuedFrame& frame : frames) {
        frame.record.data = frame.payload.data();
        frame.record.length = int32_t(frame.payload.size());
    }
    return frames;
}

std::vector<platform::BgraImage> ReferencePictures(synthetic::VideoCodec codec, const std::filesystem::path& folder) {
    const std::filesystem::path input =
        synthetic::FixtureFolder() / (codec == synthetic::VideoCodec::H264 ? "video.h264" : "video.hevc");
    const std::filesystem::path output = folder / "reference.bgra";
    if (!enginetest::RunFfmpeg({"-i", input.string(), "-f", "rawvideo", "-pix_fmt", "bgra", output.string()}))
        return {};
    const std::vector<uint8_t> bytes = enginetest::ReadBytes(output);
    // The fixtures' size (tests/fixtures/media/README.md).
    constexpr int kWidth = 160;
    constexpr int kHeight = 96;
    constexpr size_t kPictureBytes = size_t(kWidth) * kHeight * 4;
    std::vector<platform::BgraImage> pictures;
    // Raw video has no headers, so pictures follow each other every 160 * 96 * 4 = 61440 bytes. An
    // incomplete picture at the end is ignored: 125000 bytes give two pictures and leave 2120
    // unused.
    for (size_t at = 0; at + kPictureBytes <= bytes.size(); at += kPictureBytes) {
        pictures.push_back({kWidth, kHeight, {bytes.begin() + long(at), bytes.begin() + long(at + kPictureBytes)}});
    }
    return pictures;
}

platform::BgraImage ReadSnapshot(const std::filesystem::path& file) {
    int width = 0;
    int height = 0;
    int components = 0;
    // The last argument forces four channels whatever the file stores, which the size computed
    // below relies on; components only receives the file's own count.
    stbi_uc* rgba = stbi_load(file.c_str(), &width, &height, &components, 4);
    if (rgba == nullptr) return {};
    platform::BgraImage image{width, height, std::vector<uint8_t>(rgba, rgba + size_t(width) * size_t(height) * 4)};
    stbi_image_free(rgba);
    // stb delivers RGBA, so red and blue change places; green and alpha stay where they are.
    for (size_t i = 0; i < image.bytes.size(); i += 4) std::swap(image.bytes[i], image.bytes[i + 2]);
    return image;
}

double MeanDifference(const platform::BgraImage& a, const platform::BgraImage& b) {
    // 255 is the largest mean that bytes can reach, so a mismatch fails any sensible limit.
    // Refusing empty pictures also keeps the division below from dividing by zero.
    if (a.width != b.width || a.height != b.height || a.bytes.size() != b.bytes.size() || a.bytes.empty())
        return 255.0;
    uint64_t sum = 0;
    size_t count = 0;
    for (size_t i = 0; i < a.bytes.size(); ++i) {
        if (i % 4 == 3) continue;  // alpha
        sum += uint64_t(std::abs(int(a.bytes[i]) - int(b.bytes[i])));
        ++count;
    }
    // The divisor is the number of colour bytes, not of pixels: differences of 3, 0 and 6 in a
    // single pixel give 9 / 3 = 3.
    return double(sum) / double(count);
}

}  // namespace videotest
