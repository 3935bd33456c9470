// The record that the frame queues carry from the reader to the video and audio threads, and its type codes.
#pragma once

#include <cstdint>

#include "engine/frames/payload_pool.h"

namespace engine {

// The only type codes that are ever queued.
inline constexpr int32_t kPacketEndOfStream = 1;  // video queue: the channel's last frame payload as data
inline constexpr int32_t kPacketKeyFrame = 17;    // video queue: H.264 or HEVC key frame
inline constexpr int32_t kPacketFrame = 18;       // video queue: other video frame
inline constexpr int32_t kPacketPageTrailer = 99;  // video queue: a copy of the 512-byte page trailer
inline constexpr int32_t kPacketPcm = 64;         // audio queue: 16-bit PCM ('@')
inline constexpr int32_t kPacketMuLaw = 65;       // audio queue: G.711 mu-law ('A')
inline constexpr int32_t kPacketALaw = 66;        // audio queue: G.711 A-law ('B')
inline constexpr int32_t kPacketAac = 69;         // audio queue: AAC in ADTS frames ('E')

// The codec a video frame was recorded with, so that each frame reaches a decoder of its own codec.
enum class FrameCodec : uint8_t { None, H264, Hevc };

struct FramePacket {
    // Before a push: the pusher's bytes, still the pusher's. After a pop: see OwnedFramePacket.
    const uint8_t* data = nullptr;
    int32_t length = 0;  // must be above 0 to be queued
    int32_t type = 0;    // one of kPacket*; 0 is never queued
    // Frames: the header's frame rate (0 when none was written; consumers that need a rate take 30).
    // Page trailers: where the trailer's G-sensor samples start in the reader's sample lists.
    int32_t fps = 0;
    double rate = 0.0;     // frames: 1.0; page trailers: the play rate the block was read at
    uint32_t time = 0;     // frames: seconds since 1970; page trailers: the reader's current time
    uint32_t pageSeq = 0;  // sequence number of the page that held the frame or trailer
    int32_t channel = 0;
    uint64_t timeUs = 0;   // frames: time in microseconds
    // Sound frames of a timestamp: where the first channel's pictures stand at the frame's time (PlayTimeline).
    uint64_t playUs = 0;
    FrameCodec codec = FrameCodec::None;  // video frames: their codec; None for every other record
    // Video frames before the position a seek went to: decoded for the pictures after them, never shown.
    bool preroll = false;
};

// A record as a queue holds it and hands it out: `record.data` points into `payload`, which the popping thread
// now owns (and may change, e.g. to silence sound). Releasing the payload hands its buffer back to the queue's
// pool; give it a new buffer only by assigning a PayloadBuffer, never with reset(pointer), which would keep the
// old buffer's size.
struct OwnedFramePacket {
    FramePacket record;
    PayloadBuffer payload;
};

}  // namespace engine
