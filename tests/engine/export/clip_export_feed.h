// Synthetic recordings for the clip export tests, and a feed that hands their frames to the engine's clip writers
// the way the reader's frame pusher does during an export.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/control/qlp_ctrl.h"
#include "tests/support/synthetic/frame_stream.h"

namespace clipexport {

// 2024-03-05 10:20:30 UTC
inline constexpr int64_t kStart = 1'709'634'030;

// A picture or stream in the form the recorder stores: every unit behind 00 00 00 01, no H.264 SEI, HEVC key
// pictures IDR_W_RADL. The media fixtures have 3-byte start codes in places, which the MP4 packer does not take.
synthetic::Bytes RecorderForm(const synthetic::Bytes& frame, bool hevc);

// The frames of a recording from kStart: channel 1's, and channel 2's pictures (no sound) when asked. The pictures are in the form the
// recorder stores them: 4-byte start codes, no H.264 SEI, HEVC key pictures IDR_W_RADL.
struct Recording {
    Recording(synthetic::VideoCodec video, synthetic::SoundCodec sound, int seconds, bool secondChannel = false);
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // The video payloads of a channel (0 or 1) in order.
    std::vector<const synthetic::Bytes*> Pictures(int channel = 0) const;

    synthetic::MediaSet media;
    std::vector<synthetic::Frame> frames;  // point into media
};

// An export of channel 1 alone, its pictures and sound, into clips named "first-Cam1" in folder.
engine::ClipExportOptions ChannelOneExport(const std::filesystem::path& folder, bool mp4, int splitSeconds,
                                           int64_t exportEnd);

// What the export's start does before the reader runs: the choices and the recording's first name.
void PrepareExport(engine::CQlpCtrl& engine, const engine::ClipExportOptions& options);

class ExportFeed {
public:
    explicit ExportFeed(engine::CQlpCtrl& engine) : engine_(engine) {}
    void Push(const std::vector<synthetic::Frame>& frames);

    // Sound handed to an active clip writer.
    int soundFramesGiven = 0;
    int64_t soundMicrosecondsGiven = 0;

private:
    void PushOne(const synthetic::Frame& frame);

    engine::CQlpCtrl& engine_;
};

}  // namespace clipexport
