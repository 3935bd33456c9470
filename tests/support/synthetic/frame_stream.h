// The frames of one recording in recording order, and their bytes as the recorder lays them into page payloads.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/frames/frame_header.h"
#include "tests/support/synthetic/fixture_media.h"

namespace synthetic {

// HEVC is stored with the video subtypes 2 and 3; the 32-byte header form of the 16 KiB-page cards reads those
// as secondary video.
struct ChannelMedia {
    bool video = true;
    VideoCodec codec = VideoCodec::H264;
    SoundCodec sound = SoundCodec::None;
};

// Fixture frames of both channels, loaded once per card.
struct MediaSet {
    std::array<ChannelMedia, 2> channels;
    std::array<std::vector<VideoAccessUnit>, 2> video;
    std::array<std::vector<Bytes>, 2> sound;
    int videoFps = kFixtureFps;  // pictures per second of both channels' video

    static MediaSet Load(const std::filesystem::path& fixtureFolder, const std::array<ChannelMedia, 2>& channels);
};

struct Frame {
    engine::FrameHeader header;  // totalLength includes the 24-byte header form
    const Bytes* payload = nullptr;
};

// The frames of `seconds` seconds starting at wall-clock second `startSeconds`, ordered by time: the fixtures are
// looped, video at the fixture rate from picture firstPicture on, sound back to back.
std::vector<Frame> RecordingFrames(const MediaSet& media, int64_t startSeconds, int seconds, int64_t firstPicture = 0);

// The 32 bytes of the older 16 KiB-page cards' header for a frame.
std::array<uint8_t, engine::kLegacyFrameHeaderBytes> EncodeLegacyFrameHeader(const engine::FrameHeader& header);

// Header and payload of a frame in the card's form; legacy frames are padded to a multiple of 4 bytes.
Bytes EncodeFrame(const Frame& frame, bool legacy);

// One page's payload with what its trailer says about it.
struct PagePayload {
    Bytes data;                      // payloadBytes long, zero behind the last frame
    uint32_t firstFrameOffset = 0;   // first frame header that starts in this page; data size when none does
    int64_t seconds = 0;             // wall-clock time of the page: its first frame's (else the one running on)
    int64_t endSeconds = 0;          // time of the last frame that starts in it (or runs through it)
};

// Lays the frames back to back over pages of payloadBytes; frames run on across page ends.
std::vector<PagePayload> LayFramesIntoPages(const std::vector<Frame>& frames, bool legacy, size_t payloadBytes);

}  // namespace synthetic
